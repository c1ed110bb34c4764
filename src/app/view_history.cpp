/*
 * Undo and Redo only move done_ along steps_; Record cuts off the undone tail before it appends.
 */
#include "app/view_history.h"

void ViewHistory::Record(Step step) {
  steps_.resize(done_);
  steps_.push_back(std::move(step));
  if (steps_.size() > kMaxSteps) steps_.pop_front();
  done_ = steps_.size();
}

const ViewHistory::Step& ViewHistory::Undo() { return steps_[--done_]; }

const ViewHistory::Step& ViewHistory::Redo() { return steps_[done_++]; }

void ViewHistory::Clear() {
  steps_.clear();
  done_ = 0;
}
