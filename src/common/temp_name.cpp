#include "common/temp_name.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gMutex;
std::string gFolder;         // the private folder once made
bool gFolderTried = false;   // a failed attempt is not repeated
unsigned long gCounter = 0;  // last number handed out

void RemoveFolderIfEmpty() {
  std::lock_guard<std::mutex> lock(gMutex);
  // rmdir refuses a folder that still holds files, which is what we want: a file
  // that a caller left behind stays reachable.
  if (!gFolder.empty()) rmdir(gFolder.c_str());
}

bool IsUsableBase(const std::string& dir) {
  struct stat st {};
  return !dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(dir.c_str(), W_OK | X_OK) == 0;
}

// Makes the folder under base; returns its path or "" on failure.
std::string MakeFolderUnder(std::string base) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/orvane-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp creates the directory exclusively with mode 0700 and never reuses an
  // existing entry (a link planted under the same name makes it fail, not follow).
  if (mkdtemp(buffer.data()) == nullptr) return {};
  std::string folder(buffer.data());
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0) {
    rmdir(folder.c_str());
    return {};
  }
  return folder;
}

std::string FolderLocked() {
  if (!gFolderTried) {
    gFolderTried = true;
    const char* env = std::getenv("TMPDIR");
    std::string base = env != nullptr ? env : "";
    if (!IsUsableBase(base)) base = "/tmp";
    gFolder = MakeFolderUnder(base);
    if (!gFolder.empty()) std::atexit(RemoveFolderIfEmpty);
  }
  return gFolder;
}

}  // namespace

std::string PrivateTempFolder() {
  std::lock_guard<std::mutex> lock(gMutex);
  return FolderLocked();
}

std::string TempName(const std::string& prefix, const std::string& suffix) {
  std::lock_guard<std::mutex> lock(gMutex);
  const std::string folder = FolderLocked();
  if (folder.empty()) return prefix + suffix;
  for (;;) {
    std::string name = folder + "/" + prefix + std::to_string(++gCounter) + suffix;
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0) return name;
  }
}
