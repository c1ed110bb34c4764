#include "settings_dialogs/plot_parameters_dlg.h"

#include <QLabel>
#include <QPixmap>
#include <vector>

#include "dialogs/data_exchange.h"
#include "dialogs/drop_down_list.h"
#include "dialogs/message_box.h"
#include "expression/equation.h"
#include "resources/resource.h"
#include "settings/seed_library.h"
#include "settings/surface_library.h"
#include "settings_dialogs/color_dialog.h"
#include "settings_dialogs/new_surface_dlg.h"
#include "settings_dialogs/syntax_dlg.h"

namespace {

// The dialog's own messages, each with what shows it. "%s already exists" comes from
// the library's check of a new name (NewSurfaceProblem).
constexpr const char* kMsgEquationErrors = "Plot equation errors";     // OK on "sin(x"
constexpr const char* kMsgDeleteSurface = "Delete %s surface?";        // Delete on "Torus"
constexpr const char* kMsgResetDefaults = "Reset to default values?";  // Defaults
// Restore Built-in on "Gyroid"
constexpr const char* kMsgRestoreBuiltIn = "Restore %s as shipped? Your changes to it are lost.";
// OK on "2x": the warnings, one a line, then the question.
constexpr const char* kMsgPlotAnyway = "Plot anyway?";
// OK while the store is busy (or a write failed): after the store's message.
constexpr const char* kMsgStaysOpen =
    "The dialog stays open with your changes and nothing was drawn: press OK to try again, or "
    "Cancel.";
// The warning line under Status: the first warning, and how many more there are.
constexpr const char* kWarningLine = "Warning: %s";
constexpr const char* kMoreWarnings = " (and %d more)";

// The check of a field's limits after its control was taken, when its row refuses
// values outside them ("Please enter a number between %1 and %2." for a real,
// "Please enter an integer between %1 and %2." for a count).
void DDV_FieldLimits(CDataExchange& dx, const PlotField& f, const PlotParameters& p) {
  if (f.outside != OutOfRange::Refuse) return;
  if (f.kind == FieldKind::Real)
    DDV_MinMaxDouble(dx, p.*f.real, f.min, f.max);
  else if (f.kind == FieldKind::Dword)
    DDV_MinMaxUInt(dx, p.*f.dword, static_cast<unsigned>(f.min), static_cast<unsigned>(f.max));
}

// pattern with its "%s" replaced by text.
std::string WithName(const char* pattern, const std::string& text) {
  std::string out = pattern;
  const auto at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, text);
  return out;
}

}  // namespace

CPlotParametersDlg::CPlotParametersDlg(QWidget* parent)
    : CDialog(IDD_PLOT_PARAMETERS, parent), SurfaceName(kDefaultSurfaceName) {
  surfaceList_ = dynamic_cast<CDropDownList*>(GetDlgItem(IDC_SURFACE_LIST));
  programList_ = dynamic_cast<CDropDownList*>(GetDlgItem(IDC_VIEW_PROGRAM));

  OnCommand(IDC_TEST, Notify::Clicked, [this] { TestEquation(); });
  OnCommand(IDC_VIEW_PROGRAM, Notify::DropDown, [this] { TestEquation(); });
  OnCommand(IDC_SURFACE_LIST, Notify::SelChange, [this] { OnSurfaceChange(); });
  OnCommand(IDC_NEW_SURFACE, Notify::Clicked, [this] { OnNewSurface(); });
  OnCommand(IDC_DELETE_SURFACE, Notify::Clicked, [this] { OnDeleteSurface(); });
  OnCommand(IDC_DEFAULTS, Notify::Clicked, [this] { OnDefaults(); });
  OnCommand(IDC_RESTORE_BUILTIN, Notify::Clicked, [this] { OnRestoreBuiltIn(); });
  if (auto* warnings = qobject_cast<QLabel*>(GetDlgItem(IDC_WARNINGS))) {
    QPalette palette = warnings->palette();
    palette.setColor(QPalette::WindowText, QColor(0x9a, 0x4b, 0x00));  // dark orange
    warnings->setPalette(palette);
    warnings->setWordWrap(false);
    warnings->setAccessibleName(QStringLiteral("Warnings"));
  }
  OnCommand(IDC_SAVE, Notify::Clicked, [this] { OnSave(); });
  OnCommand(IDC_LINE_COLOR, Notify::Clicked, [this] { OnColor(&PlotParameters::LineColor); });
  OnCommand(IDC_BACK_COLOR, Notify::Clicked, [this] { OnColor(&PlotParameters::BackgroundColor); });
  OnCommand(IDC_USE_CUBE, Notify::Clicked, [this] { SetUseSpherical(0); });
  OnCommand(IDC_USE_SPHERE, Notify::Clicked, [this] { SetUseSpherical(1); });
  OnCommand(IDC_CLIP_NONE, Notify::Clicked, [this] { SetClipMode(0); });
  OnCommand(IDC_CLIP_CUBE, Notify::Clicked, [this] { SetClipMode(2); });
  OnCommand(IDC_CLIP_SPHERE, Notify::Clicked, [this] { SetClipMode(3); });
  OnCommand(IDC_SYNTAX, Notify::Clicked, [this] {
    CSyntaxDlg syntax(this);
    syntax.DoModal();
  });
  // The same page as the view's Plot Parameters help command.
  OnCommand(IDC_PARAMETERS_HELP, Notify::Clicked, [this] {
    CDialog help(IDD_PLOT_PARAMETERS_HELP, this);
    help.DoModal();
  });
  OnCommand(IDC_PARAMETERS_CANCEL, Notify::Clicked, [this] { OnCancel(); });
}

