#pragma once

#include "dialogs/dialog.h"
#include "resources/resource.h"

// Help page "Getting Started": the three steps to a first plot.
// It has no fields, data exchange or handlers: OK, Esc and the close box end it.
// Each command that shows it makes one on the stack and runs it with DoModal.
class CGettingStartedDlg : public CDialog {
 public:
  explicit CGettingStartedDlg(QWidget* parent = nullptr) : CDialog(IDD_GETTING_STARTED, parent) {}
};
