/*
 * Checks how a new store gets its first settings from a seed file in registry text form, and how
 * single surfaces are brought back from that file later. The seeding tests open a TempStore, write
 * a seed file or point at the shipped one, call SeedSettingsIfMissing and read the result back
 * through the surface library or the raw keys. Whether the settings key exists decides if seeding
 * does anything, so a test that wants the seed must import it before saving values of its own. The
 * last tests cover parsing without a store and the constant ranges kept with a surface.
 */
#include "settings/first_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "expression/equation.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/seed_library.h"
#include "settings/constant_limits.h"
#include "store/reg_store.h"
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

// Names a current surface without defining it, which is enough to tell which of two files was
// imported.
std::string SeedNaming(const std::string& current) {
  return "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n\"CurrentSurface\"=\"" +
         current + "\"\n";
}

// An installation under a prefix of its own, as `cmake --install --prefix` or a package
// lays it out: prefix/bin for the programs and prefix/share/orvane for the seed library.
class InstalledTree {
 public:
  // Parents come before their children in the list because mkdir makes one level at a time; root
  // must exist already. bin() and data() read prefix_, which the initializer has set by then.
  explicit InstalledTree(const std::string& root) : prefix_(root + "/prefix") {
    for (const std::string& d : {prefix_, bin(), prefix_ + "/share", data()})
      mkdir(d.c_str(), 0700);
  }
  // Runs the other way round: files first, then the innermost folders, since rmdir takes only
  // empty ones. A file that a case did not write is simply not there to remove.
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
  // Each place works alone; the middle row, with both files present, settles that the share folder
  // wins.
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
  // A value the seed does not hold: a second import would put "Seeded" back.
  SetCurrentSurface(name, "Mine");
  SeedSettingsIfMissing(store.dir());
  EXPECT_EQ(GetCurrentSurface(), "Mine");
  std::remove((store.dir() + "/orvane.reg").c_str());
}

TEST(FirstRun, MissingOrBrokenSeedLeavesTheKeyAbsent) {
  // Null stands for no seed file written; the other text lacks the closing bracket of its key. The
  // cast gives both entries one type, which the braced list needs.
  for (const char* contents : {static_cast<const char*>(nullptr),
                               "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\n"}) {
    TempStore store;
    if (contents != nullptr) WriteFileBytes(store.dir() + "/orvane.reg", contents);
    SeedSettingsIfMissing(store.dir());
    RegKey key;
    // 1 is the answer for a key that is not there. Leaving it absent matters, since a key made by
    // a failed import would keep later starts from seeding.
    EXPECT_EQ(OpenRegKey(kSettingsKey, 0, key), 1);
    std::remove((store.dir() + "/orvane.reg").c_str());
  }
}

TEST(FirstRun, NeverWritesAFileThatIsNotAStore) {
  TempStore store;
  // Puts foreign bytes where the store belongs. Even with a valid seed at hand they must stay as
  // they are, and StoreProblem has to report a reason.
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
      // Picks the reader by the field's kind and asks the key itself, so a value absent from the
      // seed fails with its surface and field named.
      int read = f.kind == FieldKind::Text   ? GetRegString(key, f.name, buffer, sizeof buffer)
                 : f.kind == FieldKind::Real ? GetRegDouble(key, f.name, real)
                                             : GetRegDword(key, f.name, word);
      EXPECT_EQ(read, 0) << name << " " << f.name;
    }
    PlotParameters p;
    ASSERT_EQ(ReadSurface(name, p), 0);
    CEquation eq;
    EXPECT_EQ(p.Compile(eq), 0) << name << ": " << eq.StatusText;
    EXPECT_EQ(eq.WarningCount, 0) << name << ": " << eq.Warnings[0];
    EXPECT_GE(p.nZPlanes, 2u) << name;
    EXPECT_LE(p.nZPlanes, 1000u) << name;
    EXPECT_GE(p.PlotScale, 0.01) << name;
    EXPECT_LE(p.PlotScale, 1.0) << name;
    EXPECT_TRUE(p.XMin < p.XMax && p.YMin < p.YMax && p.ZMin < p.ZMax) << name;
    EXPECT_NE(p.ClipMode, 1u) << name;  // no control of the dialog selects it
  }
}

