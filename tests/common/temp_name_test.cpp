#include "common/temp_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The private folder is made once per process, so every case runs in a fresh child
// with its own TMPDIR. The child's checks report through its exit code: 0 for success,
// otherwise the number of the check that failed.
int RunInChild(const char* tmpdir, const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    if (tmpdir != nullptr)
      setenv("TMPDIR", tmpdir, 1);
    else
      unsetenv("TMPDIR");
    std::exit(body());  // a normal exit, so the clean-up of the private folder runs
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

std::string MakeBase() {
  char pattern[] = "/tmp/orvane-temp-name-test-XXXXXX";
  return mkdtemp(pattern);
}

bool StartsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

}  // namespace

TEST(TempName, PrivateFolderUnderTmpdirWithCountedNames) {
  const std::string base = MakeBase();
  int result = RunInChild(base.c_str(), [&] {
    const std::string folder = PrivateTempFolder();
    if (!StartsWith(folder, base + "/orvane-")) return 1;
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 2;
    if ((st.st_mode & 0777) != 0700 || st.st_uid != geteuid()) return 3;
    if (TempName("qvt", ".tmp") != folder + "/qvt1.tmp") return 4;
    if (TempName("qvt", ".tmp") != folder + "/qvt2.tmp") return 5;
    // A name that exists (here a dangling link, which must count as existing) is skipped.
    if (symlink("/nonexistent", (folder + "/qvt3.tmp").c_str()) != 0) return 6;
    if (TempName("qvt", ".tmp") != folder + "/qvt4.tmp") return 7;
    unlink((folder + "/qvt3.tmp").c_str());
    return 0;
  });
  EXPECT_EQ(result, 0);
  rmdir(base.c_str());
  EXPECT_NE(access(base.c_str(), F_OK), 0) << "the empty private folder was not removed at exit";
}

TEST(TempName, TmpdirThatIsNoDirectoryFallsBackToTmp) {
  const char* const kBad[] = {"/nonexistent/orvane", "", "/etc/hostname"};
  for (const char* bad : kBad) {
    int result =
        RunInChild(bad, [] { return StartsWith(PrivateTempFolder(), "/tmp/orvane-") ? 0 : 1; });
    EXPECT_EQ(result, 0) << "TMPDIR=" << bad;
  }
  EXPECT_EQ(
      RunInChild(nullptr, [] { return StartsWith(PrivateTempFolder(), "/tmp/orvane-") ? 0 : 1; }),
      0);
}

TEST(TempName, FolderWithAFileLeftBehindIsKept) {
  const std::string base = MakeBase();
  std::string folderFile = base + "/folder";
  int result = RunInChild(base.c_str(), [&] {
    const std::string name = TempName("qvt", ".tmp");
    FILE* f = std::fopen(name.c_str(), "w");
    if (f == nullptr) return 1;
    std::fclose(f);
    FILE* note = std::fopen(folderFile.c_str(), "w");
    std::fputs(name.c_str(), note);
    std::fclose(note);
    std::exit(0);  // a normal exit runs the clean-up
  });
  ASSERT_EQ(result, 0);
  char name[512] = {};
  FILE* note = std::fopen(folderFile.c_str(), "r");
  ASSERT_NE(note, nullptr);
  ASSERT_NE(std::fgets(name, sizeof name, note), nullptr);
  std::fclose(note);
  EXPECT_EQ(access(name, F_OK), 0);
  std::string path(name);
  unlink(path.c_str());
  rmdir(path.substr(0, path.rfind('/')).c_str());
  unlink(folderFile.c_str());
  rmdir(base.c_str());
}

