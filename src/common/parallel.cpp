// Parked threads, teams and the parallel loop (parallel.h).
//
// 1. A parked thread waits on its own condition variable for one job at a time. Run hands
//    a job to an idle one, or starts a new thread when none is idle, so a team always has
//    a thread per member and members may wait for one another. Threads are never ended
//    before the process ends; they are as many as the most that ran at once.
// 2. A team counts its running members under its own mutex; the last to end notifies
//    while holding it, so Join cannot free the team before that member is done with it.
// 3. ParallelFor hands out indices with one atomic counter. Which thread runs which index
//    changes from run to run; what a body computes must not depend on it (the pictures are
//    byte for byte the same on any number of threads, and the tests check that).
#include "common/parallel.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orvane {

unsigned ThreadCount(unsigned asked) {
  unsigned n = asked;
  if (n == 0) n = std::thread::hardware_concurrency();
  if (n == 0) n = 1;
  return std::min(n, kMaxThreads);
}

namespace {

class Park {
 public:
  static Park& Get() {
    static Park park;
    return park;
  }

  // Runs job on an idle parked thread, or on a new one. Throws std::system_error when no
  // thread can be started.
  void Run(std::function<void()> job) {
    Parked* p = nullptr;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      if (!Idle.empty()) {
        p = Idle.back();
        Idle.pop_back();
      }
    }
    if (p == nullptr) {
      // The new thread takes its place in All, and room in Idle, before it starts: once it
      // runs nothing here may throw, and its push onto Idle must never allocate (a thread
      // that throws ends the process).
      p = new Parked;
      {
        std::lock_guard<std::mutex> lock(Mutex);
        try {
          All.emplace_back(p);
        } catch (...) {
          delete p;
          throw;
        }
        try {
          Idle.reserve(All.size());
        } catch (...) {
          All.pop_back();
          throw;
        }
      }
      p->job = std::move(job);
      try {
        p->thread = std::thread([this, p] { Serve(*p); });
      } catch (...) {
        std::lock_guard<std::mutex> lock(Mutex);
        All.erase(std::find_if(All.begin(), All.end(),
                               [p](const std::unique_ptr<Parked>& q) { return q.get() == p; }));
        throw;
      }
      return;
    }
    {
      std::lock_guard<std::mutex> lock(p->mutex);
      p->job = std::move(job);
    }
    p->wake.notify_one();
  }

  ~Park() {
    std::vector<std::unique_ptr<Parked>> all;
    {
      std::lock_guard<std::mutex> lock(Mutex);
      all.swap(All);
    }
    for (auto& p : all) {
      {
        std::lock_guard<std::mutex> lock(p->mutex);
        p->quit = true;
      }
      p->wake.notify_one();
    }
    for (auto& p : all)
      if (p->thread.joinable()) p->thread.join();
  }

 private:
  struct Parked {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;  // guarded by mutex
    bool quit = false;          // guarded by mutex
  };

  void Serve(Parked& p) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(p.mutex);
        p.wake.wait(lock, [&] { return p.quit || p.job != nullptr; });
        if (p.job == nullptr) return;
        job = std::move(p.job);
        p.job = nullptr;
      }
      job();  // never throws: the team catches its members' exceptions
      job = nullptr;
      std::lock_guard<std::mutex> lock(Mutex);
      Idle.push_back(&p);
    }
  }

  std::mutex Mutex;
  std::vector<Parked*> Idle;                 // guarded by Mutex
  std::vector<std::unique_ptr<Parked>> All;  // guarded by Mutex
};

}  // namespace

struct ThreadTeam::State {
  std::function<void(unsigned)> body;
  std::mutex mutex;
  std::condition_variable ended;
  unsigned running = 0;      // guarded by mutex
  std::exception_ptr error;  // the first exception of a member; guarded by mutex
};

ThreadTeam::~ThreadTeam() {
  try {
    Join();
  } catch (...) {
    // Dropped, as the destructor says.
  }
}

