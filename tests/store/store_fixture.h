#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "store/reg_store.h"

// A settings store of its own for one test: a fresh private folder under TMPDIR, and the
// store pointed at registry.sqlite inside it. The store opens it on first use.
class TempStore {
 public:
  TempStore() {
    // A TMPDIR that names no folder we may write to falls back to /tmp, as the
    // programs' own temporary names do.
    const char* tmp = getenv("TMPDIR");
    for (std::string base : {std::string(tmp != nullptr ? tmp : ""), std::string("/tmp")}) {
      if (base.empty()) continue;
      std::string pattern = base + "/orvane-store-XXXXXX";
      if (mkdtemp(pattern.data()) != nullptr) {
        dir_ = pattern;
        break;
      }
    }
    if (dir_.empty()) {
      std::perror("orvane tests: no temporary folder under TMPDIR or /tmp");
      std::abort();
    }
    path_ = dir_ + "/registry.sqlite";
    store::SetRegistryFile(path_);
  }
  ~TempStore() {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      std::remove((path_ + suffix).c_str());
    rmdir(dir_.c_str());
  }
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
