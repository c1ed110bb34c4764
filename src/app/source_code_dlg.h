#pragma once

#include "dialogs/dialog.h"
#include "resources/resource.h"

// Help page "Source Code": how the program is built.
// It has no fields, data exchange or handlers: OK, Esc and the close box end it.
// Each command that shows it makes one on the stack and runs it with DoModal.
class CSourceCodeDlg : public CDialog {
 public:
  explicit CSourceCodeDlg(QWidget* parent = nullptr) : CDialog(IDD_SOURCE_CODE, parent) {}
};
