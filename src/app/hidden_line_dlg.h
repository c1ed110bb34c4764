#pragma once

#include "dialogs/dialog.h"
#include "resources/resource.h"

// Help page "Hidden Line Removal": how surface points are found and hidden.
// It has no fields, data exchange or handlers: OK, Esc and the close box end it.
// Each command that shows it makes one on the stack and runs it with DoModal.
class CHiddenLineDlg : public CDialog {
 public:
  explicit CHiddenLineDlg(QWidget* parent = nullptr) : CDialog(IDD_HIDDEN_LINE, parent) {}
};
