#pragma once

// One way to run in parallel: a process-wide set of parked threads, the teams they run,
// and the loop over indices built on them (parallel.cpp).
//
// Threads are started once, the first time a team needs them, and parked between teams,
// so a picture that runs a few loops pays for waking threads, not for starting them and
// touching their stacks again (orvane_parallel_bench measures both).
//
// One rule for thread counts, ThreadCount: 0 means one per core, and no count is above
// kMaxThreads. Every caller that takes a count from the user passes it through it.

#include <atomic>
#include <cstddef>
#include <functional>

namespace orvane {

// The most threads any loop or team of the program runs.
inline constexpr unsigned kMaxThreads = 256;

// The thread count for a count asked: 0 means one per core (1 where the cores cannot be
// counted); anything else is kept, up to kMaxThreads.
unsigned ThreadCount(unsigned asked);

// A team of threads, each running body(member) for member 0 .. size - 1 at the same time
// on threads of its own (never on the caller's). The members may wait for one another:
// each has a thread, even when others are busy with teams of their own. A member that
// throws ends alone; Join rethrows the first exception once all have ended.
class ThreadTeam final {
 public:
  ThreadTeam() = default;
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;
  // Joins (an exception of a member is then dropped: call Join to see it).
  ~ThreadTeam();

  // Starts size members (at most kMaxThreads). Returns how many started: fewer when the
  // system refused a new thread, and then the team is smaller. At most one start per
  // Join.
  unsigned Start(unsigned size, std::function<void(unsigned member)> body);

  // Waits until every member has returned, then rethrows the first exception one threw.
  void Join();

 private:
  struct State;
  State* Shared = nullptr;
};

// How ParallelFor ended.
enum class LoopEnd { Done, Stopped };

// What ParallelFor reads while it runs; all optional.
struct LoopControl {
  // Set by anyone to stop: no index starts after it is seen, those begun finish.
  const std::atomic<bool>* stop = nullptr;
  // With a progress callback or a poll the calling thread watches rather than works: it
  // calls poll() at least every 50 ms, then progress(done, count) each time the count of
  // finished indices has changed; at the end it polls once more and reports the last count
  // if not yet reported. A poll may set the stop.
  std::function<void(std::size_t done, std::size_t count)> progress;
  std::function<void()> poll;
};

// Runs body(k, worker) for k = 0 .. count - 1 on up to `threads` threads (ThreadCount's
// rule; the calling thread is one of them unless it watches, as LoopControl says), each
// taking the next k in turn; worker (0 .. threads - 1) names the thread, for scratch of
// its own. Bodies must not wait for one another: use a ThreadTeam for that. When a body
// throws, no further index starts and the first exception is rethrown here once the
// others have finished.
LoopEnd ParallelFor(std::size_t count, unsigned threads,
                    const std::function<void(std::size_t k, unsigned worker)>& body,
                    const LoopControl& control = {});

}  // namespace orvane
