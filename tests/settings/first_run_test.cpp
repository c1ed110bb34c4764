#include "settings/first_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "expression/equation.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "store/store_fixture.h"

#ifndef ORVANE_SEED_LIBRARY
#error "ORVANE_SEED_LIBRARY must name data/orvane.reg"
#endif

namespace {

const char* kSeed =
    "REGEDIT4\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n"
    "\"CurrentSurface\"=\"Seeded\"\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\Seeded]\n"
    "\"PlotEquation\"=\"x+y+z\"\n";

std::string SeedNaming(const std::string& current) {
  return "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n\"CurrentSurface\"=\"" +
         current + "\"\n";
}

// An installation under a prefix of its own, as `cmake --install --prefix` or a package
// lays it out: prefix/bin for the programs and prefix/share/orvane for the seed library.
class InstalledTree {
 public:
  explicit InstalledTree(const std::string& root) : prefix_(root + "/prefix") {
    for (const std::string& d : {prefix_, bin(), prefix_ + "/share", data()})
      mkdir(d.c_str(), 0700);
  }
  ~InstalledTree() {
    for (const std::string& f : {data() + "/orvane.reg", bin() + "/orvane.reg"})
      std::remove(f.c_str());
    for (const std::string& d : {data(), prefix_ + "/share", bin(), prefix_}) rmdir(d.c_str());
  }
  InstalledTree(const InstalledTree&) = delete;
  InstalledTree& operator=(const InstalledTree&) = delete;

  std::string bin() const { return prefix_ + "/bin"; }
  std::string data() const { return prefix_ + "/share/orvane"; }

 private:
  std::string prefix_;
};

}  // namespace

// A program installed under another prefix than the one the build was configured for
// finds the seed library it was installed with, before the copy in its own folder.
TEST(FirstRun, FindsTheSeedBesideTheInstalledProgram) {
  struct Case {
    bool inData, inBin;
    const char* current;  // the surface the imported seed makes current
  };
  const Case kCases[] = {
      {true, false, "FromShare"},
      {true, true, "FromShare"},
      {false, true, "FromBin"},
  };
  for (const Case& c : kCases) {
    TempStore store;
    InstalledTree tree(store.dir());
    if (c.inData) WriteFileBytes(tree.data() + "/orvane.reg", SeedNaming("FromShare"));
    if (c.inBin) WriteFileBytes(tree.bin() + "/orvane.reg", SeedNaming("FromBin"));
    SeedSettingsIfMissing(tree.bin());
    EXPECT_EQ(GetCurrentSurface(), c.current) << c.inData << c.inBin;
  }
}

TEST(FirstRun, SeedsOnlyWhileTheSettingsKeyIsMissing) {
  TempStore store;
  WriteFileBytes(store.dir() + "/orvane.reg", kSeed);
  SeedSettingsIfMissing(store.dir());
  EXPECT_EQ(GetCurrentSurface(), "Seeded");
  // With the key present the seed file is not read again.
  std::string name = "Seeded";
  SetCurrentSurface(name, "Mine");
  SeedSettingsIfMissing(store.dir());
  EXPECT_EQ(GetCurrentSurface(), "Mine");
  std::remove((store.dir() + "/orvane.reg").c_str());
}

TEST(FirstRun, MissingOrBrokenSeedLeavesTheKeyAbsent) {
  for (const char* contents : {static_cast<const char*>(nullptr),
                               "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\n"}) {
    TempStore store;
    if (contents != nullptr) WriteFileBytes(store.dir() + "/orvane.reg", contents);
    SeedSettingsIfMissing(store.dir());
    RegKey key;
    EXPECT_EQ(OpenRegKey(kSettingsKey, 0, key), 1);
    std::remove((store.dir() + "/orvane.reg").c_str());
  }
}

TEST(FirstRun, NeverWritesAFileThatIsNotAStore) {
  TempStore store;
  WriteFileBytes(store.path(), "precious");
  WriteFileBytes(store.dir() + "/orvane.reg", kSeed);
  SeedSettingsIfMissing(store.dir());
  EXPECT_EQ(ReadFileBytes(store.path()), "precious");
  EXPECT_NE(StoreProblem(), "");
  std::remove((store.dir() + "/orvane.reg").c_str());
}

// The seed library that ships with the program: current surface Torus, at least 15
// surfaces, each with all 32 values, an equation that compiles and sensible options.
TEST(SeedLibrary, EverySurfaceIsCompleteAndCompiles) {
  TempStore store;
  std::string dir = ORVANE_SEED_LIBRARY;
  dir = dir.substr(0, dir.rfind('/'));
  SeedSettingsIfMissing(dir);
  EXPECT_EQ(GetCurrentSurface(), "Torus");
  std::vector<std::string> names;
  ASSERT_EQ(ListSurfaces(names), 0);
  EXPECT_GE(names.size(), 15u);
  EXPECT_NE(FindSurface(names, "Torus"), -1);
  for (const std::string& name : names) {
    RegKey key;
    ASSERT_EQ(OpenRegKey(std::string(kSurfacesKey) + "\\" + name, 0, key), 0);
    for (const PlotField& f : kPlotFields) {
      char buffer[200];
      std::uint32_t word = 0;
      double real = 0;
      int read = f.kind == FieldKind::Text   ? GetRegString(key, f.name, buffer, sizeof buffer)
                 : f.kind == FieldKind::Real ? GetRegDouble(key, f.name, real)
                                             : GetRegDword(key, f.name, word);
      EXPECT_EQ(read, 0) << name << " " << f.name;
    }
    PlotParameters p;
    ASSERT_EQ(ReadSurface(name, p), 0);
    CEquation eq;
    EXPECT_EQ(p.Compile(eq), 0) << name << ": " << eq.StatusText;
    EXPECT_GE(p.nZPlanes, 2u) << name;
    EXPECT_LE(p.nZPlanes, 1000u) << name;
    EXPECT_GE(p.PlotScale, 0.01) << name;
    EXPECT_LE(p.PlotScale, 1.0) << name;
    EXPECT_TRUE(p.XMin < p.XMax && p.YMin < p.YMax && p.ZMin < p.ZMax) << name;
    EXPECT_NE(p.ClipMode, 1u) << name;  // no control of the dialog selects it
  }
}
