#pragma once

#include "dialogs/dialog.h"

// Dialog 131, Resize Window: one of four common sizes or a typed one, for the outer
// size of a view's frame.
//
// The radio buttons set the fields at once: "640 x 480" to "1280 x 1024" set SizeChoice
// 1 to 4 and FrameWidth x FrameHeight to their size; "Custom" sets SizeChoice 5 and
// leaves the frame size. The dialog opens with no button checked (so OK alone keeps
// 640 x 480) and the boxes showing CustomWidth and CustomHeight. OK takes the boxes
// (integers, unchecked range: "Please enter an integer." for anything else, and the
// dialog stays open) and, with SizeChoice 5, makes them the frame size.
class CResizeDlg : public CDialog {
 public:
  explicit CResizeDlg(QWidget* parent = nullptr);

  int CustomWidth = 640;
  int CustomHeight = 480;
  int SizeChoice = 1;
  int FrameHeight = 480;
  int FrameWidth = 640;

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  void OnOK() override;

 private:
  void Choose(int choice, int width, int height);
};
