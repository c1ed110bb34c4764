#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>
#include <string>

// A long call of the module: the work runs on a thread of its own while the Python
// thread that called waits without the GIL, so other Python threads run meanwhile.
//
// Rules:
// 1. The work never touches a Python object: it reads its inputs and writes its outputs
//    through plain C++ memory (numpy buffers held by the caller), and reports through the
//    atomics of WorkControl.
// 2. The calling thread wakes every kPollMs: it checks for signals (Ctrl+C raises
//    KeyboardInterrupt in the main thread only, which is where PyErr_CheckSignals sees
//    it) and calls the progress callback with the latest count. Either an exception of
//    the callback or a signal sets stop, waits for the work to end and raises.
// 3. When the work completes, the callback is called once more with done = total (if it
//    was not the last call already), so a progress bar always reaches its end.
struct WorkControl {
  std::atomic<bool> stop{false};
  std::atomic<unsigned long long> done{0};
  std::atomic<unsigned long long> total{0};
};

inline constexpr int kPollMs = 50;

// Runs work(control) as above. Returns when it has ended; raises the callback's
// exception, KeyboardInterrupt, or (as RuntimeError / MemoryError) what the work threw.
// progress may be None.
void RunWithoutGil(const std::function<void(WorkControl&)>& work, const pybind11::object& progress);

// The message of a stopped call that had no exception of its own to raise.
inline constexpr char kStoppedText[] = "stopped";