void CPlotParametersDlg::SetEquation(CEquation& equation) { Equation = &equation; }

std::string CPlotParametersDlg::GetCurrentSurface() { return ::GetCurrentSurface(); }

LibraryResult CPlotParametersDlg::SetCurrentSurface(const std::string& name) {
  return ::SetCurrentSurface(SurfaceName, name);
}

int CPlotParametersDlg::LoadSurface() { return ::LoadSurface(SurfaceName, *this); }

bool CPlotParametersDlg::SaveSurface(bool forPlot) {
  bool taken = false;
  const LibraryResult result = ::SaveSurface(SurfaceName, *this, [this, &taken] {
    taken = true;
    UpdateData(true);
  });
  // A store that cannot be written stores nothing, but the values on screen must not
  // be lost to the refresh after Save or New: OK plots with them.
  if (!taken) UpdateData(true);
  if (result.Ok()) return true;
  // A store that could be written but was not (busy, or a write failed) may work on the
  // next try: OK keeps the dialog, and the edits, rather than drawing what was not stored.
  // (The library takes the controls only from a store it may write.)
  const bool mayWork = taken;
  AppMessageBox(forPlot && mayWork ? result.Problem + "\n\n" + kMsgStaysOpen : result.Problem,
                MB_ICONEXCLAMATION);
  return forPlot && !mayWork;
}

void CPlotParametersDlg::SetDefaults() {
  ::SetDefaults(*this);
  Status.clear();
  EquationOk = 0;
}

void CPlotParametersDlg::DoDataExchange(CDataExchange& dx) {
  // Each number is checked against its row's limits right after it is taken.
  auto real = [&](int id, double PlotParameters::*field) {
    DDX_Text(dx, id, this->*field);
    DDV_FieldLimits(dx, FieldOf(field), *this);
  };
  auto count = [&](int id, std::uint32_t PlotParameters::*field) {
    DDX_Text(dx, id, this->*field);
    DDV_FieldLimits(dx, FieldOf(field), *this);
  };
  real(IDC_XMIN, &PlotParameters::XMin);
  real(IDC_XMAX, &PlotParameters::XMax);
  real(IDC_YMIN, &PlotParameters::YMin);
  real(IDC_YMAX, &PlotParameters::YMax);
  real(IDC_ZMIN, &PlotParameters::ZMin);
  real(IDC_ZMAX, &PlotParameters::ZMax);
  real(IDC_ZROTATE, &PlotParameters::ZRotate);
  real(IDC_XYTILT, &PlotParameters::XYTilt);
  DDX_Check(dx, IDC_SHOW_COLOR, ShowColor);
  DDX_Check(dx, IDC_REMOVE_HIDDEN, RemoveHidden);
  real(IDC_PLOT_SCALE, &PlotParameters::PlotScale);
  count(IDC_NZPLANES, &PlotParameters::nZPlanes);
  real(IDC_SPHERE_RADIUS, &PlotParameters::SphereRadius);
  real(IDC_SPHERE_XCENTER, &PlotParameters::SphereXCenter);
  real(IDC_SPHERE_YCENTER, &PlotParameters::SphereYCenter);
  real(IDC_SPHERE_ZCENTER, &PlotParameters::SphereZCenter);
  DDX_Check(dx, IDC_INVERT_CLIP, InvertClip);
  DDX_Text(dx, IDC_C1, C1);
  DDX_Text(dx, IDC_C2, C2);
  DDX_Text(dx, IDC_C3, C3);
  DDX_Text(dx, IDC_C4, C4);
  DDX_Text(dx, IDC_C5, C5);
  DDX_Text(dx, IDC_C6, C6);
  DDX_Text(dx, IDC_C7, C7);
  DDX_Text(dx, IDC_C8, C8);
  DDX_Text(dx, IDC_STATUS, Status);
  DDX_Text(dx, IDC_PLOT_EQUATION, PlotEquation);
  DDX_Check(dx, IDC_SHOW_AXIS, ShowAxis);
}

