// Several processes on one store: a writer killed with SIGKILL at random moments loses no
// finished save and leaves no surface half written; two writers at once lose nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "store/reg_store.h"
#include "store/reg_export.h"
#include "store/store_fixture.h"
#include "settings/test_records.h"

#ifndef ORVANE_STORE_WRITER
#error "ORVANE_STORE_WRITER must name the store writer program"
#endif

namespace {

// Starts the writer with args on this process's store, named to it by ORVANE_REGISTRY;
// its standard output comes through *out and its standard input from *in when asked for.
pid_t StartWriter(const std::vector<std::string>& args, int* out, int* in = nullptr) {
  int fds[2] = {-1, -1};
  int inFds[2] = {-1, -1};
  if (out != nullptr && pipe(fds) != 0) return -1;
  if (in != nullptr && pipe(inFds) != 0) return -1;
  const std::string registry = store::RegistryFilePath();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("ORVANE_REGISTRY", registry.c_str(), 1);
    if (out != nullptr) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
    }
    if (in != nullptr) {
      dup2(inFds[0], 0);
      close(inFds[0]);
      close(inFds[1]);
    }
    std::vector<char*> argv;
    std::string program = ORVANE_STORE_WRITER;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (out != nullptr) {
    close(fds[1]);
    *out = fds[0];
  }
  if (in != nullptr) {
    close(inFds[0]);
    *in = inFds[1];
  }
  return pid;
}

// One line of the writer's output (without the newline); "" at its end.
std::string ReadLine(int fd) {
  std::string line;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// What another process finds stored under name: its counter, or "-1".
std::string CounterSeenElsewhere(const std::string& name) {
  int out = -1;
  const pid_t pid = StartWriter({"read", name}, &out);
  if (pid <= 0) return "no process";
  std::string line = ReadLine(out);
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  return line;
}

std::string ReadAll(int fd) {
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return all;
}

// The counter of a stored surface, or -1 when its fields come from different saves.
long StoredCounter(const std::string& name) {
  PlotParameters p;
  if (ReadSurface(name, p) != 0) return 0;
  long c = std::atol(p.PlotEquation.c_str());
  PlotParameters expected = WriterRecord(c);
  return p == expected ? c : -1;
}

}  // namespace