namespace {

std::string SeedDir() {
  std::string dir = ORVANE_SEED_LIBRARY;
  return dir.substr(0, dir.rfind('/'));
}

}  // namespace

TEST(FirstRun, TellsWhetherItSeededAndWhereTheSeedIs) {
  TempStore store;
  EXPECT_EQ(FindSeedFile(SeedDir()), ORVANE_SEED_LIBRARY);
  EXPECT_EQ(FindSeedFile(store.dir()), FindSeedFile(""));  // none there: the installed one, if any
  EXPECT_TRUE(SeedSettingsIfMissing(SeedDir()));
  // The first call made the settings key, so this one finds it and reports that it did not seed.
  EXPECT_FALSE(SeedSettingsIfMissing(SeedDir()));
}

// Restore Built-in: the shipped values come back for that surface alone, whatever the
// user changed, added or deleted; the current surface stays.
TEST(SeedLibrary, RestoresOneSurfaceAsShipped) {
  TempStore store;
  SeedLibrary shipped;
  ASSERT_EQ(shipped.Load(ORVANE_SEED_LIBRARY), "");
  const std::vector<std::string> names = shipped.Names();
  ASSERT_GE(names.size(), 15u);
  // Found in lower case, though the steps below call it "Gyroid": names match without regard to
  // case.
  EXPECT_TRUE(shipped.Has("gyroid"));
  EXPECT_FALSE(shipped.Has("Gadget"));
  ASSERT_TRUE(SeedSettingsIfMissing(SeedDir()));
  PlotParameters asShipped, torusBefore;
  ASSERT_EQ(ReadSurface("Gyroid", asShipped), 0);
  ASSERT_EQ(ReadSurface("Torus", torusBefore), 0);

  // Changes the surface in three ways: edited fields, a constant range, and a value that is no
  // field. Restore has to undo each, so writing the shipped values over the old ones would not be
  // enough.
  PlotParameters edited = asShipped;
  edited.PlotEquation = "x";
  edited.C1 = "42";
  std::string name = "Gyroid";
  SaveSurface(name, edited);  // also makes Gyroid current
  ASSERT_EQ(WriteConstantLimits("Gyroid", 0, -3, 3), 0);
  RegKey key;
  ASSERT_EQ(OpenRegKey(std::string(kSurfacesKey) + "\\Gyroid", 0, key), 0);
  SetRegString(key, "Extra", "x");
  CloseRegKey(key);
  // Torus is edited as a control and must keep its 7. Saving it makes it current, so Gyroid is
  // made current again afterwards.
  PlotParameters torusEdited = torusBefore;
  torusEdited.C1 = "7";
  name = "Torus";
  SaveSurface(name, torusEdited);
  SetCurrentSurface(name, "Gyroid");

  EXPECT_EQ(shipped.Restore("GYROID"), "");
  PlotParameters restored;
  ASSERT_EQ(ReadSurface("Gyroid", restored), 0);
  EXPECT_EQ(restored, asShipped);
  ConstantLimits limits;
  ASSERT_EQ(ReadConstantLimits("Gyroid", limits), 0);
  EXPECT_FALSE(limits.Stored[0]);
  ASSERT_EQ(OpenRegKey(std::string(kSurfacesKey) + "\\Gyroid", 0, key), 0);
  char buffer[16];
  EXPECT_NE(GetRegString(key, "Extra", buffer, sizeof buffer), 0);
  CloseRegKey(key);
  PlotParameters torusAfter;
  ReadSurface("Torus", torusAfter);
  EXPECT_EQ(torusAfter, torusEdited);
  EXPECT_EQ(GetCurrentSurface(), "Gyroid");

  // A deleted built-in surface comes back too; an own surface is no built-in one.
  DeleteSurface("Gyroid");
  EXPECT_FALSE(SurfaceExists("Gyroid"));
  EXPECT_EQ(shipped.Restore("Gyroid"), "");
  EXPECT_TRUE(SurfaceExists("Gyroid"));
  EXPECT_EQ(shipped.Restore("Gadget"), "Gadget is not a built-in surface");

  // Failures come back as text: an empty path and a path with no file give different messages, and
  // the library stays empty.
  SeedLibrary none;
  EXPECT_EQ(none.Load(""), "no seed library was found");
  EXPECT_NE(none.Load(store.dir() + "/missing.reg").find("No such file"), std::string::npos);
  EXPECT_TRUE(none.Names().empty());
}

