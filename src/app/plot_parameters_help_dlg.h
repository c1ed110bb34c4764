#pragma once

#include "dialogs/dialog.h"
#include "resources/resource.h"

// Help page on the Edit Plot Parameters dialog (caption "Plot Parmeters").
// It has no fields, data exchange or handlers: OK, Esc and the close box end it.
// Each command that shows it makes one on the stack and runs it with DoModal.
class CPlotParametersHelpDlg : public CDialog {
 public:
  explicit CPlotParametersHelpDlg(QWidget* parent = nullptr)
      : CDialog(IDD_PLOT_PARAMETERS_HELP, parent) {}
};
