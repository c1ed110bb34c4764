/*
 * Checks how plot records are saved, loaded, listed, switched and deleted by surface name in a
 * settings store, and how the stored current name follows. Tests that use the store declare a
 * TempStore first and so start from an empty one. Records go in through SaveSurface, which also
 * makes the surface current, and come back through LoadSurface, which takes the current name from
 * the store, or ReadSurface, which is given a name. Values that a save would not write are planted
 * through the registry calls. A load leaves fields it cannot read as they were, so many tests fill
 * the record beforehand to see which ones changed.
 */
#include "settings/surface_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/picture_style.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/test_records.h"
#include "store/store_fixture.h"

namespace {

// ASSERT macros need a function returning void, so a failed open is only recorded here and the
// test goes on with the key as it is.
RegKey SurfaceKey(const std::string& name) {
  RegKey key;
  EXPECT_EQ(OpenRegKey(std::string(kSurfacesKey) + "\\" + name, 1, key), 0);
  return key;
}

// SaveSurface takes the name by reference and may change it, an empty one becoming Torus, so it is
// given a copy. The last surface stored is the current one afterwards, which the delete tests rely
// on.
void Store(const std::string& name, PlotParameters p) {
  std::string surface = name;
  SaveSurface(surface, p);
}

// Expects the surfaces key to exist: ListSurfaces returns 1 without it, which would be recorded as
// a failure here.
std::vector<std::string> List() {
  std::vector<std::string> names;
  EXPECT_EQ(ListSurfaces(names), 0);
  return names;
}

}  // namespace

TEST(SurfaceLibrary, EmptyStoreOpensOnTorusWithDefaults) {
  TempStore store;
  // This name is there to be overwritten: LoadSurface takes the name from the store, not from its
  // caller.
  std::string name = "something";
  PlotParameters p;
  EXPECT_EQ(GetCurrentSurface(), "Torus");
  ASSERT_EQ(LoadSurface(name, p), 0);
  EXPECT_EQ(name, "Torus");
  EXPECT_EQ(p, PlotParameters());
  EXPECT_EQ(p.PlotEquation, "2*sin(x*y/4)");
  EXPECT_EQ(List(), std::vector<std::string>{"Torus"});
  RegKey torus = SurfaceKey("Torus");
  char buffer[200];
  EXPECT_EQ(EnumRegValue(torus, 0, buffer, sizeof buffer), 1);  // an empty key
}

TEST(SurfaceLibrary, EveryFieldRoundTrips) {
  TempStore store;
  PlotParameters saved = DistinctRecord(3);
  saved.PlotEquation = std::string(250, 'x');  // longer than the 200-byte buffers
  std::string name = "Round";
  SaveSurface(name, saved);
  EXPECT_EQ(GetCurrentSurface(), "Round");
  PlotParameters loaded;
  std::string current;
  ASSERT_EQ(LoadSurface(current, loaded), 0);
  EXPECT_EQ(current, "Round");
  EXPECT_EQ(loaded, saved);
  // All 32 values are stored, in the types of the layout.
  RegKey key = SurfaceKey("Round");
  // Enumeration goes by index and returns nonzero past the last value, so count ends as the number
  // of values in the key.
  char buffer[200];
  int count = 0;
  while (EnumRegValue(key, static_cast<std::uint32_t>(count), buffer, sizeof buffer) == 0) ++count;
  EXPECT_EQ(count, 32);
  std::string text;
  ASSERT_EQ(GetRegText(key, "XMin", text), 0);
  // Reals are stored as text, ten characters wide with five decimals: two blanks and the eight
  // characters of -3.25001. The comparison of whole records above therefore needs test values that
  // five decimals hold exactly.
  EXPECT_EQ(text, "  -3.25001");
  std::uint32_t word = 0;
  ASSERT_EQ(GetRegDword(key, "nZPlanes", word), 0);
  EXPECT_EQ(word, 73u);
}

