#include "common/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using orvane::LoopControl;
using orvane::LoopEnd;
using orvane::ParallelFor;
using orvane::ThreadCount;
using orvane::ThreadTeam;

TEST(Parallel, ZeroThreadsMeansOnePerCoreAndNoCountPassesTheCap) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(ThreadCount(0), std::min(cores, orvane::kMaxThreads));
  EXPECT_EQ(ThreadCount(1), 1u);
  EXPECT_EQ(ThreadCount(7), 7u);
  EXPECT_EQ(ThreadCount(100000), orvane::kMaxThreads);
}

// Every index runs once, on a worker below the count asked, and never more bodies at once
// than that.
TEST(Parallel, EveryIndexRunsOnceOnTheThreadsAsked) {
  for (unsigned threads : {0u, 1u, 2u, 4u, 7u, 15u}) {
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{2000}}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " indices");
      std::vector<std::atomic<int>> runs(count);
      std::atomic<unsigned> inside{0}, most{0}, badWorker{0};
      const unsigned n = static_cast<unsigned>(std::min<std::size_t>(ThreadCount(threads), count));
      const LoopEnd end = ParallelFor(count, threads, [&](std::size_t k, unsigned worker) {
        const unsigned now = ++inside;
        unsigned seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        if (worker >= n) ++badWorker;
        ++runs[k];
        --inside;
      });
      EXPECT_EQ(end, LoopEnd::Done);
      for (std::size_t k = 0; k < count; ++k) ASSERT_EQ(runs[k].load(), 1) << k;
      EXPECT_LE(most.load(), n);
      EXPECT_EQ(badWorker.load(), 0u);
    }
  }
}

// A stop seen before an index keeps it from starting: once index 10 asks to stop, each
// thread starts at most the one index it had already taken.
TEST(Parallel, AStopEndsTheLoopWithinOneIndexPerThread) {
  for (unsigned threads : {1u, 4u, 15u}) {
    SCOPED_TRACE(threads);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable stopped;
    std::vector<std::atomic<int>> runs(100000);
    LoopControl control;
    control.stop = &stop;
    const LoopEnd end = ParallelFor(
        runs.size(), threads,
        [&](std::size_t k, unsigned) {
          ++runs[k];
          if (k == 10) {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            stopped.notify_all();
          } else if (k > 10) {
            // Index 10 was taken before this one, by a thread that runs: wait for its stop.
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(
                stopped.wait_for(lock, std::chrono::seconds(60), [&] { return stop.load(); }));
          }
        },
        control);
    EXPECT_EQ(end, LoopEnd::Stopped);
    for (std::size_t k = 0; k <= 10; ++k) EXPECT_EQ(runs[k].load(), 1) << k;
    for (std::size_t k = 11 + threads; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 0) << k;
  }
}

TEST(Parallel, TheFirstExceptionOfABodyIsRethrownAfterTheOthersEnd) {
  for (unsigned threads : {1u, 4u}) {
    std::atomic<int> inside{0};
    bool othersEnded = false;
    try {
      ParallelFor(50, threads, [&](std::size_t k, unsigned) {
        ++inside;
        if (k == 3) {
          --inside;
          throw std::runtime_error("body 3");
        }
        --inside;
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "body 3");
      othersEnded = inside.load() == 0;
    }
    EXPECT_TRUE(othersEnded);
  }
}

// With a progress callback the calling thread only reports, in order, up to the count;
// a stop asked from the report ends the loop.
TEST(Parallel, ProgressIsReportedOnTheCallingThreadAndMayStop) {
  for (bool stopFromReport : {false, true}) {
    SCOPED_TRACE(stopFromReport);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> stop{false}, onCaller{false};
    std::mutex mutex;
    std::condition_variable stopped;
    std::vector<std::size_t> reports;
    bool reportedElsewhere = false;
    LoopControl control;
    control.stop = &stop;
    control.progress = [&](std::size_t done, std::size_t count) {
      reportedElsewhere |= std::this_thread::get_id() != caller;
      EXPECT_EQ(count, 400u);
      reports.push_back(done);
      if (stopFromReport && done > 0) {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        stopped.notify_all();
      }
    };
    const LoopEnd end = ParallelFor(
        400, 3,
        [&](std::size_t k, unsigned) {
          if (std::this_thread::get_id() == caller) onCaller = true;
          if (stopFromReport && k >= 3) {
            // Indices 0 to 2 end without waiting, so a report with done > 0 comes.
            std::unique_lock<std::mutex> lock(mutex);
            ASSERT_TRUE(
                stopped.wait_for(lock, std::chrono::seconds(60), [&] { return stop.load(); }));
          }
        },
        control);
    EXPECT_FALSE(onCaller.load());
    EXPECT_FALSE(reportedElsewhere);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    if (stopFromReport) {
      EXPECT_EQ(end, LoopEnd::Stopped);
      EXPECT_LE(reports.back(), 6u);
    } else {
      EXPECT_EQ(end, LoopEnd::Done);
      EXPECT_EQ(reports.back(), 400u);
    }
  }
}

// A poll alone also makes the calling thread watch; it is called while a body runs long,
// with no count changing, and the stop it sets ends the loop.
TEST(Parallel, APollRunsWhileBodiesRunAndMayStop) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> stop{false}, onCaller{false};
  std::atomic<int> polls{0};
  std::mutex mutex;
  std::condition_variable stopped;
  LoopControl control;
  control.stop = &stop;
  control.poll = [&] {
    if (++polls >= 3) {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      stopped.notify_all();
    }
  };
  // Every body waits for the stop, which only the polls give.
  const LoopEnd end = ParallelFor(
      100, 2,
      [&](std::size_t, unsigned) {
        if (std::this_thread::get_id() == caller) onCaller = true;
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(stopped.wait_for(lock, std::chrono::seconds(60), [&] { return stop.load(); }));
      },
      control);
  EXPECT_EQ(end, LoopEnd::Stopped);
  EXPECT_FALSE(onCaller.load());
  EXPECT_GE(polls.load(), 3);
}

// The members of a team run at the same time: a barrier of all of them passes, also with
// another team holding threads, and also for a team started inside a team.
TEST(Parallel, TeamMembersRunTogetherAndMayWaitForOneAnother) {
  for (unsigned size : {1u, 8u, 20u}) {
    SCOPED_TRACE(size);
    std::barrier all(static_cast<std::ptrdiff_t>(size));
    std::atomic<unsigned> passed{0}, innerPassed{0};
    ThreadTeam team;
    ASSERT_EQ(team.Start(size,
                         [&](unsigned member) {
                           all.arrive_and_wait();
                           ++passed;
                           if (member == 0) {
                             std::barrier inner(3);
                             ThreadTeam nested;
                             nested.Start(3, [&](unsigned) {
                               inner.arrive_and_wait();
                               ++innerPassed;
                             });
                             nested.Join();
                           }
                         }),
              size);
    team.Join();
    EXPECT_EQ(passed.load(), size);
    EXPECT_EQ(innerPassed.load(), 3u);
  }
}

TEST(Parallel, ATeamRethrowsAMembersExceptionAtJoinAndCanStartAgain) {
  ThreadTeam team;
  team.Start(4, [](unsigned member) {
    if (member == 2) throw std::runtime_error("member 2");
  });
  EXPECT_THROW(team.Join(), std::runtime_error);
  std::atomic<unsigned> ran{0};
  EXPECT_EQ(team.Start(4, [&](unsigned) { ++ran; }), 4u);
  team.Join();
  EXPECT_EQ(ran.load(), 4u);
}

}  // namespace