TEST(SeedLibrary, ReadsWhatTheFileWouldLeaveWithoutWriting) {
  TempStore store;
  // Applied in order, the lines leave one key with one value: A gets PlotEquation and C1, B is
  // made and then deleted by the leading minus, and "a" is A again, where "C1"=- drops C1. The
  // last key lies outside kSettingsKey and is left out.
  const char* text =
      "REGEDIT4\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\A]\n"
      "\"PlotEquation\"=\"x\"\n"
      "\"C1\"=\"2\"\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\B]\n"
      "\"PlotEquation\"=\"y\"\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\B]\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\a]\n"
      "\"C1\"=-\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\n"
      "\"X\"=\"1\"\n";
  const store::RegFileContents contents = store::ReadRegText(text, kSettingsKey);
  ASSERT_TRUE(contents.ok) << contents.message;
  ASSERT_EQ(contents.keys.size(), 1u);
  ASSERT_EQ(contents.keys[0].values.size(), 1u);
  EXPECT_EQ(contents.keys[0].values[0].name, "PlotEquation");
  RegKey key;
  EXPECT_NE(OpenRegKey(kSettingsKey, 0, key), 0);  // nothing was written
  EXPECT_EQ(store::ReadRegText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\x\n", kSettingsKey).message,
            "line 2: expected ']' at the end of the key name");
}

TEST(ConstantLimits, KeptWithTheSurfaceUnderNamesOfTheirOwn) {
  TempStore store;
  PlotParameters p;
  std::string name = "Torus";
  SaveSurface(name, p);
  // Indexes start at 0, so 2 is C3 and 7 is C8, the last one. The lower-case name reaches the same
  // surface, and the two ends must differ: 2 and 2 are refused.
  EXPECT_EQ(WriteConstantLimits("torus", 2, -1.5, 8), 0);
  EXPECT_EQ(WriteConstantLimits("Torus", 3, 2, 2), 1);    // no range
  EXPECT_EQ(WriteConstantLimits("Torus", 8, 0, 1), 1);    // no such constant
  EXPECT_EQ(WriteConstantLimits("Nowhere", 0, 0, 1), 1);  // never creates a surface
  EXPECT_FALSE(SurfaceExists("Nowhere"));
  ConstantLimits limits;
  ASSERT_EQ(ReadConstantLimits("Torus", limits), 0);
  EXPECT_TRUE(limits.Stored[2]);
  EXPECT_EQ(limits.Min[2], -1.5);
  EXPECT_EQ(limits.Max[2], 8);
  EXPECT_FALSE(limits.Stored[0]);
  EXPECT_EQ(ConstantMinName(2), "C3Min");
  EXPECT_EQ(ConstantMaxName(7), "C8Max");
  // The record is untouched, and a save of the record keeps the ranges.
  PlotParameters read;
  ReadSurface("Torus", read);
  EXPECT_EQ(read, p);
  SaveSurface(name, p);
  ConstantLimits again;
  ReadConstantLimits("Torus", again);
  EXPECT_EQ(again, limits);
  // A range stored the wrong way round, or half, is no range.
  RegKey key;
  ASSERT_EQ(OpenRegKey(std::string(kSurfacesKey) + "\\Torus", 0, key), 0);
  // C3Max is still 8 from above, so a minimum of 9 turns the range round; C5 gets a minimum and no
  // maximum. Both must read as not stored.
  SetRegDouble(key, "C3Min", 9);
  SetRegDouble(key, "C5Min", 1);
  CloseRegKey(key);
  ReadConstantLimits("Torus", again);
  EXPECT_FALSE(again.Stored[2]);
  EXPECT_FALSE(again.Stored[4]);
  EXPECT_EQ(ReadConstantLimits("Nowhere", again), 1);
}
