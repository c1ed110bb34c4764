/*
 * AppMessageBox passes each message to the installed handler or, when there is none, builds a
 * modal QMessageBox and blocks until it is answered. The low four bits of the type pick the
 * buttons and the next four the icon; a handler gets the type undecoded. The handler is one
 * function-local static, shared by the whole program, which SetMessageBoxHandler swaps.
 */
#include "dialogs/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <utility>

namespace {

// Constructed on first use, so it is ready even for a call during static initialization.
MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & 0xF0) {
    case MB_ICONSTOP:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int ShowRealBox(const std::string& text, unsigned type) {
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == nullptr) owner = QApplication::activeWindow();
  QMessageBox box(IconOf(type), QString::fromUtf8(kMessageBoxCaption), QString::fromUtf8(text),
                  QMessageBox::NoButton, owner);
  struct Choice {
    QMessageBox::StandardButton button;
    int answer;
  };
  Choice choices[3];
  int count = 0;
  // Order matters: the first choice becomes the default button and the last one answers Esc. An
  // unlisted button set falls back to OK alone.
  switch (type & 0x0F) {
    case MB_OKCANCEL:
      choices[count++] = {QMessageBox::Ok, IDOK};
      choices[count++] = {QMessageBox::Cancel, IDCANCEL};
      break;
    case MB_YESNOCANCEL:
      choices[count++] = {QMessageBox::Yes, IDYES};
      choices[count++] = {QMessageBox::No, IDNO};
      choices[count++] = {QMessageBox::Cancel, IDCANCEL};
      break;
    case MB_YESNO:
      choices[count++] = {QMessageBox::Yes, IDYES};
      choices[count++] = {QMessageBox::No, IDNO};
      break;
    default:
      choices[count++] = {QMessageBox::Ok, IDOK};
      break;
  }
  for (int i = 0; i < count; ++i) box.addButton(choices[i].button);
  box.setDefaultButton(choices[0].button);
  // Esc answers Cancel, or No where there is no Cancel; a box with only OK answers OK.
  box.setEscapeButton(choices[count - 1].button);
  const int pressed = box.exec();
  for (int i = 0; i < count; ++i) {
    if (pressed == choices[i].button) return choices[i].answer;
  }
  // Reached only when exec() returns none of the buttons added above.
  return count == 1 ? IDOK : IDCANCEL;
}

}  // namespace

int AppMessageBox(const std::string& text, unsigned type) {
  if (Handler()) return Handler()(text, type);
  return ShowRealBox(text, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}