TEST(SurfaceLibrary, LoadReplacesOnlyWhatItCanRead) {
  struct Case {
    const char* value;
    std::string text;  // stored as REG_SZ; empty with dword set: stored as REG_DWORD
    bool asDword;
    std::uint32_t dword;
    const char* field;
    std::string expected;  // the field afterwards, as text
  };
  // Fields start from DistinctRecord(3), where XMin is -3.25001 and nZPlanes is 73, so those
  // results mean the stored value was not taken. "12abc" gives its leading number, 12. The text of
  // 99 blanks and a digit is not read, though it ends in a number. ClipMode 7 was read and then
  // reset to 0, while nZPlanes 5000 is kept, as a load does not check its limits.
  const Case cases[] = {
      {"PlotScale", "   0.12346", false, 0, "PlotScale", "0.12346"},
      {"XMin", " -10.00000", false, 0, "XMin", "-10"},
      {"XMin", "12abc", false, 0, "XMin", "12"},
      {"XMin", "abc", false, 0, "XMin", "-3.25001"},
      {"XMin", "", false, 0, "XMin", "-3.25001"},
      {"XMin", "   ", false, 0, "XMin", "-3.25001"},
      {"XMin", std::string(99, ' ') + "1", false, 0, "XMin", "-3.25001"},
      {"ClipMode", "", true, 7, "ClipMode", "0"},
      {"ClipMode", "", true, 1, "ClipMode", "1"},
      {"ClipMode", "", true, 0xFFFFFFFF, "ClipMode", "0"},
      {"PlotMode", "", true, 5, "PlotMode", "0"},
      {"nZPlanes", "", true, 5000, "nZPlanes", "5000"},
      {"nZPlanes", "12345678", false, 0, "nZPlanes", "73"},  // 9 bytes: not a 32-bit value
      {"RemoveHidden", "", true, 2, "RemoveHidden", "2"},
      {"C1", std::string(250, 'c'), false, 0, "C1", std::string(250, 'c')},
  };
  for (const Case& c : cases) {
    TempStore store;
    std::string name = "S";
    // LoadSurface reads whichever surface is current, so S must be made current before the load
    // below.
    SetCurrentSurface(name, "S");
    RegKey key = SurfaceKey("S");
    if (c.asDword)
      SetRegDword(key, c.value, c.dword);
    else
      SetRegString(key, c.value, c.text);
    PlotParameters p = DistinctRecord(3);
    // No PlotMode is stored in most cases; starting from 9 shows that the load resets the field
    // itself and not just a value it has read.
    p.PlotMode = 9;
    ASSERT_EQ(LoadSurface(name, p), 0);
    std::string got;
    for (const PlotField& f : kPlotFields) {
      if (std::string(f.name) != c.field) continue;
      // Only the member pointer of the row's kind is set, so kind has to be tested before one is
      // used; going through a null member pointer is undefined.
      if (f.kind == FieldKind::Text) got = p.*f.text;
      if (f.kind == FieldKind::Dword) got = std::to_string(p.*f.dword);
      if (f.kind == FieldKind::Real) {
        char buf[64];
        // Prints -3.25001 as the table has it, where std::to_string would give -3.250010.
        std::snprintf(buf, sizeof buf, "%.15g", p.*f.real);
        got = buf;
      }
    }
    EXPECT_EQ(got, c.expected) << c.value << "=\"" << c.text << "\"";
    EXPECT_EQ(p.PlotMode, 0u);
  }
}

TEST(SurfaceLibrary, MissingSurfaceKeyIsCreatedEmptyAndFieldsStay) {
  TempStore store;
  std::string name;
  ASSERT_TRUE(SetCurrentSurface(name, "Ghost").Ok());
  EXPECT_EQ(name, "Ghost");
  PlotParameters p = DistinctRecord(5);
  ASSERT_EQ(LoadSurface(name, p), 0);
  // A load sets PlotMode to 0 and resets a ClipMode out of range even when the key is empty, so
  // this holds only while DistinctRecord gives values that survive both.
  EXPECT_EQ(p, DistinctRecord(5));
  EXPECT_EQ(List(), std::vector<std::string>{"Ghost"});
  // ReadSurface, for the tools, creates nothing.
  EXPECT_EQ(ReadSurface("Nobody", p), 1);
  EXPECT_FALSE(SurfaceExists("Nobody"));
  // Names are matched without regard to case: the surface was made as Ghost.
  EXPECT_TRUE(SurfaceExists("GHOST"));
}

TEST(SurfaceLibrary, CurrentSurfaceNameRules) {
  TempStore store;
  struct Step {
    const char* before;
    const char* set;
    const char* after;
    const char* current;
  };
  const Step steps[] = {
      {"", "", "Torus", "Torus"},          // empty everywhere: Torus
      {"Sphere", "", "Sphere", "Sphere"},  // empty name: the present one is written
      {"Sphere", "Twist", "Twist", "Twist"},
  };
  // The steps share one store. At the second the stored name is Torus, yet Sphere is written: with
  // an empty new name the caller's name counts before the stored one.
  for (const Step& s : steps) {
    std::string name = s.before;
    ASSERT_TRUE(SetCurrentSurface(name, s.set).Ok());
    EXPECT_EQ(name, s.after);
    EXPECT_EQ(GetCurrentSurface(), s.current);
  }
  RegKey settings;
  ASSERT_EQ(OpenRegKey(kSettingsKey, 0, settings), 0);
  for (const std::string& stored : {std::string(), std::string(200, 'n')}) {
    SetRegString(settings, kCurrentSurfaceValue, stored);  // empty, or too long to read
    EXPECT_EQ(GetCurrentSurface(), "Torus");
  }
  // The longest name that can be read: 199 characters and the terminating null make 200 bytes.
  SetRegString(settings, kCurrentSurfaceValue, std::string(199, 'n'));
  EXPECT_EQ(GetCurrentSurface(), std::string(199, 'n'));
}

