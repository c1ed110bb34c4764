/*
 * Runs a long computation on its own thread while the calling thread polls for its end, for
 * signals and for progress. Each way out of the polling loop joins the worker, which refers to
 * local variables here.
 */
#include "python_call.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace py = pybind11;

void RunWithoutGil(const std::function<void(WorkControl&)>& work, const py::object& progress) {
  WorkControl control;
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
  std::exception_ptr failure;
  std::thread worker;
  {
    py::gil_scoped_release release;
    worker = std::thread([&] {
      try {
        work(control);
      } catch (...) {
        // An exception leaving a thread's function would end the process, so it is kept and
        // rethrown after the join.
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
      ended.notify_all();
    });
  }
  const bool reports = !progress.is_none();
  // Start values no real count reaches, so the first report is never taken for a repeat.
  unsigned long long shownDone = ~0ULL, shownTotal = ~0ULL;
  auto report = [&]() {
    const unsigned long long total = control.total.load();
    const unsigned long long done = control.done.load();
    if (!reports || total == 0 || (done == shownDone && total == shownTotal)) return;
    shownDone = done;
    shownTotal = total;
    progress(done, total);
  };
  // Stops the work and waits for it, without the GIL, keeping the exception being raised.
  auto stopAndJoin = [&]() {
    control.stop = true;
    py::gil_scoped_release release;
    worker.join();
  };
  for (;;) {
    bool done = false;
    {
      py::gil_scoped_release release;
      std::unique_lock<std::mutex> lock(mutex);
      done = ended.wait_for(lock, std::chrono::milliseconds(kPollMs), [&] { return finished; });
    }
    if (done) break;
    if (PyErr_CheckSignals() != 0) {
      // Takes the pending exception out of the interpreter before the GIL is released for the
      // join.
      py::error_already_set signal;
      stopAndJoin();
      throw signal;
    }
    try {
      report();
    } catch (...) {
      stopAndJoin();
      throw;
    }
  }
  {
    py::gil_scoped_release release;
    worker.join();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      throw;  // pybind11 turns it into MemoryError
    } catch (const py::builtin_exception&) {
      throw;
    } catch (const std::exception& e) {
      // Flattens other types: a std::invalid_argument, which pybind11 would raise as ValueError,
      // becomes RuntimeError.
      throw std::runtime_error(e.what());
    }
  }
  // A signal that came in the last wait still counts.
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  if (!control.stop) {
    control.done = control.total.load();
    report();
  }
}
