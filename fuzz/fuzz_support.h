#pragma once

// Small helpers shared by the harnesses: a private scratch folder (in memory when
// /dev/shm exists, so the store's fsync costs nothing), writing a file whole, and the
// picking of "interesting" doubles that the harnesses mix with raw bytes.

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

namespace fuzz {

// Made once per process and removed with all it holds when the process exits (libFuzzer
// ends a run with exit(); a crash leaves it for the finding to be replayed).
inline const std::string& ScratchDir() {
  struct Folder {
    std::string path;
    bool made = false;
    ~Folder() {
      std::error_code ignored;
      if (made) std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder dir = [] {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/orvane-fuzz-XXXXXX";
    const bool made = mkdtemp(pattern.data()) != nullptr;
    return Folder{made ? pattern : std::string("/tmp"), made};
  }();
  return dir.path;
}

inline bool WriteWhole(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// A double that is often one of the values where arithmetic and geometry break.
inline double PickDouble(FuzzedDataProvider& in) {
  static const double kSpecial[] = {0.0,
                                    -0.0,
                                    1.0,
                                    -1.0,
                                    0.5,
                                    10.0,
                                    -10.0,
                                    90.0,
                                    180.0,
                                    360.0,
                                    1e-300,
                                    4.9e-324,
                                    1e9,
                                    1e15,
                                    1e300,
                                    1e308,
                                    -1e308,
                                    std::numeric_limits<double>::max(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(),
                                    -std::numeric_limits<double>::quiet_NaN()};
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return kSpecial[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kSpecial) - 1)];
    case 1:
      return in.ConsumeFloatingPoint<double>();
    case 2:
      return in.ConsumeFloatingPointInRange<double>(-20.0, 20.0);
    default:
      return static_cast<double>(in.ConsumeIntegralInRange<int>(-100, 100));
  }
}

}  // namespace fuzz
