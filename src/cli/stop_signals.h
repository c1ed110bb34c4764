#pragma once

#include <atomic>
#include <csignal>

// Set by SIGINT, SIGTERM and SIGHUP (a closed terminal) while a run of orvane-render
// holds StopSignals: the plot stops before its next plane, and the run cleans up (its
// temporary metafile and folder, the new files beside the outputs) instead of dying
// half-way. Every long step of the run polls it.
extern volatile std::sig_atomic_t gStopSignal;
// The same, for the mesher and the sheets, which poll an atomic flag (lock-free, so it
// may be set from the handler).
extern std::atomic<bool> gStopFlag;

// Catches the stop signals for one run and restores what was there before. Nested (the
// frames of a turntable), only the outermost one starts afresh: a signal between two
// frames still stops the run. One thread, the run's, makes and destroys them.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr int kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
  static inline int Depth = 0;
  struct sigaction Previous[kCount] {};
};
