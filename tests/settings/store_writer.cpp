// A child process for the store tests: writes to the store named by ORVANE_REGISTRY.
//
//   store_writer loop N START  saves surfaces W0..W(N-1) round and round, each with every
//                              field derived from one counter counted up from START, and
//                              prints "i counter" on standard output after each save has
//                              returned; runs until it is killed.
//   store_writer count TAG K   saves surfaces TAG0..TAG(K-1) and adds 1 to the shared
//                              counter value "Count" K times, each a read and a write in
//                              one transaction; exits 0.
//   store_writer hold NAME     saves NAME with counter 1, then opens and closes the store's
//                              file through a descriptor of its own (as a file dialog or a
//                              thumbnailer does), prints "1"; at each line on standard input
//                              saves NAME with the next counter and prints it; runs until
//                              it is killed.
//   store_writer read NAME     prints the counter stored under NAME (-1 when none) and exits.
//   store_writer lock          takes the store's write lock, prints "locked" and holds it
//                              until standard input ends; exits 0.
#include <fcntl.h>
#include <unistd.h>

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
  if (mode == "hold" && argc == 3) {
    std::string name = argv[2];
    PlotParameters p = WriterRecord(1);
    SaveSurface(name, p);
    const int fd = open(store::RegistryFilePath().c_str(), O_RDONLY | O_CLOEXEC);
    char header[16];
    if (fd < 0 || read(fd, header, sizeof header) != sizeof header) return 1;
    close(fd);
    std::printf("1\n");
    std::fflush(stdout);
    for (long counter = 2; std::getchar() != EOF; ++counter) {
      p = WriterRecord(counter);
      SaveSurface(name, p);
      std::printf("%ld\n", counter);
      std::fflush(stdout);
    }
    return 0;
  }
  if (mode == "read" && argc == 3) {
    PlotParameters p;
    std::printf("%s\n", ReadSurface(argv[2], p) == 0 ? p.PlotEquation.c_str() : "-1");
    return 0;
  }
  if (mode == "lock" && argc == 2) {
    store::RegTransaction t;
    if (!t.ok()) return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: store_writer loop N START | count TAG K | hold NAME | read NAME | lock\n");
  return 2;
}
