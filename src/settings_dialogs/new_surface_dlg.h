#pragma once

#include <string>

#include "dialogs/dialog.h"

// Dialog 139, "New Surface": asks for the name of a new surface. The name is exchanged
// with edit box 1087 as typed, both ways, without any check: leading and trailing spaces
// stay, and OK with an empty box gives an empty name.
class CNewSurfaceDlg : public CDialog {
 public:
  explicit CNewSurfaceDlg(QWidget* parent = nullptr);

  // The typed name; empty when the dialog is made. Read it after DoModal returns IDOK.
  std::string Name;

 protected:
  void DoDataExchange(CDataExchange& dx) override;
};
