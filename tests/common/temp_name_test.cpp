#include "common/temp_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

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
