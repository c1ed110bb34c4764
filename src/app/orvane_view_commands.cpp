// The view's history (Undo, Redo), Restore Built-in and the opening of a stored surface
// without the dialog: COrvaneView's commands that deal with the library, kept apart from
// its plotting and painting.
#include <QAction>
#include <algorithm>
#include <QMenu>

#include "app/orvane_view.h"
#include "dialogs/message_box.h"
#include "resources/resource.h"
#include "expression/equation.h"
#include "settings/seed_library.h"
#include "settings/surface_library.h"
#include "view/view_plot.h"

namespace {

// Open of a surface that is not in the library (deleted from another window meanwhile).
constexpr char kMsgNoSurface[] = "There is no surface named %s in the library.";
// Open while the view plots.
constexpr char kMsgBusy[] = "This view is still drawing; try again when it has finished.";

// Only the first "%s" is replaced, and the pattern must contain one, as the position found is used
// unchecked. The name goes in as plain text, so a percent sign in it stays as it is: "%s: " with
// "Wave 5%" gives "Wave 5%: ".
std::string Fill(const char* pattern, const std::string& name) {
  const std::string text = pattern;
  const std::size_t at = text.find("%s");
  std::string filled(text, 0, at);
  filled.append(name);
  filled.append(text, at + 2, std::string::npos);
  return filled;
}

}  // namespace

std::vector<SurfaceSnapshot> COrvaneView::LibrarySnapshots() {
  std::vector<std::string> names;
  ListSurfaces(names);
  std::vector<SurfaceSnapshot> snapshots;
  snapshots.reserve(names.size());
  for (const std::string& name : names) snapshots.push_back(TakeSurfaceSnapshot(name));
  return snapshots;
}

// Compares the library as it is now with the earlier snapshots and appends one pair for each
// surface that differs, so the same index in both output lists means the same surface. Neither
// list is cleared first.
void COrvaneView::LibraryChanges(const std::vector<SurfaceSnapshot>& before,
                                 std::vector<SurfaceSnapshot>& changedBefore,
                                 std::vector<SurfaceSnapshot>& changedAfter) {
  std::vector<std::string> names;
  ListSurfaces(names);
  // Names found only in the earlier snapshots are surfaces deleted since. Without them a deletion
  // would never be compared, and so could not be undone.
  for (const SurfaceSnapshot& was : before)
    if (std::find(names.begin(), names.end(), was.name) == names.end()) names.push_back(was.name);
  for (const std::string& name : names) {
    const auto was = std::find_if(before.begin(), before.end(),
                                  [&](const SurfaceSnapshot& s) { return s.name == name; });
    SurfaceSnapshot then;
    if (was != before.end()) {
      then = *was;
    } else {
      // A surface made in the dialog: undone, it goes again.
      then.name = name;
      // The new surface has no earlier snapshot to take the current surface from, so the first one
      // of the others supplies it. If the library was empty, the defaults stay.
      if (!before.empty()) {
        then.currentSurface = before.front().currentSurface;
        then.hasCurrentSurface = before.front().hasCurrentSurface;
      }
    }
    SurfaceSnapshot now = TakeSurfaceSnapshot(name);
    // A surface only chosen in the dialog is no change of it (its CurrentSurface is put
    // back with any surface that changed).
    if (now.stored == then.stored && now.keyName == then.keyName && now.values == then.values)
      continue;
    changedBefore.push_back(std::move(then));
    changedAfter.push_back(std::move(now));
  }
}

// Adds at most one step, holding the change of picture, the changed surfaces or both. The first
// picture of a view has nothing to go back to, so without stored changes it only sets shown_.
void COrvaneView::RecordPicture(const PlotParameters& p, const std::string& surface,
                                std::vector<SurfaceSnapshot> storedBefore,
                                std::vector<SurfaceSnapshot> storedAfter) {
  ViewHistory::Picture now{p, surface, style_};
  const bool newPicture = shown_ && *shown_ != now;
  if (newPicture || !storedBefore.empty())
    history_.Record({newPicture ? shown_ : std::nullopt,
                     newPicture ? std::optional(now) : std::nullopt, std::move(storedBefore),
                     std::move(storedAfter)});
  // Set after recording, because the step needs the old shown_ as its undo side.
  shown_ = now;
}

// Serves both directions: the caller passes the before or the after half of a step. A surface that
// cannot be put back ends the loop, but the picture is still applied; an empty picture leaves the
// view as it is.
void COrvaneView::ApplyStep(const std::optional<ViewHistory::Picture>& picture,
                            const std::vector<SurfaceSnapshot>& stored) {
  for (const SurfaceSnapshot& surface : stored) {
    const std::string problem = PutSurfaceSnapshot(surface);
    if (!problem.empty()) {
      AppMessageBox(problem, MB_ICONEXCLAMATION);
      break;
    }
  }
  if (picture) {
    shown_ = picture;
    // Compared before style_ is overwritten on the next line; afterwards the two would be equal.
    const bool restyled = picture->style != style_;
    style_ = picture->style;
    replaying_ = true;
    live_->GoTo(picture->parameters, picture->surface);
    replaying_ = false;
    // The same values in another style: only the shading changes.
    if (restyled && !IsPlotting()) StartShading();
  }
}