void CPlotParametersDlg::UpdateControls() {
  UpdateData(false);
  ShowSwatch(IDC_LINE_COLOR_SWATCH, LineColor);
  ShowSwatch(IDC_BACK_COLOR_SWATCH, BackgroundColor);
  FillSurfaceList();
  CheckRadioButton(IDC_USE_SPHERE, IDC_USE_CUBE, UseSpherical == 0 ? IDC_USE_CUBE : IDC_USE_SPHERE);
  // ClipMode 1, the plotter's own clip function, has no button: none is checked.
  const int clip = ClipMode == 0   ? IDC_CLIP_NONE
                   : ClipMode == 2 ? IDC_CLIP_CUBE
                   : ClipMode == 3 ? IDC_CLIP_SPHERE
                                   : 0;
  CheckRadioButton(IDC_CLIP_NONE, IDC_CLIP_SPHERE, clip);
  ShowWarnings();
  if (QWidget* restore = GetDlgItem(IDC_RESTORE_BUILTIN))
    restore->setEnabled(ShippedLibrary().Has(SurfaceName));
}

void CPlotParametersDlg::ShowSwatch(int id, std::uint32_t color) {
  auto* swatch = DlgItem<QLabel>(id);
  if (swatch == nullptr) return;
  // The colour fills the inside of the sunken frame, which stays drawn around it (a
  // frame's width counts among the contents margins).
  const int frame = swatch->frameWidth();
  swatch->setContentsMargins(frame, frame, frame, frame);
  const qreal ratio = swatch->devicePixelRatioF();
  QPixmap fill(swatch->contentsRect().size() * ratio);
  fill.setDevicePixelRatio(ratio);
  fill.fill(ColorRefToQColor(color));
  swatch->setPixmap(fill);
  swatch->update();
}

void CPlotParametersDlg::FillSurfaceList() {
  if (surfaceList_ == nullptr) return;
  std::vector<std::string> names;
  // A surfaces key that cannot be opened leaves the entries the list has.
  if (::ListSurfaces(names) == 0) {
    // Refilled only when the names changed, so that a refresh does not make the list
    // flicker or lose the place of an open popup.
    bool same = surfaceList_->count() == static_cast<int>(names.size());
    for (int i = 0; same && i < surfaceList_->count(); ++i) {
      same = surfaceList_->itemText(i).toStdString() == names[static_cast<std::size_t>(i)];
    }
    if (!same) {
      surfaceList_->clear();
      // Added at once: one model change for a library of any size.
      QStringList items;
      items.reserve(static_cast<qsizetype>(names.size()));
      for (const std::string& name : names) items.append(QString::fromStdString(name));
      surfaceList_->addItems(items);
    }
    surfaceList_->setCurrentIndex(FindSurface(names, SurfaceName));
  }
  surfaceList_->update();
}

void CPlotParametersDlg::TestEquation() {
  if (Equation == nullptr) return;
  UpdateData(true);
  const int result = Compile(*Equation);
  EquationOk = result == 0 ? 1 : 0;
  Status = Equation->StatusText;
  SetDlgItemText(IDC_STATUS, Status);
  ShowWarnings();
  if (programList_ == nullptr) return;
  programList_->clear();
  char line[CEquation::kListingBufferSize];
  for (unsigned i = 0; Equation->GetListingLine(i, line) == 0; ++i) {
    programList_->addItem(QString::fromStdString(line));
  }
  programList_->setCurrentIndex(-1);
}

bool CPlotParametersDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDefaults();
  LoadSurface();
  UpdateControls();
  return true;
}

std::vector<std::string> CPlotParametersDlg::Warnings() const {
  std::vector<std::string> warnings;
  if (Equation == nullptr || EquationOk == 0) return warnings;
  for (int i = 0; i < Equation->WarningCount; ++i) warnings.emplace_back(Equation->Warnings[i]);
  return warnings;
}

void CPlotParametersDlg::ShowWarnings() {
  auto* line = qobject_cast<QLabel*>(GetDlgItem(IDC_WARNINGS));
  if (line == nullptr) return;
  const std::vector<std::string> warnings = Warnings();
  if (warnings.empty()) {
    line->clear();
    line->setToolTip(QString());
    return;
  }
  // The line shows as much of the first as fits, cut only after a whole word, and how
  // many more there are; the whole of each is in the tooltip.
  QString more;
  if (warnings.size() > 1) {
    char count[64];
    std::snprintf(count, sizeof count, kMoreWarnings, static_cast<int>(warnings.size() - 1));
    more = QString::fromUtf8(count);
  }
  QString kept = QString::fromStdString(WithName(kWarningLine, warnings.front()));
  QString shown = kept + more;
  while (line->fontMetrics().horizontalAdvance(shown) > line->width()) {
    const qsizetype space = kept.lastIndexOf(QLatin1Char(' '));
    if (space <= 0) break;
    kept.truncate(space);
    shown = kept + QStringLiteral(" \u2026") + more;
  }
  QStringList all;
  for (const std::string& w : warnings) all << QString::fromStdString(w);
  line->setText(shown);
  line->setToolTip(all.join('\n'));
}

