// The desktop kept between runs: the recent-file list and the views at exit, apart from
// the surface library.
#include "settings/desktop_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/registry.h"
#include "settings/surface_library.h"
#include "store/store_fixture.h"

namespace {

using Files = std::vector<std::string>;

SavedView Turned() {
  SavedView v;
  v.Title = "Orvane3";
  v.Left = -20;
  v.Top = 40;
  v.Width = 640;
  v.Height = 480;
  v.Maximized = true;
  v.MetaFile = "view-1.orvplot";
  v.PictureWidth = 620;
  v.PictureHeight = 441;
  v.HasValues = true;
  v.Surface = "Heart";
  v.Values.PlotEquation = "x^2+y^2+z^2-C1";
  v.Values.C1 = "C2*2";
  v.Values.ZRotate = 73.123456789012345;  // more digits than a surface keeps
  v.Values.PlotScale = 0.1 + 0.2;
  v.Values.nZPlanes = 120;
  v.Style = PictureStyle::Both;  // the view's own, whatever its surface stores
  v.CutFaces = true;
  return v;
}

}  // namespace

TEST(RecentFiles, NewestFirstWithoutRepeatsAtMostEight) {
  TempStore store;
  EXPECT_EQ(ReadRecentFiles(), Files{});
  AddRecentFile("/a.orvplot");
  AddRecentFile("/b.orvplot");
  AddRecentFile("/a.orvplot");
  EXPECT_EQ(ReadRecentFiles(), (Files{"/a.orvplot", "/b.orvplot"}));
  for (int i = 0; i < 10; ++i) AddRecentFile("/" + std::to_string(i));
  const Files files = ReadRecentFiles();
  ASSERT_EQ(files.size(), 8u);
  EXPECT_EQ(files.front(), "/9");
  EXPECT_EQ(files.back(), "/2");
  RemoveRecentFile("/5");
  RemoveRecentFile("/not there");
  EXPECT_EQ(ReadRecentFiles(), (Files{"/9", "/8", "/7", "/6", "/4", "/3", "/2"}));
  AddRecentFile("");
  EXPECT_EQ(ReadRecentFiles().size(), 7u);
}

// A name that is not UTF-8 (Latin-1 "plot-ü") comes back byte for byte; the store keeps
// a readable text beside its bytes, and other names keep only their text.
TEST(RecentFiles, NamesThatAreNotUtf8KeepTheirBytes) {
  TempStore store;
  const std::string latin1 = "/tmp/plot-\xfc 100%.orvplot";
  const std::string utf8 = "/tmp/plot-\xc3\xbc 100%.orvplot";
  const std::string broken = "/tmp/\xe2\x82.orvplot\xff";  // a cut sequence, a stray byte
  AddRecentFile(broken);
  AddRecentFile(utf8);
  AddRecentFile(latin1);
  EXPECT_EQ(ReadRecentFiles(), (Files{latin1, utf8, broken}));
  RegKey key;
  ASSERT_EQ(OpenRegKey(kRecentFilesKey, 0, key), 0);
  std::string text;
  ASSERT_EQ(GetRegText(key, "File1", text), 0);
  EXPECT_EQ(text, "/tmp/plot-\xef\xbf\xbd 100%.orvplot");
  ASSERT_EQ(GetRegText(key, "File1Bytes", text), 0);
  EXPECT_EQ(text, "/tmp/plot-%FC 100%25.orvplot");
  ASSERT_EQ(GetRegText(key, "File2", text), 0);
  EXPECT_EQ(text, utf8);
  EXPECT_NE(GetRegText(key, "File2Bytes", text), 0);
  ASSERT_EQ(GetRegText(key, "File3Bytes", text), 0);
  EXPECT_EQ(text, "/tmp/%E2%82.orvplot%FF");
  // Taken off by its bytes; the entry moving up takes its bytes along.
  RemoveRecentFile(latin1);
  EXPECT_EQ(ReadRecentFiles(), (Files{utf8, broken}));
  EXPECT_NE(GetRegText(key, "File1Bytes", text), 0);
  // Bytes that no longer belong to their text (another program wrote File2 since), or
  // that are no escaped name, are not used.
  ASSERT_EQ(SetRegString(key, "File2", "/other.orvplot"), 0);
  ASSERT_EQ(SetRegString(key, "File1Bytes", "/tmp/%G1"), 0);
  EXPECT_EQ(ReadRecentFiles(), (Files{utf8, "/other.orvplot"}));
  CloseRegKey(key);
}

