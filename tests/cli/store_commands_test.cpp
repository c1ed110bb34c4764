#include "cli/store_commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "store/store_fixture.h"

namespace {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

template <typename F>
Outcome Capture(F f) {
  std::ostringstream out;
  std::ostringstream err;
  int code = f(out, err);
  return {code, out.str(), err.str()};
}

const char* kFile =
    "REGEDIT4\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n"
    "\"CurrentSurface\"=\"Ball\"\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\Ball]\n"
    "\"PlotEquation\"=\"x^2+y^2+z^2-C1\"\n"
    "\"C1\"=\"25\"\n"
    "\"XMin\"=\"  -6.50000\"\n"
    "\"LineColor\"=dword:000000ff\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n";

}  // namespace

TEST(StoreCommands, ImportListShowExport) {
  TempStore store;
  const std::string reg = store.dir() + "/in.reg";
  const std::string exported = store.dir() + "/out.reg";
  WriteFileBytes(reg, kFile);
  Outcome imp =
      Capture([&](std::ostream& o, std::ostream& e) { return ImportRegCommand(reg, o, e); });
  EXPECT_EQ(imp.code, 0) << imp.err;
  EXPECT_NE(imp.out.find("Imported " + reg), std::string::npos) << imp.out;
  EXPECT_NE(imp.err.find("skipped [HKEY_CURRENT_USER\\Software\\Other]"), std::string::npos)
      << imp.err;

  // The seed library next to the test program arrives first (the store had no settings
  // key), so Ball is one surface among the others.
  Outcome list =
      Capture([&](std::ostream& o, std::ostream& e) { return ListSurfacesCommand(o, e); });
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("Ball\n"), std::string::npos) << list.out;

  Outcome show =
      Capture([&](std::ostream& o, std::ostream& e) { return ShowSurfaceCommand("ball", o, e); });
  EXPECT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(show.out.rfind("PlotEquation = x^2+y^2+z^2-C1\nC1 = 25\nC2 = ", 0), 0u) << show.out;
  for (const char* line :
       {"\nXMin = -6.5\n", "\nLineColor = 0x000000FF\n", "\nnZPlanes = ", "\nInvertClip = "}) {
    EXPECT_NE(show.out.find(line), std::string::npos) << line;
  }
  int lines = 0;
  for (char c : show.out) lines += c == '\n';
  EXPECT_EQ(lines, 32);

  Outcome exp =
      Capture([&](std::ostream& o, std::ostream& e) { return ExportRegCommand(exported, o, e); });
  EXPECT_EQ(exp.code, 0) << exp.err;
  EXPECT_NE(ReadFileBytes(exported).find("\"CurrentSurface\"=\"Ball\""), std::string::npos);
  std::remove(reg.c_str());
  std::remove(exported.c_str());
}

TEST(StoreCommands, FailuresExitTwoWithAMessage) {
  TempStore store;
  Outcome missing =
      Capture([&](std::ostream& o, std::ostream& e) { return ShowSurfaceCommand("Nobody", o, e); });
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "No surface named \"Nobody\" is stored (--list-surfaces lists them)\n");
  Outcome bad = Capture([&](std::ostream& o, std::ostream& e) {
    return ImportRegCommand(store.dir() + "/none.reg", o, e);
  });
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("cannot read"), std::string::npos);

  TempStore broken;
  WriteFileBytes(broken.path(), "not a store");
  Outcome list =
      Capture([&](std::ostream& o, std::ostream& e) { return ListSurfacesCommand(o, e); });
  EXPECT_EQ(list.code, 2);
  EXPECT_NE(list.err.find("is not an Orvane settings store"), std::string::npos) << list.err;
  EXPECT_EQ(ReadFileBytes(broken.path()), "not a store");
}