void CPlotParametersDlg::OnOK() {
  TestEquation();
  if (EquationOk == 0) {
    AppMessageBox(kMsgEquationErrors, MB_OK);
    return;
  }
  if (const std::vector<std::string> warnings = Warnings(); !warnings.empty()) {
    std::string question;
    for (const std::string& w : warnings) question += w + "\n";
    question += "\n";
    question += kMsgPlotAnyway;
    if (AppMessageBox(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
  }
  if (!SaveSurface(true)) return;
  CDialog::OnOK();
}

void CPlotParametersDlg::OnSurfaceChange() {
  UpdateData(true);
  if (surfaceList_ == nullptr) return;
  const int index = surfaceList_->currentIndex();
  if (index < 0) return;
  const std::string selected = surfaceList_->itemText(index).toStdString();
  if (selected.empty()) return;
  // Leaving a surface saves it, edits on screen included. When that fails the dialog
  // stays on it, edits kept: the list shows it selected again.
  if (!SaveSurface()) {
    UpdateControls();
    return;
  }
  if (const LibraryResult set = SetCurrentSurface(selected); !set.Ok())
    AppMessageBox(set.Problem, MB_ICONEXCLAMATION);
  // When CurrentSurface could not be written, this loads the surface it still names.
  LoadSurface();
  UpdateControls();
  update();
}

void CPlotParametersDlg::OnNewSurface() {
  CNewSurfaceDlg dialog(this);
  if (dialog.DoModal() != IDOK) return;
  const std::string problem = NewSurfaceProblem(dialog.Name);
  if (!problem.empty()) {
    AppMessageBox(problem, MB_OK);
    return;
  }
  // The new surface starts as a copy of the values on screen; when it cannot be stored
  // the dialog stays on the surface it showed.
  const std::string previous = SurfaceName;
  SurfaceName = dialog.Name;
  if (!SaveSurface()) SurfaceName = previous;
  UpdateControls();
}

void CPlotParametersDlg::OnDeleteSurface() {
  if (AppMessageBox(WithName(kMsgDeleteSurface, SurfaceName), MB_OKCANCEL) != IDOK) return;
  if (const LibraryResult deleted = DeleteSurface(SurfaceName); !deleted.Ok()) {
    AppMessageBox(deleted.Problem, MB_ICONEXCLAMATION);
    return;
  }
  // The next surface comes from the list as it stands, still holding the deleted name.
  std::vector<std::string> entries;
  if (surfaceList_ != nullptr) {
    for (int i = 0; i < surfaceList_->count(); ++i) {
      entries.push_back(surfaceList_->itemText(i).toStdString());
    }
  }
  if (const LibraryResult set = SetCurrentSurface(NextSurfaceAfterDelete(entries, SurfaceName));
      !set.Ok())
    AppMessageBox(set.Problem, MB_ICONEXCLAMATION);
  // No defaults on the way: what the next surface lacks keeps the value on screen.
  LoadSurface();
  UpdateControls();
  update();
}

void CPlotParametersDlg::OnDefaults() {
  if (AppMessageBox(kMsgResetDefaults, MB_OKCANCEL) != IDOK) return;
  SetDefaults();
  UpdateControls();
  update();
}

void CPlotParametersDlg::OnRestoreBuiltIn() {
  if (!ShippedLibrary().Has(SurfaceName)) return;
  if (AppMessageBox(WithName(kMsgRestoreBuiltIn, SurfaceName), MB_OKCANCEL) != IDOK) return;
  const std::string problem = ShippedLibrary().Restore(SurfaceName);
  if (!problem.empty()) {
    AppMessageBox(problem, MB_ICONEXCLAMATION);
    return;
  }
  // As shipped: what the seed does not hold shows its default.
  SetDefaults();
  LoadSurface();
  UpdateControls();
  update();
}

void CPlotParametersDlg::OnSave() {
  SaveSurface();
  UpdateControls();
}

void CPlotParametersDlg::OnColor(std::uint32_t PlotParameters::*color) {
  std::uint32_t chosen = this->*color;
  if (!ChooseColor(this, chosen)) return;
  this->*color = chosen;
  UpdateControls();
}

void CPlotParametersDlg::SetClipMode(std::uint32_t mode) {
  ClipMode = mode;
  UpdateControls();
}

void CPlotParametersDlg::SetUseSpherical(std::uint32_t use) {
  UseSpherical = use;
  UpdateControls();
}