TEST(DesktopState, RoundTripsApartFromTheLibrary) {
  TempStore store;
  DesktopState none;
  EXPECT_EQ(ReadDesktopState(none), 1);

  DesktopState state;
  state.MainWindow = "AdnQywADAAAAAAAA";
  state.Panels = "AAAA/wAAAAD9AAAAAQ==";
  state.Maximized = true;
  state.ActiveView = 1;
  SavedView opened;
  opened.Title = "plot.orvplot";
  opened.MetaFile = "view-2.orvplot";
  SavedView stopped = Turned();
  stopped.MetaFile = "view-3.orvplot";
  stopped.Stopped = true;
  stopped.PlanesDone = 7;
  stopped.PlanesTotal = 50;
  state.Views = {Turned(), opened, stopped};
  std::vector<std::string> replaced{"stale"};
  ASSERT_EQ(WriteDesktopState(state, &replaced), 0);
  EXPECT_TRUE(replaced.empty());

  DesktopState read;
  ASSERT_EQ(ReadDesktopState(read), 0);
  EXPECT_EQ(read, state);  // reals exactly, not to five decimals
  EXPECT_FALSE(SurfaceExists("Heart"));
  RegKey settings;
  EXPECT_EQ(OpenRegKey(kSettingsKey, 0, settings), 1) << "the library's key is not made";

  // A smaller state replaces the whole: the names of files it no longer uses come back.
  DesktopState smaller;
  smaller.Views = {opened};
  ASSERT_EQ(WriteDesktopState(smaller, &replaced), 0);
  EXPECT_EQ(replaced, (std::vector<std::string>{"view-1.orvplot", "view-3.orvplot"}));
  ASSERT_EQ(ReadDesktopState(read), 0);
  EXPECT_EQ(read.Views.size(), 1u);
  EXPECT_EQ(read.ActiveView, -1);

  // A view kept by a program without styles is drawn in sections, as is one whose style
  // is a number of no style.
  DesktopState styled;
  styled.Views = {Turned()};
  ASSERT_EQ(WriteDesktopState(styled), 0);
  RegKey key;
  ASSERT_EQ(OpenRegKey(std::string(kDesktopKey) + "\\View1", 1, key), 0);
  DeleteRegValue(key, kPictureStyleValue);
  DeleteRegValue(key, "CutFaces");
  ASSERT_EQ(ReadDesktopState(read), 0);
  EXPECT_EQ(read.Views[0].Style, PictureStyle::Sections);
  EXPECT_FALSE(read.Views[0].CutFaces);
  SetRegDword(key, kPictureStyleValue, 7);
  CloseRegKey(key);
  ASSERT_EQ(ReadDesktopState(read), 0);
  EXPECT_EQ(read.Views[0].Style, PictureStyle::Sections);
}

TEST(DesktopState, NamesFromTheStoreStayInTheStateFolder) {
  TempStore store;
  struct Case {
    const char* name;
    bool plain;
  };
  const Case cases[] = {
      {"view-1.orvplot", true}, {"", false},        {"../registry.sqlite", false},
      {"/etc/passwd", false},   {".hidden", false}, {"a\\b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
    DesktopState state;
    SavedView view;
    view.MetaFile = c.name;
    state.Views = {view};
    // Written as given (a damaged store could hold anything), read back only when plain.
    RegKey key;
    ASSERT_EQ(OpenRegKey(std::string(kDesktopKey) + "\\View1", 1, key), 0);
    SetRegString(key, "MetaFile", c.name);
    CloseRegKey(key);
    DesktopState read;
    ASSERT_EQ(ReadDesktopState(read), 0);
    ASSERT_EQ(read.Views.size(), 1u);
    EXPECT_EQ(read.Views[0].MetaFile, c.plain ? c.name : "") << c.name;
  }
}
