#include "app/orvane_view.h"

#include <QPalette>
#include <memory>

#include "app/getting_started_dlg.h"
#include "app/hidden_line_dlg.h"
#include "app/introduction_dlg.h"
#include "app/plot_parameters_help_dlg.h"
#include "app/source_code_dlg.h"
#include "app/tips_dlg.h"
#include "expression/equation.h"
#include "resources/resource.h"
#include "settings_dialogs/plot_parameters_dlg.h"

namespace {

// Draw Plot until the plotting view exists: the parameters dialog with an equation of
// this command's own; after OK nothing is drawn yet.
void RunPlotParameters(QWidget* owner) {
  auto equation = std::make_unique<CEquation>();
  CPlotParametersDlg dialog(owner);
  dialog.SetEquation(*equation);
  dialog.DoModal();
}

// Each page lives on the stack for one command; its result means nothing.
template <class Page>
void RunPage(QWidget* owner) {
  Page page(owner);
  page.DoModal();
}

}  // namespace

COrvaneView::COrvaneView(COrvaneDoc& document, QWidget* parent)
    : QWidget(parent), document_(document) {
  // The view paints on the window colour of the platform's views: white.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
}

void COrvaneView::OnInitialUpdate() {
  QWidget* frame = parentWidget();
  if (frame == nullptr) return;
  frame->move(0, 0);
  frame->resize(kInitialFrameSize, kInitialFrameSize);
  frame->update();
}

bool COrvaneView::OnCmdMsg(int command, bool execute) {
  void (*page)(QWidget*) = nullptr;
  switch (command) {
    case ID_OPTIONS_DRAW_PLOT:
      page = &RunPlotParameters;
      break;
    case ID_HELP_INTRODUCTION:
      page = &RunPage<CIntroductionDlg>;
      break;
    case ID_HELP_GETTING_STARTED:
      page = &RunPage<CGettingStartedDlg>;
      break;
    case ID_HELP_TIPS:
      page = &RunPage<CTipsDlg>;
      break;
    case ID_HELP_HIDDEN_LINE:
      page = &RunPage<CHiddenLineDlg>;
      break;
    case ID_HELP_PLOT_PARAMETERS:
      page = &RunPage<CPlotParametersHelpDlg>;
      break;
    case ID_HELP_SOURCE_CODE:
      page = &RunPage<CSourceCodeDlg>;
      break;
    default:
      return false;
  }
  if (execute) page(window());
  return true;
}