unsigned ThreadTeam::Start(unsigned size, std::function<void(unsigned member)> body) {
  Join();
  size = std::min(size, kMaxThreads);
  if (size == 0) return 0;
  Shared = new State;
  State* s = Shared;
  s->body = std::move(body);
  unsigned started = 0;
  for (; started < size; ++started) {
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      ++s->running;
    }
    try {
      Park::Get().Run([s, started] {
        try {
          s->body(started);
        } catch (...) {
          std::lock_guard<std::mutex> lock(s->mutex);
          if (!s->error) s->error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(s->mutex);
        if (--s->running == 0) s->ended.notify_all();
      });
    } catch (const std::exception&) {
      std::lock_guard<std::mutex> lock(s->mutex);
      --s->running;
      break;
    }
  }
  return started;
}

void ThreadTeam::Join() {
  if (Shared == nullptr) return;
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(Shared->mutex);
    Shared->ended.wait(lock, [&] { return Shared->running == 0; });
    error = Shared->error;
  }
  delete Shared;
  Shared = nullptr;
  if (error) std::rethrow_exception(error);
}

namespace {

// What the threads of one ParallelFor share.
struct Loop {
  Loop(std::size_t n, const std::function<void(std::size_t, unsigned)>& f, const LoopControl& c)
      : count(n), body(f), control(c) {}

  std::size_t count;
  const std::function<void(std::size_t, unsigned)>& body;
  const LoopControl& control;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> halted{false};  // a body threw, or a stop was seen
  std::mutex mutex;
  std::condition_variable changed;  // with a progress callback: an index is done
  std::size_t done = 0;             // guarded by mutex
  unsigned active = 0;              // workers not yet ended; guarded by mutex
  std::exception_ptr error;         // guarded by mutex

  bool StopAsked() const { return control.stop != nullptr && control.stop->load(); }

  void Work(unsigned worker) {
    while (!halted.load(std::memory_order_relaxed)) {
      if (StopAsked()) {
        halted = true;
        break;
      }
      const std::size_t k = next.fetch_add(1);
      if (k >= count) break;
      try {
        body(k, worker);
      } catch (...) {
        halted = true;
        std::lock_guard<std::mutex> lock(mutex);
        if (!error) error = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex);
      ++done;
      if (control.progress || control.poll) changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex);
    --active;
    changed.notify_all();
  }

  // The calling thread, watching: polls, and reports each new count, until every worker
  // has ended, then once more.
  void Watch() {
    std::size_t reported = 0;
    bool first = true;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      const bool ended = active == 0;
      const std::size_t now = done;
      lock.unlock();
      if (control.poll) control.poll();
      if (StopAsked()) halted = true;
      if (control.progress && (now != reported || (ended && first))) control.progress(now, count);
      reported = now;
      first = false;
      lock.lock();
      if (ended) break;
      changed.wait_for(lock, std::chrono::milliseconds(50),
                       [&] { return done != reported || active == 0; });
    }
  }
};

}  // namespace

LoopEnd ParallelFor(std::size_t count, unsigned threads,
                    const std::function<void(std::size_t k, unsigned worker)>& body,
                    const LoopControl& control) {
  Loop loop(count, body, control);
  const auto n = static_cast<unsigned>(std::min<std::size_t>(ThreadCount(threads), count));
  if (n > 0) {
    ThreadTeam team;
    const bool watching = control.progress || control.poll;
    // Watching, the calling thread only reports: the n workers are all members.
    const unsigned first = watching ? 0 : 1;
    const unsigned members = n - first;
    loop.active = n;  // the members, and the calling thread unless it watches
    const unsigned started =
        team.Start(members, [&loop, first](unsigned m) { loop.Work(first + m); });
    const bool watch = watching && started > 0;
    {
      std::lock_guard<std::mutex> lock(loop.mutex);
      loop.active -= members - started;       // those the system refused
      if (watching && !watch) ++loop.active;  // no member: the calling thread works
    }
    if (watch)
      loop.Watch();
    else
      loop.Work(0);
    team.Join();
    if (watching && started == 0) {
      if (control.poll) control.poll();
      if (control.progress) control.progress(loop.done, count);
    }
  }
  if (loop.error) std::rethrow_exception(loop.error);
  return loop.done < count ? LoopEnd::Stopped : LoopEnd::Done;
}

}  // namespace orvane
