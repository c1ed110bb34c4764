#pragma once

#include "dialogs/dialog.h"
#include "resources/resource.h"

// Help page "Tips": nine tips on plotting. Tip 6 names the settings file in use (the
// store's own file name, with the home folder written as ~).
// It has no fields, data exchange or handlers: OK, Esc and the close box end it.
// Each command that shows it makes one on the stack and runs it with DoModal.
class CTipsDlg : public CDialog {
 public:
  explicit CTipsDlg(QWidget* parent = nullptr);

  // The text of tip 6 for the settings file at path.
  static std::string SettingsFileTip(const std::string& path);
};
