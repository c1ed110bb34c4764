#pragma once

#include <string>
#include <vector>

#include "settings/picture_style.h"
#include "settings/plot_parameters.h"

// What the program keeps of its desktop between runs, in the settings store but apart
// from the surface library: the recently saved or opened plots, and the windows as they
// were at the last exit. Everything lives under kProfileKey, the program's own per-user
// settings; nothing here reads or writes the settings key of the library.
//
//   Software\Local AppWizard-Generated Applications\Orvane
//     Recent File List     File1 .. File8 (REG_SZ): paths, the newest first, as UTF-8;
//                          for a name that is not UTF-8, File1 shows it with U+FFFD for
//                          each stray byte and File1Bytes (REG_SZ) holds its bytes, '%'
//                          and every byte that is not printable ASCII as %XX
//     Desktop              MainWindow, Panels (REG_SZ), Maximized, ActiveView (REG_DWORD)
//       View1, View2 ...   one key per view, in the order the views were opened; with
//                          its style, PictureStyle and CutFaces (REG_DWORD), the view's
//                          own and not its surface's
//         Values           the view's record: the 32 fields of a surface, reals exact
//
// Store failures are silent, as everywhere in the settings: a list or state that cannot
// be read is empty, one that cannot be written stays as it was.

inline constexpr const char* kProfileKey =
    "Software\\Local AppWizard-Generated Applications\\Orvane";
inline constexpr const char* kRecentFilesKey =
    "Software\\Local AppWizard-Generated Applications\\Orvane\\Recent File List";
inline constexpr const char* kDesktopKey =
    "Software\\Local AppWizard-Generated Applications\\Orvane\\Desktop";

// How many recent files the list keeps.
inline constexpr int kRecentFileCount = 8;

// The recent files, newest first, at most kRecentFileCount; empty entries skipped. Each
// is the name's bytes, as added, UTF-8 or not.
std::vector<std::string> ReadRecentFiles();
// Puts path first; the same path further down goes, and the list keeps its first 8.
void AddRecentFile(const std::string& path);
// Takes path out of the list; nothing when it is not there.
void RemoveRecentFile(const std::string& path);

// One view as it was at exit. Sizes and places in the window system's units, the
// picture's size in device pixels.
struct SavedView {
  std::string Title;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Maximized = false;
  // The name of the picture's metafile in the program's state folder (no folder part),
  // or "" when the view showed no picture.
  std::string MetaFile;
  int PictureWidth = 0;
  int PictureHeight = 0;
  // The planes of a stopped plot: PlanesDone of PlanesTotal.
  bool Stopped = false;
  unsigned PlanesDone = 0;
  unsigned PlanesTotal = 0;
  // The record the picture was drawn from, and its surface; none for an opened file.
  bool HasValues = false;
  std::string Surface;
  PlotParameters Values;
  // The view's picture style and cut faces (a view kept before there were styles: Sections).
  PictureStyle Style = PictureStyle::Sections;
  bool CutFaces = false;

  bool operator==(const SavedView&) const = default;
};

struct DesktopState {
  // The main window's geometry as the window system describes it (opaque text).
  std::string MainWindow;
  bool Maximized = false;
  // Which of its panels are shown, and where (opaque text too).
  std::string Panels;
  // Index into Views of the active view, or -1.
  int ActiveView = -1;
  std::vector<SavedView> Views;

  bool operator==(const DesktopState&) const = default;
};

// Reads the state of the last exit. Returns 1 with state unchanged when none is stored.
// A view key missing ends the list; values that cannot be read keep their defaults.
int ReadDesktopState(DesktopState& state);

// Replaces the stored state in one transaction. Returns 0, having put into replaced (when
// not null) the MetaFile names of the state it replaced that the new one does not use;
// or 1 when nothing could be written.
int WriteDesktopState(const DesktopState& state, std::vector<std::string>* replaced = nullptr);

// Whether name can be a MetaFile name: a plain file name of the state folder, no folder
// part, not hidden. Names read from the store are checked with it before any use.
bool IsPlainFileName(const std::string& name);