TEST(SurfaceLibrary, ListIsInStoreOrderAndSelectsWithoutCase) {
  TempStore store;
  std::vector<std::string> names = {"kept"};
  EXPECT_EQ(ListSurfaces(names), 1);  // no surfaces key: the list keeps its entries
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  for (const char* n : {"twist", "Sphere", "Torus", "barth"}) Store(n, PlotParameters());
  names = List();
  // The order ignores case. By character codes Sphere and Torus would come before barth.
  EXPECT_EQ(names, (std::vector<std::string>{"barth", "Sphere", "Torus", "twist"}));
  struct Case {
    const char* name;
    int index;
  };
  // Only a whole name matches, in any case; -1 means not found.
  const Case cases[] = {{"TORUS", 2}, {"Twist", 3}, {"", -1}, {"Tor", -1}};
  for (const Case& c : cases) EXPECT_EQ(FindSurface(names, c.name), c.index) << c.name;
}

TEST(SurfaceLibrary, NewNameCheck) {
  TempStore store;
  EXPECT_EQ(NewSurfaceProblem("Anything"), "");  // no surfaces key yet: no check
  Store("Torus", PlotParameters());
  struct Case {
    std::string name;
    std::string message;
  };
  // The message repeats the name as typed, not as stored. A backslash separates the parts of a key
  // path, as in SurfaceKey, so a name holding one would point to a key below another.
  const Case cases[] = {
      {"torus", "torus already exists"},
      {"TORUS", "TORUS already exists"},
      {"Torus ", ""},  // not trimmed
      {"", ""},
      {"Sphere", ""},
      {"a\\b", "A surface name cannot contain a backslash (\\)."},
      {std::string(199, 'n'), ""},
      {std::string(200, 'n'), "A surface name can have at most 199 characters."},
  };
  for (const Case& c : cases) EXPECT_EQ(NewSurfaceProblem(c.name), c.message) << c.name;
  // New with an empty name saves the values on screen under Torus, which becomes current.
  std::string name;
  PlotParameters p = DistinctRecord(2);
  SaveSurface(name, p);
  EXPECT_EQ(name, "Torus");
  EXPECT_EQ(GetCurrentSurface(), "Torus");
  PlotParameters back;
  ASSERT_EQ(ReadSurface("Torus", back), 0);
  EXPECT_EQ(back, DistinctRecord(2));
}

