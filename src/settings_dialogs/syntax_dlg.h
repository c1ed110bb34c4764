#pragma once

#include "dialogs/dialog.h"
#include "resources/resource.h"

// Dialog 141, "Equation Syntax": the rules of the equation language, as static texts.
// It has no fields and no handlers; OK, Esc and the close box end it, and its result
// means nothing.
class CSyntaxDlg : public CDialog {
 public:
  explicit CSyntaxDlg(QWidget* parent = nullptr) : CDialog(IDD_SYNTAX, parent) {}
};
