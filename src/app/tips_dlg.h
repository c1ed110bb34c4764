#pragma once

#include "dialogs/dialog.h"
#include "resources/resource.h"

// Help page "Tips": nine tips on plotting.
// It has no fields, data exchange or handlers: OK, Esc and the close box end it.
// Each command that shows it makes one on the stack and runs it with DoModal.
class CTipsDlg : public CDialog {
 public:
  explicit CTipsDlg(QWidget* parent = nullptr) : CDialog(IDD_TIPS, parent) {}
};
