#pragma once

// Helpers of the Qt tests of dialogs and windows: running a modal dialog from a test,
// answering it, and recording the messages of the standard message box.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/message_box.h"
#include "resources/dialog_templates.h"

namespace guitest {

// Every test program that includes this header builds the program's dialogs, as the
// program does once it has installed its resources.
inline const bool kProgramResourcesInstalled = (InstallDialogResources(), true);

// Replaces the standard message box while it lives: records each text and answers it.
class MessageRecorder {
 public:
  explicit MessageRecorder(int answer = IDOK) {
    previous_ = SetMessageBoxHandler([this, answer](const std::string& text, unsigned) {
      messages.push_back(text);
      return answer;
    });
  }
  ~MessageRecorder() { SetMessageBoxHandler(previous_); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  std::vector<std::string> messages;

 private:
  MessageBoxHandler previous_;
};

// The control of a built dialog with that number (property "controlId"), or nullptr.
template <class T = QWidget>
T* ControlById(const QWidget& dialog, int id) {
  for (T* child : dialog.findChildren<T*>()) {
    if (child->property("controlId").isValid() && child->property("controlId").toInt() == id) {
      return child;
    }
  }
  return nullptr;
}

// The texts of the dialog's labels in creation order, leaving out empty ones (icons,
// colour swatches).
inline QStringList LabelTexts(const QWidget& dialog) {
  QStringList texts;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

// Calls action, which is expected to run a modal dialog. As soon as one is up and active, calls
// inspect with it and then clicks the button numbered closeWith (rejecting the dialog
// when it has no such button or stays open). Returns whether a modal dialog came up.
// When none comes up, action simply returns and the answer is false.
inline bool RunWithModal(const std::function<void()>& action,
                         const std::function<void(QDialog&)>& inspect = {}, int closeWith = 1) {
  bool seen = false;
  QTimer poll;
  poll.setInterval(5);
  QElapsedTimer shown;  // since the dialog was first seen up
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Activation (and with it the focus) follows the show by an event: a loaded machine
    // may take its time, so the dialog is inspected once it is active, or after 30 s.
    if (!shown.isValid()) shown.start();
    if (!dialog->isActiveWindow() && shown.elapsed() < 30000) return;
    poll.stop();
    seen = true;
    if (inspect) inspect(*dialog);
    if (auto* button = ControlById<QAbstractButton>(*dialog, closeWith)) button->click();
    if (dialog->isVisible()) dialog->reject();
    if (dialog->isVisible()) dialog->done(0);
  });
  poll.start();
  action();
  poll.stop();
  return seen;
}

}  // namespace guitest