TEST(SurfaceLibrary, NextCurrentSurfaceAfterDelete) {
  struct Case {
    std::vector<std::string> list;
    const char* deleted;
    const char* next;
  };
  // The result is the first entry that differs from the deleted name, or empty when there is none.
  // The list is the one taken before the deletion, so it may still hold that name.
  const Case cases[] = {
      {{"Sphere", "Torus", "Twist"}, "Torus", "Sphere"},
      {{"Torus", "Twist"}, "Torus", "Twist"},
      {{"torus", "Twist"}, "Torus", "torus"},  // exact comparison here
      {{"Torus"}, "Torus", ""},
      {{}, "Torus", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextSurfaceAfterDelete(c.list, c.deleted), c.next) << c.deleted;
}

TEST(SurfaceLibrary, DeleteTheCurrentSurface) {
  TempStore store;
  Store("Sphere", DistinctRecord(1));
  Store("Twist", DistinctRecord(2));
  Store("Torus", DistinctRecord(3));
  std::string name = GetCurrentSurface();
  ASSERT_EQ(name, "Torus");
  // Taken before the deletion and passed on below: from Sphere, Torus, Twist without Torus the
  // next is Sphere.
  std::vector<std::string> before = List();
  DeleteSurface(name);
  EXPECT_EQ(List(), (std::vector<std::string>{"Sphere", "Twist"}));
  SetCurrentSurface(name, NextSurfaceAfterDelete(before, name));
  PlotParameters p = DistinctRecord(3);
  ASSERT_EQ(LoadSurface(name, p), 0);
  EXPECT_EQ(name, "Sphere");
  EXPECT_EQ(p, DistinctRecord(1));
}

TEST(SurfaceLibrary, DeletingTheOnlySurfaceLeavesItCurrentAndEmpty) {
  TempStore store;
  Store("Only", DistinctRecord(4));
  std::string name = "Only";
  std::vector<std::string> before = List();
  DeleteSurface(name);
  EXPECT_TRUE(List().empty());
  // With no other surface the next name is empty, and SetCurrentSurface then writes the name it
  // was given, so Only stays current although its key is gone.
  SetCurrentSurface(name, NextSurfaceAfterDelete(before, name));
  EXPECT_EQ(GetCurrentSurface(), "Only");
  PlotParameters p = DistinctRecord(4);
  ASSERT_EQ(LoadSurface(name, p), 0);
  EXPECT_EQ(p, DistinctRecord(4));  // the values on screen stay
  EXPECT_EQ(List(), std::vector<std::string>{"Only"});
  PlotParameters fresh;
  // The load above made the key again without values, so the read succeeds and leaves the new
  // record at its defaults.
  ASSERT_EQ(ReadSurface("Only", fresh), 0);
  EXPECT_EQ(fresh, PlotParameters());  // its key is empty
}

TEST(SurfaceLibrary, SwitchingSavesTheSurfaceLeftAndKeepsWhatTheNextLacks) {
  TempStore store;
  Store("A", DistinctRecord(1));
  Store("B", DistinctRecord(2));
  RegKey b = SurfaceKey("B");
  // B now lacks one value, so loading it must leave the LineColor that A had put in the record.
  ASSERT_EQ(DeleteRegValue(b, "LineColor"), 0);
  std::string name;
  PlotParameters p;
  // Storing B last made it current, so A has to be chosen again before the load.
  SetCurrentSurface(name, "A");
  ASSERT_EQ(LoadSurface(name, p), 0);
  p.XMin = -42;  // an edit on screen
  // The change of surface: save the one left, make the picked one current, load it.
  bool exchanged = false;
  // Must come before SetCurrentSurface, which changes name to B: saved after it, the edited values
  // of A would overwrite B.
  SaveSurface(name, p, [&] { exchanged = true; });
  EXPECT_TRUE(exchanged);
  SetCurrentSurface(name, "B");
  ASSERT_EQ(LoadSurface(name, p), 0);
  PlotParameters expected = DistinctRecord(2);
  expected.LineColor = DistinctRecord(1).LineColor;
  EXPECT_EQ(p, expected);
  PlotParameters a;
  ASSERT_EQ(ReadSurface("a", a), 0);
  EXPECT_EQ(a.XMin, -42);
}

TEST(SurfaceLibrary, DefaultsTouchOnlyTheFields) {
  TempStore store;
  Store("A", DistinctRecord(1));
  PlotParameters p = DistinctRecord(1);
  // Changes the record in memory only; the stored A, read back below, still has its own values.
  SetDefaults(p);
  EXPECT_EQ(p, PlotParameters());
  PlotParameters a;
  ASSERT_EQ(ReadSurface("A", a), 0);
  EXPECT_EQ(a, DistinctRecord(1));
}

TEST(SurfaceLibrary, PictureStyleIsKeptBesideTheRecord) {
  TempStore store;
  Store("Lit", PlotParameters());
  EXPECT_EQ(ReadPictureStyle("Lit"), PictureStyle::Sections) << "none stored";
  EXPECT_EQ(ReadPictureStyle("Missing"), PictureStyle::Sections);
  // Each style differs from the one stored before it, beginning with the Sections read when none
  // is stored, so a write that did nothing would show. Writing as "lit" and reading as "LIT" reach
  // the same surface.
  for (PictureStyle s : {PictureStyle::Shaded, PictureStyle::Both, PictureStyle::Sections}) {
    ASSERT_EQ(WritePictureStyle("lit", s), 0);
    EXPECT_EQ(ReadPictureStyle("LIT"), s);
  }
  EXPECT_EQ(WritePictureStyle("Missing", PictureStyle::Shaded), 1) << "never creates a surface";
  EXPECT_FALSE(SurfaceExists("Missing"));
  // Any other number, as a hand-written .reg may hold, draws sections.
  RegKey key = SurfaceKey("Lit");
  ASSERT_EQ(SetRegDword(key, kPictureStyleValue, 7), 0);
  CloseRegKey(key);
  EXPECT_EQ(ReadPictureStyle("Lit"), PictureStyle::Sections);
  // Saving the record keeps the style.
  ASSERT_EQ(WritePictureStyle("Lit", PictureStyle::Both), 0);
  // The style is a value of its own in the surface's key and not a field of PlotParameters, so a
  // save must neither write nor remove it.
  Store("Lit", DistinctRecord(2));
  EXPECT_EQ(ReadPictureStyle("Lit"), PictureStyle::Both);

  PictureStyle parsed = PictureStyle::Sections;
  EXPECT_TRUE(ParsePictureStyle("shaded", parsed));
  EXPECT_EQ(parsed, PictureStyle::Shaded);
  // Unlike surface names, the words for a style must match in case.
  EXPECT_FALSE(ParsePictureStyle("Shaded", parsed));
  EXPECT_FALSE(ParsePictureStyle("", parsed));
}
