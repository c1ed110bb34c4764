// What one parallel loop costs: threads started for the call (as the program's loops did),
// orvane::ParallelFor on its parked threads, and oneTBB's parallel_for in an arena of the
// same size when Debian's libtbb-dev is there. Each loop runs on the same number of
// threads, side by side in one run; best and median of many.
//   build/release/bin/orvane_parallel_bench [--threads N] [--repeat N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/parallel.h"

#if defined(ORVANE_BENCH_TBB)
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#endif

namespace {

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one.empty() ? "unknown" : one + " (1 min), " + five + " (5 min)";
}

using Body = std::function<void(std::size_t)>;

// Threads started for the call, each taking the next index in turn; this one among them.
void StartedPerCall(std::size_t count, unsigned threads, const Body& body) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < count;) body(k);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < std::min<std::size_t>(threads, count); ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

void Parked(std::size_t count, unsigned threads, const Body& body) {
  orvane::ParallelFor(count, threads, [&](std::size_t k, unsigned) { body(k); });
}

struct Result {
  double best = 1e30, median = 0;
};

Result Time(int repeat, const std::function<void()>& loop) {
  std::vector<double> ms;
  for (int r = 0; r < repeat; ++r) {
    const auto start = std::chrono::steady_clock::now();
    loop();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = orvane::ThreadCount(0);
  int repeat = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--threads") == 0)
      threads = orvane::ThreadCount(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  std::printf("cores: %u   threads: %u   repeat: %d   load average: %s\n",
              std::thread::hardware_concurrency(), threads, repeat, LoadAverage().c_str());

  // The loads: empty bodies (the cost of the loop itself), and 68 strips of an 8 MB
  // picture (the white fill and the PNG strips of 1920x1080 are of this kind).
  std::vector<unsigned char> picture(std::size_t{8} << 20);
  const std::size_t strips = 68;
  struct Load {
    const char* name;
    std::size_t count;
    Body body;
  };
  const std::vector<Load> loads = {
      {"64 empty bodies", 64, [](std::size_t) {}},
      {"68 strips of 8 MB set", strips,
       [&](std::size_t k) {
         const std::size_t from = picture.size() * k / strips,
                           to = picture.size() * (k + 1) / strips;
         std::memset(picture.data() + from, static_cast<int>(k), to - from);
       }},
  };
#if defined(ORVANE_BENCH_TBB)
  tbb::task_arena arena(static_cast<int>(threads));
#endif
  std::printf("%-24s %-28s %10s %10s\n", "load", "loop", "best ms", "median ms");
  for (const Load& load : loads) {
    // Interleaved: each round runs every kind once, so the machine's load falls on all.
    std::vector<std::pair<const char*, std::function<void()>>> kinds = {
        {"threads started per call", [&] { StartedPerCall(load.count, threads, load.body); }},
        {"orvane::ParallelFor", [&] { Parked(load.count, threads, load.body); }},
    };
#if defined(ORVANE_BENCH_TBB)
    kinds.emplace_back("oneTBB parallel_for", [&] {
      arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, load.count, 1),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                            for (std::size_t k = r.begin(); k < r.end(); ++k) load.body(k);
                          });
      });
    });
#endif
    std::vector<std::vector<double>> ms(kinds.size());
    for (int r = 0; r < repeat; ++r)
      for (std::size_t i = 0; i < kinds.size(); ++i) ms[i].push_back(Time(1, kinds[i].second).best);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      std::sort(ms[i].begin(), ms[i].end());
      std::printf("%-24s %-28s %10.4f %10.4f\n", load.name, kinds[i].first, ms[i].front(),
                  ms[i][ms[i].size() / 2]);
    }
  }
  std::printf("load average at the end: %s\n", LoadAverage().c_str());
  return 0;
}
