#pragma once

#include "dialogs/dialog.h"
#include "resources/resource.h"

// Help page "Introduction": the purpose and the features of the program.
// It has no fields, data exchange or handlers: OK, Esc and the close box end it.
// Each command that shows it makes one on the stack and runs it with DoModal.
class CIntroductionDlg : public CDialog {
 public:
  explicit CIntroductionDlg(QWidget* parent = nullptr) : CDialog(IDD_INTRODUCTION, parent) {}
};