TEST(TempName, TmpdirWhereNoFolderCanBeMadeFallsBackToTmp) {
  // Deep enough that TMPDIR/orvane-XXXXXX passes PATH_MAX: mkdtemp fails there.
  std::string deep = MakeBase();
  const std::string top = deep;
  const std::string part(250, 'd');
  while (deep.size() + part.size() + 1 < 4090) {
    deep += "/" + part;
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  EXPECT_EQ(RunInChild(deep.c_str(),
                       [] { return StartsWith(PrivateTempFolder(), "/tmp/orvane-") ? 0 : 1; }),
            0);
  std::system(("rm -rf '" + top + "'").c_str());
}

namespace {

// Makes /tmp a read-only file system for this process alone: a mount namespace of its
// own, "/" made private so nothing leaks back to the host, and a read-only tmpfs on
// /tmp. Returns the step that was refused, or nullptr. Each step can be refused on its
// own: a mount namespace needs root, and "/" is no mount point in a chroot.
const char* HideTmp() {
  if (unshare(CLONE_NEWNS) != 0) return "a mount namespace of its own (unshare)";
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return "a private \"/\" (no mount point here, as in a chroot)";
  if (mount("tmpfs", "/tmp", "tmpfs", MS_RDONLY, nullptr) != 0) return "a tmpfs on /tmp";
  return nullptr;
}

// The step of HideTmp that this machine refuses, tried in a child exactly as the test
// does it; empty when every step works.
std::string RefusedStepOfHidingTmp() {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "a pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    const char* refused = HideTmp();
    if (refused != nullptr) (void)!write(pipeEnds[1], refused, std::strlen(refused));
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string refused;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) refused.append(buffer, n);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "a child process";
  return refused;
}

// Runs body in a child, in the folder dir, where /tmp is a read-only file system and
// TMPDIR is unset, so that no private folder can be made.
int RunWithoutTmp(const std::string& dir, const std::function<int()>& body) {
  const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  return RunInChild(nullptr, [&] {
    if (HideTmp() != nullptr || fchdir(folder) != 0) return 90;
    return body();
  });
}

}  // namespace

TEST(TempName, CurrentDirectoryFallbackCreatesEachNameExclusively) {
  const std::string refused = RefusedStepOfHidingTmp();
  if (!refused.empty()) GTEST_SKIP() << "this machine refuses " << refused;
  const std::string dir = MakeBase();
  {
    FILE* f = std::fopen((dir + "/qvt1.tmp").c_str(), "w");
    std::fputs("keep", f);
    std::fclose(f);
  }
  ASSERT_EQ(symlink("/nonexistent", (dir + "/qvt2.tmp").c_str()), 0);
  EXPECT_EQ(RunWithoutTmp(dir,
                          [] {
                            if (!PrivateTempFolder().empty()) return 1;
                            const std::string name = TempName("qvt", ".tmp");
                            if (name != "qvt3.tmp") return 2;
                            struct stat st {};
                            // Made, empty and ours alone, so nothing else takes it.
                            if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                                st.st_size != 0 || (st.st_mode & 0777) != 0600)
                              return 3;
                            return 0;
                          }),
            0);
  FILE* f = std::fopen((dir + "/qvt1.tmp").c_str(), "r");
  char text[8] = {};
  ASSERT_NE(f, nullptr);
  std::fgets(text, sizeof text, f);
  std::fclose(f);
  EXPECT_STREQ(text, "keep") << "an existing file is neither truncated nor taken";

  // Two runs at once never share a name.
  pid_t a = fork();
  if (a == 0)
    _exit(RunWithoutTmp(dir, [] {
      for (int i = 0; i < 30; ++i)
        if (TempName("qvt", ".tmp").empty()) return 1;
      return 0;
    }));
  const int b = RunWithoutTmp(dir, [] {
    for (int i = 0; i < 30; ++i)
      if (TempName("qvt", ".tmp").empty()) return 1;
    return 0;
  });
  int status = 0;
  waitpid(a, &status, 0);
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int files = 0;
  for (int n = 1; n <= 200; ++n) {
    struct stat st {};
    if (lstat((dir + "/qvt" + std::to_string(n) + ".tmp").c_str(), &st) == 0) ++files;
  }
  EXPECT_EQ(files, 3 + 60) << "each of the 60 names made once, beside the 3 there before";
  std::system(("rm -rf '" + dir + "'").c_str());
}

