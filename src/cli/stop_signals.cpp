#include "cli/stop_signals.h"

#include "common/temp_name.h"

volatile std::sig_atomic_t gStopSignal = 0;
std::atomic<bool> gStopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

namespace {

void OnStopSignal(int signal) {
  gStopSignal = signal;
  gStopFlag = true;
}

}  // namespace

StopSignals::StopSignals() {
  if (Depth++ == 0) {
    gStopSignal = 0;
    gStopFlag = false;
    OutputFile::StopWritesWhen(&gStopSignal);
  }
  // Without SA_RESTART: a write blocked on a pipe whose reader has stopped reading
  // returns (EINTR) at the signal, so the run fails that output and ends, instead of
  // going back to wait for ever.
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = 0;
  for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &stop, &Previous[i]);
}

StopSignals::~StopSignals() {
  for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &Previous[i], nullptr);
  --Depth;
}