TEST(StoreProcesses, KillNineLosesNoFinishedSave) {
  TempStore store;
  constexpr int kSurfaces = 5;
  std::mt19937 random(12345);
  std::map<int, long> reported;  // last save each surface finished, as the writer said
  for (int round = 0; round < 8; ++round) {
    int out = -1;
    // Each writer counts on from where the last could have got, so every save is newer.
    const long start = 1 + round * 1000000L;
    pid_t pid = StartWriter({"loop", std::to_string(kSurfaces), std::to_string(start)}, &out);
    ASSERT_GT(pid, 0);
    // Once it has saved (its first report, however long a loaded machine takes to start
    // it), let it write a little more, then kill it wherever it is.
    const std::string first = ReadLine(out);
    usleep(30000 + random() % 100000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string lines = first.empty() ? std::string() : first + "\n";
    lines += ReadAll(out);
    long lastPrinted = start - 1;  // the writer's last reported save of this round
    std::size_t pos = 0;
    while (true) {
      std::size_t nl = lines.find('\n', pos);
      if (nl == std::string::npos) break;
      int i = 0;
      long c = 0;
      if (std::sscanf(lines.c_str() + pos, "%d %ld", &i, &c) == 2) {
        reported[i] = c;
        lastPrinted = c;
      }
      pos = nl + 1;
    }
    for (const auto& [i, c] : reported) {
      long stored = StoredCounter("W" + std::to_string(i));
      ASSERT_NE(stored, -1) << "surface W" << i << " is half written after round " << round;
      // The save it reported is there, or a newer one: at most the one save that was
      // committed after the last report, just before the kill.
      EXPECT_GE(stored, c) << "W" << i;
      EXPECT_LE(stored, std::max(c, lastPrinted + 1)) << "W" << i;
      reported[i] = stored;
    }
  }
  EXPECT_FALSE(reported.empty());
  EXPECT_EQ(StoreProblem(), "");
}

// Closing any descriptor of a file drops every POSIX lock the process holds on it. A
// program whose file dialog or thumbnailer reads the store's folder must still keep its
// hold on the store: a second process must neither take it as unused and delete the
// -wal beneath the first, nor miss what the first saves afterwards.
TEST(StoreProcesses, AnotherDescriptorClosedInTheProgramLosesNoLaterSave) {
  TempStore store;
  int out = -1;
  int in = -1;
  const pid_t pid = StartWriter({"hold", "Held"}, &out, &in);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(ReadLine(out), "1");
  EXPECT_EQ(CounterSeenElsewhere("Held"), "1");  // that process reads and closes the store
  for (const char* next : {"2", "3"}) {
    ASSERT_EQ(write(in, "\n", 1), 1);
    ASSERT_EQ(ReadLine(out), next);
    EXPECT_EQ(CounterSeenElsewhere("Held"), next);
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(in);
  close(out);
  EXPECT_EQ(StoredCounter("Held"), 3);
}

// While another process holds the write lock, each library operation gives up after the
// store's busy timeout as a whole (not once per value), says so, and changes nothing.
TEST(StoreProcesses, ABusyStoreFailsEachOperationOnceAndChangesNothing) {
  TempStore store;
  std::string name = "Kept";
  PlotParameters kept = WriterRecord(7);
  ASSERT_TRUE(SaveSurface(name, kept).Ok());
  int out = -1;
  int in = -1;
  const pid_t pid = StartWriter({"lock"}, &out, &in);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(ReadLine(out), "locked");

  // Opened afresh while the other holds its write transaction, the store is read at once
  // (every open used to take the write lock, so a reader failed after the busy timeout
  // with "cannot be locked ... runs on its default settings").
  store::CloseRegStore();
  const auto readStart = std::chrono::steady_clock::now();
  EXPECT_EQ(StoreProblem(), "");
  std::vector<std::string> names;
  EXPECT_EQ(ListSurfaces(names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"Kept"});
  EXPECT_EQ(StoredCounter("Kept"), 7);
  EXPECT_TRUE(store::ExportRegText("").ok);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count(),
            store::kBusyTimeoutMs / 1000.0)
      << "no read waits for the writer";

  struct Step {
    const char* what;
    std::function<LibraryResult()> run;
  };
  std::string other = "Other";
  std::string current = "Kept";
  PlotParameters changed = WriterRecord(8);
  const Step steps[] = {
      {"save", [&] { return SaveSurface(current, changed); }},
      {"new", [&] { return SaveSurface(other, changed); }},
      {"delete", [&] { return DeleteSurface("Kept"); }},
      {"current surface", [&] { return SetCurrentSurface(current, "Other"); }},
  };
  for (const Step& step : steps) {
    const auto start = std::chrono::steady_clock::now();
    const LibraryResult result = step.run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(result.Ok()) << step.what;
    EXPECT_NE(result.Problem.find(store.path() + " is busy"), std::string::npos)
        << step.what << ": " << result.Problem;
    EXPECT_NE(result.Problem.find("Nothing was changed"), std::string::npos) << step.what;
    // One wait of the busy timeout for the whole operation, not one per value: a save
    // writes dozens of values, so waits per value would take far longer than this bound,
    // which leaves a loaded machine ten times the timeout.
    EXPECT_LT(seconds, 10 * store::kBusyTimeoutMs / 1000.0) << step.what;
  }
  EXPECT_EQ(current, "Kept");
  EXPECT_EQ(other, "Other");
  close(in);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out);
  EXPECT_EQ(StoredCounter("Kept"), 7);
  EXPECT_FALSE(SurfaceExists("Other"));
  EXPECT_EQ(GetCurrentSurface(), "Kept");
}

TEST(StoreProcesses, TwoWritersAtOnceLoseNothing) {
  TempStore store;
  constexpr int kEach = 25;
  pid_t a = StartWriter({"count", "A", std::to_string(kEach)}, nullptr);
  pid_t b = StartWriter({"count", "B", std::to_string(kEach)}, nullptr);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  for (pid_t pid : {a, b}) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::vector<std::string> names;
  ASSERT_EQ(ListSurfaces(names), 0);
  EXPECT_EQ(names.size(), 2u * kEach);
  for (const char* tag : {"A", "B"}) {
    for (int i = 0; i < kEach; ++i)
      EXPECT_EQ(StoredCounter(tag + std::to_string(i)), i) << tag << i;
  }
  RegKey key;
  ASSERT_EQ(OpenRegKey(kSettingsKey, 0, key), 0);
  std::uint32_t count = 0;
  ASSERT_EQ(GetRegDword(key, "Count", count), 0);
  EXPECT_EQ(count, 2u * kEach);
}
