/*
 * Fills the settings store from a seed file when the settings key does not open.
 * SeedSettingsIfMissing tests the key, and FindSeedFile walks the list of SeedFolders and takes
 * the first match.
 */
#include "settings/first_run.h"

#include <sys/stat.h>

#include "store/reg_import.h"
#include "settings/registry.h"
#include "settings/surface_library.h"

#ifndef ORVANE_INSTALLED_DATA_DIR
#error "ORVANE_INSTALLED_DATA_DIR must name the installed data folder"
#endif
#ifndef ORVANE_DATA_DIR_FROM_BIN
#error "ORVANE_DATA_DIR_FROM_BIN must name the data folder relative to the programs' folder"
#endif

namespace {

constexpr const char* kSeedFile = "orvane.reg";

// stat follows symbolic links, so a link to a regular file counts, while a folder of that name
// does not.
bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string InstalledDataDir() { return ORVANE_INSTALLED_DATA_DIR; }

std::vector<std::string> SeedFolders(const std::string& programDir) {
  std::vector<std::string> folders;
  // An empty programDir would turn this into a path from the root, so it is left out.
  if (!programDir.empty()) folders.push_back(programDir + "/" + ORVANE_DATA_DIR_FROM_BIN);
  folders.push_back(InstalledDataDir());
  if (!programDir.empty()) folders.push_back(programDir);
  return folders;
}

std::string FindSeedFile(const std::string& programDir) {
  for (const std::string& dir : SeedFolders(programDir)) {
    std::string file = dir + "/" + kSeedFile;
    if (IsFile(file)) return file;
  }
  return "";
}

bool SeedSettingsIfMissing(const std::string& programDir) {
  RegKey key;
  if (OpenRegKey(kSettingsKey, 0, key) == 0) {
    CloseRegKey(key);
    return false;
  }
  // False covers a missing seed file and a failed import as well as a key that was already there.
  const std::string file = FindSeedFile(programDir);
  return !file.empty() && store::ImportRegFile(file, kSettingsKey).ok;
}
