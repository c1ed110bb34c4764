// A child process for the store tests: writes to the store named by ORVANE_REGISTRY.
//
//   store_writer loop N START  saves surfaces W0..W(N-1) round and round, each with every
//                              field derived from one counter counted up from START, and
//                              prints "i counter" on standard output after each save has
//                              returned; runs until it is killed.
//   store_writer count TAG K   saves surfaces TAG0..TAG(K-1) and adds 1 to the shared
//                              counter value "Count" K times, each a read and a write in
//                              one transaction; exits 0.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/reg_store.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "settings/test_records.h"

int main(int argc, char** argv) {
  UseSettingsFile(SettingsFileFromEnvironment());
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "loop" && argc == 4) {
    int n = std::atoi(argv[2]);
    for (long counter = std::atol(argv[3]);; ++counter) {
      int i = static_cast<int>(counter % n);
      std::string name = "W";
      name += std::to_string(i);
      PlotParameters p = WriterRecord(counter);
      SaveSurface(name, p);
      std::printf("%d %ld\n", i, counter);
      std::fflush(stdout);
    }
  }
  if (mode == "count" && argc == 4) {
    std::string tag = argv[2];
    int k = std::atoi(argv[3]);
    for (int i = 0; i < k; ++i) {
      std::string name = tag + std::to_string(i);
      PlotParameters p = WriterRecord(i);
      SaveSurface(name, p);
      store::RegTransaction t;
      RegKey key;
      if (OpenRegKey(kSettingsKey, 1, key) != 0) return 1;
      std::uint32_t count = 0;
      GetRegDword(key, "Count", count);
      if (SetRegDword(key, "Count", count + 1) != 0 || !t.Commit()) return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: store_writer loop N START | count TAG K\n");
  return 2;
}
