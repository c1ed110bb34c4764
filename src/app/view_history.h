#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "settings/picture_style.h"
#include "settings/plot_parameters.h"
#include "settings/surface_snapshot.h"

// What changed one view's picture, for Edit / Undo and Redo: each step is a picture
// drawn from new values (Draw Plot's parameters, a turn, the scale, the constants, Reset
// view) and/or a change of the stored surfaces (Save these values to the surface, Restore
// Built-in, what the Edit Plot Parameters dialog wrote before its OK), with what was
// before and after. Undo goes back one step, Redo forward again;
// recording a new step drops the steps that were undone. At most kMaxSteps are kept, the
// oldest going first. The history holds values only: the view applies them.
class ViewHistory {
 public:
  struct Picture {
    PlotParameters parameters;
    std::string surface;  // the library's surface the picture came from
    PictureStyle style = PictureStyle::Sections;

    bool operator==(const Picture&) const = default;
  };
  struct Step {
    // The picture before and after; none when the step left the picture alone.
    std::optional<Picture> before, after;
    // The stored surfaces the step changed, before and after, one pair at each index;
    // none when the step did not change the store.
    std::vector<SurfaceSnapshot> storedBefore, storedAfter;
  };

  static constexpr std::size_t kMaxSteps = 500;

  void Record(Step step);
  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < steps_.size(); }
  // The step to take back (CanUndo() must hold); it counts as undone from now on.
  const Step& Undo();
  // The step to do again (CanRedo() must hold).
  const Step& Redo();
  void Clear();

 private:
  std::deque<Step> steps_;
  std::size_t done_ = 0;  // steps_[0 .. done_) are done, the rest undone
};