namespace {

std::string ReadAll(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void WriteAll(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// The names in a folder, hidden ones included, sorted.
std::string Listing(const std::string& dir) {
  std::string names;
  FILE* ls = popen(("ls -A '" + dir + "'").c_str(), "r");
  char line[512];
  while (std::fgets(line, sizeof line, ls) != nullptr) names += line;
  pclose(ls);
  return names;
}

}  // namespace

// Several files put in place together: when one rename fails, the names already replaced
// get their old files back, a name that was new is removed again, and nothing is left
// beside them: a failed turntable that only deleted the frames it had put in place would
// lose the old files of those names.
TEST(OutputFile, CommitAllIsAllOrNone) {
  const std::string dir = MakeBase();
  const std::string a = dir + "/a", b = dir + "/b", fresh = dir + "/new", c = dir + "/c";
  for (const std::string& f : {a, b, c}) WriteAll(f, "old " + f);
  struct stat before {};
  ASSERT_EQ(stat(a.c_str(), &before), 0);
  {
    OutputFile files[4];
    std::vector<OutputFile*> all;
    const std::string names[4] = {a, b, fresh, c};
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(files[i].Open(names[i]), "");
      files[i].Write("new " + names[i]);
      ASSERT_EQ(files[i].Finish(), "");
      all.push_back(&files[i]);
    }
    // The last rename fails: its new file has gone.
    ASSERT_EQ(unlink(files[3].WorkFile().c_str()), 0);
    const std::string problem = OutputFile::CommitAll(all);
    EXPECT_EQ(problem.rfind(c + ": ", 0), 0u) << problem;
  }
  for (const std::string& f : {a, b, c}) EXPECT_EQ(ReadAll(f), "old " + f);
  struct stat after {};
  ASSERT_EQ(stat(a.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the very file is back, not a copy";
  EXPECT_EQ(Listing(dir), "a\nb\nc\n") << "the new name removed again, nothing left beside";

  // All renames work: every name has its new file and nothing is left beside them.
  {
    OutputFile files[3];
    std::vector<OutputFile*> all;
    const std::string names[3] = {a, fresh, c};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(files[i].Open(names[i]), "");
      files[i].Write("new " + names[i]);  // left unfinished: CommitAll finishes it
      all.push_back(&files[i]);
    }
    EXPECT_EQ(OutputFile::CommitAll(all), "");
  }
  for (const std::string& f : {a, fresh, c}) EXPECT_EQ(ReadAll(f), "new " + f);
  EXPECT_EQ(ReadAll(b), "old " + b);
  EXPECT_EQ(Listing(dir), "a\nb\nc\nnew\n");

  // A file that can be neither linked nor moved (immutable, as root) fails the lot before
  // any name is replaced.
  if (geteuid() == 0 && std::system(("chattr +i '" + c + "' 2>/dev/null").c_str()) == 0) {
    {
      OutputFile files[2];
      ASSERT_EQ(files[0].Open(a), "");
      ASSERT_EQ(files[1].Open(c), "");
      files[0].Write("newer");
      files[1].Write("newer");
      const std::string problem = OutputFile::CommitAll({&files[0], &files[1]});
      EXPECT_NE(problem.find(c + ": the old file cannot be kept aside"), std::string::npos)
          << problem;
    }
    std::system(("chattr -i '" + c + "'").c_str());
    EXPECT_EQ(ReadAll(a), "new " + a);
    EXPECT_EQ(ReadAll(c), "new " + c);
    EXPECT_EQ(Listing(dir), "a\nb\nc\nnew\n");
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Another user's file in a sticky folder (as /tmp is) can be linked but neither replaced
// nor unlinked by us: Open refuses it at once, and CommitAll refuses it (should it have
// appeared after Open) before it makes a second name that could never be removed again.
TEST(OutputFile, AnotherUsersFileInAStickyFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user, as root";
  const std::string dir = MakeBase();
  ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
  const std::string theirs = dir + "/theirs", mine = dir + "/mine", later = dir + "/later";
  WriteAll(theirs, "old");
  ASSERT_EQ(chmod(theirs.c_str(), 0666), 0) << "anyone may write it, and so link it";
  int opened[2], made[2];
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(made), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(1);
    OutputFile files[3];
    const std::string refusal = files[0].Open(theirs);
    if (refusal.rfind("it is another user's file", 0) != 0) std::_Exit(2);
    if (!files[1].Open(mine).empty() || !files[2].Open(later).empty()) std::_Exit(3);
    // "later" is made another user's file only now, between Open and CommitAll.
    char byte = 0;
    if (write(opened[1], &byte, 1) != 1 || read(made[0], &byte, 1) != 1) std::_Exit(4);
    files[1].Write("new");
    files[2].Write("new");
    const std::string problem = OutputFile::CommitAll({&files[1], &files[2]});
    std::_Exit(problem.rfind(later + ": it is another user's file", 0) == 0 ? 0 : 5);
  }
  char byte = 0;
  ASSERT_EQ(read(opened[0], &byte, 1), 1);
  WriteAll(later, "old");
  ASSERT_EQ(chmod(later.c_str(), 0666), 0);
  ASSERT_EQ(write(made[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {opened[0], opened[1], made[0], made[1]}) close(fd);
  EXPECT_EQ(ReadAll(theirs), "old");
  EXPECT_EQ(ReadAll(later), "old");
  EXPECT_EQ(Listing(dir), "later\ntheirs\n") << "no new file and no second name left";
  std::system(("rm -rf '" + dir + "'").c_str());
}
