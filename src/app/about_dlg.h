#pragma once

#include "dialogs/dialog.h"
#include "resources/resource.h"

// The About box: the program's icon, its version and a word on what it is.
// It has no fields, data exchange or handlers: OK, Esc and the close box end it.
// Each command that shows it makes one on the stack and runs it with DoModal.
class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr) : CDialog(IDD_ABOUTBOX, parent) {}
};