void COrvaneView::OnEditUndo() {
  if (!history_.CanUndo()) return;
  const ViewHistory::Step step = history_.Undo();
  ApplyStep(step.before, step.storedBefore);
}

// The mirror of undo: the same kind of step, applied with its after halves.
void COrvaneView::OnEditRedo() {
  if (!history_.CanRedo()) return;
  const ViewHistory::Step step = history_.Redo();
  ApplyStep(step.after, step.storedAfter);
}

// Must come before the save writes anything; the snapshot waits in savingFrom_ for
// AfterSurfaceSave to compare with.
void COrvaneView::BeforeSurfaceSave(const std::string& name) {
  savingFrom_ = TakeSurfaceSnapshot(name);
}

void COrvaneView::AfterSurfaceSave(const std::string& name) {
  if (!savingFrom_) return;
  // The view's style goes with its values, and is undone with them.
  WritePictureStyle(name, style_);
  SurfaceSnapshot after = TakeSurfaceSnapshot(name);
  // A save that altered nothing adds no step. The picture halves stay empty, so undoing a save
  // changes the library and not what the view shows.
  if (after != *savingFrom_) history_.Record({std::nullopt, std::nullopt, {*savingFrom_}, {after}});
  savingFrom_.reset();
}

bool COrvaneView::CanRestoreBuiltIn() const {
  return shown_ && ShippedLibrary().Has(shown_->surface);
}

void COrvaneView::OnEditRestoreBuiltIn() {
  if (!CanRestoreBuiltIn()) return;
  // A copy, since ApplyStep replaces shown_ further down.
  const std::string surface = shown_->surface;
  const SurfaceSnapshot before = TakeSurfaceSnapshot(surface);
  const std::string problem = ShippedLibrary().Restore(surface);
  if (!problem.empty()) {
    AppMessageBox(problem, MB_ICONEXCLAMATION);
    return;
  }
  const SurfaceSnapshot after = TakeSurfaceSnapshot(surface);
  PlotParameters restored;
  ReadSurface(surface, restored);
  ViewHistory::Picture picture{restored, after.keyName.empty() ? surface : after.keyName};
  // Recorded before ApplyStep, which overwrites the shown_ needed here as the undo side. ApplyStep
  // then gets no surfaces, as Restore has already changed the library.
  history_.Record({shown_, picture, {before}, {after}});
  ApplyStep(picture, {});
}

void COrvaneView::AddHistoryMenuItems(QMenu& menu) {
  menu.addSeparator();
  const struct {
    const char* text;
    int command;
  } items[] = {{"&Undo\tCtrl+Z", ID_EDIT_UNDO},
               {"&Redo\tCtrl+Y", ID_EDIT_REDO},
               {"Restore &Built-in", ID_EDIT_RESTORE_BUILTIN}};
  for (const auto& item : items) {
    QAction* action = menu.addAction(QString::fromUtf8(item.text));
    // Passing false only asks whether the command is available, while true in the handler below
    // runs it. The answer is taken once, when the menu is filled.
    action->setEnabled(OnCmdMsg(item.command, false));
    // Captured by value because the items array is gone once this function returns, before the
    // action can be triggered.
    const int command = item.command;
    QObject::connect(action, &QAction::triggered, this,
                     [this, command] { OnCmdMsg(command, true); });
  }
}

// Returns an empty string on success, otherwise the message to show. Every check, including
// compiling the equation, comes before the first change to the view or the library, so a refused
// surface leaves both as they were.
std::string COrvaneView::OpenSurface(const std::string& name) {
  if (IsPlotting() || IsOpening()) return kMsgBusy;
  PlotParameters p;
  if (ReadSurface(name, p) != 0) return Fill(kMsgNoSurface, name);
  auto plot = std::make_unique<CViewPlot>(nullptr);
  plot->Equation = std::make_unique<CEquation>();
  plot->Equation->StatusText[0] = '\0';
  if (p.Compile(*plot->Equation) != 0) return Fill("%s: ", name).append(plot->Equation->StatusText);
  // As after the dialog's OK: the surface becomes the current one.
  std::string surfaceName;
  SetCurrentSurface(surfaceName, name);
  live_->PictureReplaced();
  plotSurface_ = surfaceName;
  // Has to precede RecordPicture, which copies style_ into the picture it records.
  style_ = ReadPictureStyle(plotSurface_);
  pictureName_ = surfaceName;
  RecordPicture(p, plotSurface_);
  StartPlot(std::move(plot), p, false);
  return "";
}
