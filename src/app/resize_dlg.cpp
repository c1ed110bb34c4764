/*
 * Turns the chosen radio button into a frame size that the caller reads from the public fields. A
 * fixed size is written as soon as its button is clicked, while a custom one is settled in OnOK,
 * once the typed numbers have been taken.
 */
#include "app/resize_dlg.h"

#include "dialogs/data_exchange.h"
#include "resources/resource.h"

namespace {

struct FixedSize {
  int button, choice, width, height;
};
constexpr FixedSize kFixedSizes[] = {
    {IDC_SIZE_640, 1, 640, 480},
    {IDC_SIZE_800, 2, 800, 600},
    {IDC_SIZE_1024, 3, 1024, 768},
    {IDC_SIZE_1280, 4, 1280, 1024},
};
constexpr int kCustomChoice = 5;

}  // namespace

CResizeDlg::CResizeDlg(QWidget* parent) : CDialog(IDD_RESIZE, parent) {
  for (const FixedSize& size : kFixedSizes)
    OnCommand(size.button, Notify::Clicked,
              [this, size] { Choose(size.choice, size.width, size.height); });
  // Marks the choice only; the boxes may still be edited before OK.
  OnCommand(IDC_SIZE_CUSTOM, Notify::Clicked, [this] { SizeChoice = kCustomChoice; });
}

void CResizeDlg::Choose(int choice, int width, int height) {
  SizeChoice = choice;
  FrameWidth = width;
  FrameHeight = height;
}

void CResizeDlg::DoDataExchange(CDataExchange& dx) {
  DDX_Text(dx, IDC_CUSTOM_WIDTH, CustomWidth);
  DDX_Text(dx, IDC_CUSTOM_HEIGHT, CustomHeight);
}

void CResizeDlg::OnOK() {
  // One validating take of the boxes: a text that is no integer is reported once and
  // keeps the dialog open.
  if (!UpdateData(true)) return;
  // With any other choice the typed numbers do not reach the frame size: choice 3 stays 1024 x
  // 768.
  if (SizeChoice == kCustomChoice) {
    FrameWidth = CustomWidth;
    FrameHeight = CustomHeight;
  }
  EndDialog(IDOK);
}
