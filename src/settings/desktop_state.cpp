/*
 * Keeps two things in the settings store between runs: the list of recent files, and the desktop,
 * meaning the main window's state and its open views. Adding or removing a recent file reads the
 * whole list, changes it and writes every slot again. The desktop is likewise replaced as a whole,
 * with one numbered key per view; the numbers must have no gaps, because reading stops at the
 * first missing one. Writers work inside a transaction and commit last. File names that are not
 * UTF-8 are stored twice, readable and escaped, and the reader joins the two again.
 */
#include "settings/desktop_state.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <utility>

#include "settings/registry.h"
#include "settings/surface_library.h"
#include "store/reg_store.h"

namespace {

std::string RecentName(int index) { return "File" + std::to_string(index + 1); }
// Beside FileN, for a name that is not UTF-8: its bytes, escaped.
std::string RecentBytesName(int index) { return RecentName(index) + "Bytes"; }

// The length of the UTF-8 sequence at text[at] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when none starts there.
size_t Utf8Length(std::string_view text, size_t at) {
  // Without the cast a byte such as 0xC3 would compare as negative where char is signed.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of characters below
  // U+0080.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 A0 80 is U+0800, the first character that needs three bytes; a lower second byte would be
    // overlong.
    if (lead == 0xE0) low = 0xA0;
    // ED 9F BF is U+D7FF, the last character before the surrogates.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 90 80 80 is U+10000, the first character that needs four bytes.
    if (lead == 0xF0) low = 0x90;
    // F4 8F BF BF is U+10FFFF, the upper end of Unicode.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, which would run past the end of a name cut off inside a
  // sequence.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

bool IsUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8Length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The name as the menu shows it: each byte that is not part of UTF-8 becomes U+FFFD.
std::string ReadableName(std::string_view name) {
  std::string readable;
  for (size_t at = 0; at < name.size();) {
    const size_t length = Utf8Length(name, at);
    if (length == 0) {
      readable += "\xEF\xBF\xBD";
      // Only one byte is skipped, so valid text right after a broken start survives: E2 41 becomes
      // U+FFFD and "A".
      ++at;
    } else {
      readable.append(name, at, length);
      at += length;
    }
  }
  return readable;
}

// "/tmp/plot-\xFC.orvplot" -> "/tmp/plot-%FC.orvplot": '%' and every byte that is not
// printable ASCII as %XX, so the value stays plain text whatever reads the store.
std::string EscapeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '%') {
      escaped += c;
    } else {
      // '%' is escaped as well, so in the result it can only start an escape: "100%" becomes
      // "100%25".
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return escaped;
}

// The bytes of an escaped name; false for a text EscapeName does not make.
bool UnescapeName(std::string_view escaped, std::string& name) {
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (size_t at = 0; at < escaped.size(); ++at) {
    if (escaped[at] != '%') {
      bytes += escaped[at];
      continue;
    }
    // Both digits must be there: "%FC" passes with at 0 and size 3, "%F" is refused.
    if (at + 2 >= escaped.size()) return false;
    const int high = digit(escaped[at + 1]), low = digit(escaped[at + 2]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
    at += 2;
  }
  // Set only here, so name is unchanged when the text is refused.
  name = std::move(bytes);
  return true;
}
std::string ViewKeyName(size_t index) { return "View" + std::to_string(index + 1); }

// Reals of a view's record are kept exactly (the shortest text that reads back to the
// same double), not in the library's "%10.5f": a turned view must draw the same picture
// after a restart.
std::string ExactReal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc()) return "0";
  // to_chars writes no terminating zero, so the length comes from result.ptr. It also ignores the
  // locale: the decimal sign is a point everywhere.
  return std::string(buffer, result.ptr);
}

// Negative numbers pass through the unsigned word and back: an ActiveView of -1 is stored as
// 4294967295 and GetInt turns it into -1 again.
void SetInt(const RegKey& key, const char* name, int value) {
  SetRegDword(key, name, static_cast<std::uint32_t>(value));
}

// A value that cannot be read leaves the variable alone, so the caller's default stands.
void GetInt(const RegKey& key, const char* name, int& value) {
  std::uint32_t word = 0;
  if (GetRegDword(key, name, word) == 0) value = static_cast<std::int32_t>(word);
}

void GetFlag(const RegKey& key, const char* name, bool& value) {
  std::uint32_t word = 0;
  if (GetRegDword(key, name, word) == 0) value = word != 0;
}

// Walks the field table, whose member pointers pick the matching member of p, so a field added to
// the table is written without a change here.
void WriteRecord(const RegKey& key, const PlotParameters& p) {
  for (const PlotField& f : kPlotFields) {
    switch (f.kind) {
      case FieldKind::Text:
        SetRegString(key, f.name, p.*f.text);
        break;
      case FieldKind::Real:
        SetRegString(key, f.name, ExactReal(p.*f.real));
        break;
      case FieldKind::Dword:
        SetRegDword(key, f.name, p.*f.dword);
        break;
    }
  }
}

// Goes through every slot, not just the used ones: slots past the end of the list are deleted, or
// a shortened list would keep old names at its tail.
void WriteRecentFiles(const std::vector<std::string>& files) {
  store::RegTransaction t;
  RegKey key;
  if (OpenRegKey(kRecentFilesKey, 1, key) != 0) return;
  for (int i = 0; i < kRecentFileCount; ++i) {
    const std::string* file =
        i < static_cast<int>(files.size()) ? &files[static_cast<size_t>(i)] : nullptr;
    if (file == nullptr)
      DeleteRegValue(key, RecentName(i));
    else
      SetRegString(key, RecentName(i), ReadableName(*file));
    // A name that is not UTF-8 keeps its bytes beside the readable one.
    if (file != nullptr && !IsUtf8(*file))
      SetRegString(key, RecentBytesName(i), EscapeName(*file));
    else
      DeleteRegValue(key, RecentBytesName(i));
  }
  CloseRegKey(key);
  t.Commit();
}

// Deletes the view keys View1, View2, ... below the desktop key, each with its Values.
void DeleteViewKeys(const RegKey& desktop) {
  // The count is not stored; the first number without a key ends the loop.
  for (size_t i = 0;; ++i) {
    RegKey view;
    const std::string path = std::string(kDesktopKey) + "\\" + ViewKeyName(i);
    if (OpenRegKey(path, 0, view) != 0) break;
    DeleteRegKey(view, "Values");
    CloseRegKey(view);
    DeleteRegKey(desktop, ViewKeyName(i));
  }
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  // Refusing a leading dot covers "." and ".." along with hidden names.
  if (name.empty() || name.front() == '.') return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

std::vector<std::string> ReadRecentFiles() {
  std::vector<std::string> files;
  store::RegTransaction t(store::RegTransaction::kRead);
  RegKey key;
  if (OpenRegKey(kRecentFilesKey, 0, key) != 0) return files;
  for (int i = 0; i < kRecentFileCount; ++i) {
    std::string path, escaped, bytes;
    // An empty or missing slot is skipped rather than ending the list, so the entries after it
    // move up.
    if (GetRegText(key, RecentName(i), path) != 0 || path.empty()) continue;
    // The bytes count only while they belong to the readable name beside them (a
    // program that knows nothing of them may have written another name since).
    if (GetRegText(key, RecentBytesName(i), escaped) == 0 && UnescapeName(escaped, bytes) &&
        ReadableName(bytes) == path)
      path = bytes;
    files.push_back(path);
  }
  CloseRegKey(key);
  return files;
}

void AddRecentFile(const std::string& path) {
  if (path.empty()) return;
  store::RegTransaction t;  // read and write as one, against another instance's add
  std::vector<std::string> files = ReadRecentFiles();
  // Removing the path first moves a known file to the front instead of listing it twice: adding b
  // to a, b, c gives b, a, c. The comparison is exact, case included.
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  files.insert(files.begin(), path);
  if (files.size() > static_cast<size_t>(kRecentFileCount))
    files.resize(static_cast<size_t>(kRecentFileCount));
  WriteRecentFiles(files);
  t.Commit();
}

void RemoveRecentFile(const std::string& path) {
  store::RegTransaction t;
  std::vector<std::string> files = ReadRecentFiles();
  const auto end = std::remove(files.begin(), files.end(), path);
  // No entry matched, so nothing is written.
  if (end == files.end()) return;
  files.erase(end, files.end());
  WriteRecentFiles(files);
  t.Commit();
}

int ReadDesktopState(DesktopState& state) {
  store::RegTransaction t(store::RegTransaction::kRead);
  RegKey desktop;
  if (OpenRegKey(kDesktopKey, 0, desktop) != 0) return 1;
  // Filled apart and moved into state at the end, so a return of 1 leaves the caller's state as it
  // was. Values that cannot be read keep the defaults of DesktopState and SavedView.
  DesktopState read;
  GetRegText(desktop, "MainWindow", read.MainWindow);
  GetRegText(desktop, "Panels", read.Panels);
  GetFlag(desktop, "Maximized", read.Maximized);
  GetInt(desktop, "ActiveView", read.ActiveView);
  CloseRegKey(desktop);
  for (size_t i = 0;; ++i) {
    RegKey key;
    const std::string path = std::string(kDesktopKey) + "\\" + ViewKeyName(i);
    if (OpenRegKey(path, 0, key) != 0) break;
    SavedView view;
    GetRegText(key, "Title", view.Title);
    GetInt(key, "Left", view.Left);
    GetInt(key, "Top", view.Top);
    GetInt(key, "Width", view.Width);
    GetInt(key, "Height", view.Height);
    GetFlag(key, "Maximized", view.Maximized);
    GetRegText(key, "MetaFile", view.MetaFile);
    // MetaFile has to be a bare file name; one with a path in it is dropped and the view counts as
    // having none.
    if (!IsPlainFileName(view.MetaFile)) view.MetaFile.clear();
    GetInt(key, "PictureWidth", view.PictureWidth);
    GetInt(key, "PictureHeight", view.PictureHeight);
    GetFlag(key, "Stopped", view.Stopped);
    GetRegDword(key, "PlanesDone", view.PlanesDone);
    GetRegDword(key, "PlanesTotal", view.PlanesTotal);
    if (std::uint32_t style = 0; GetRegDword(key, kPictureStyleValue, style) == 0)
      view.Style = PictureStyleFromNumber(style);
    GetFlag(key, "CutFaces", view.CutFaces);
    // Surface is written only for a view with values, so its presence marks such a view. HasValues
    // still waits until the Values key opens.
    if (GetRegText(key, "Surface", view.Surface) == 0) {
      RegKey values;
      if (OpenRegKey(path + "\\Values", 0, values) == 0) {
        view.HasValues = true;
        ReadSurfaceFields(values, view.Values);
        CloseRegKey(values);
      }
    }
    CloseRegKey(key);
    read.Views.push_back(std::move(view));
  }
  // Checked after the loop because the number of views is known only then: with three views -1 to
  // 2 stand, and 3 becomes -1.
  if (read.ActiveView < -1 || read.ActiveView >= static_cast<int>(read.Views.size()))
    read.ActiveView = -1;
  state = std::move(read);
  return 0;
}

int WriteDesktopState(const DesktopState& state, std::vector<std::string>* replaced) {
  store::RegTransaction t;
  if (!t.ok()) return 1;
  DesktopState before;
  // Read before the old keys are deleted below, since the old MetaFile names are needed at the
  // end.
  const bool hadState = ReadDesktopState(before) == 0;
  RegKey desktop;
  if (OpenRegKey(kDesktopKey, 1, desktop) != 0) return 1;
  // The old views go first. Otherwise, after three views are replaced by two, View3 would still be
  // there and be read back as open, and a view without values could inherit an old Surface.
  DeleteViewKeys(desktop);
  SetRegString(desktop, "MainWindow", state.MainWindow);
  SetRegString(desktop, "Panels", state.Panels);
  SetRegDword(desktop, "Maximized", state.Maximized ? 1 : 0);
  SetInt(desktop, "ActiveView", state.ActiveView);
  CloseRegKey(desktop);
  for (size_t i = 0; i < state.Views.size(); ++i) {
    const SavedView& view = state.Views[i];
    const std::string path = std::string(kDesktopKey) + "\\" + ViewKeyName(i);
    RegKey key;
    if (OpenRegKey(path, 1, key) != 0) return 1;
    SetRegString(key, "Title", view.Title);
    SetInt(key, "Left", view.Left);
    SetInt(key, "Top", view.Top);
    SetInt(key, "Width", view.Width);
    SetInt(key, "Height", view.Height);
    SetRegDword(key, "Maximized", view.Maximized ? 1 : 0);
    SetRegString(key, "MetaFile", view.MetaFile);
    SetInt(key, "PictureWidth", view.PictureWidth);
    SetInt(key, "PictureHeight", view.PictureHeight);
    SetRegDword(key, "Stopped", view.Stopped ? 1 : 0);
    SetRegDword(key, "PlanesDone", view.PlanesDone);
    SetRegDword(key, "PlanesTotal", view.PlanesTotal);
    SetRegDword(key, kPictureStyleValue, static_cast<std::uint32_t>(view.Style));
    SetRegDword(key, "CutFaces", view.CutFaces ? 1 : 0);
    if (view.HasValues) {
      SetRegString(key, "Surface", view.Surface);
      RegKey values;
      if (OpenRegKey(path + "\\Values", 1, values) != 0) return 1;
      WriteRecord(values, view.Values);
      CloseRegKey(values);
    }
    CloseRegKey(key);
  }
  // The list of replaced files is made only after the commit: until then the stored state still
  // names the old files. On failure replaced is left untouched.
  if (!t.Commit()) return 1;
  if (replaced != nullptr) {
    replaced->clear();
    if (hadState) {
      for (const SavedView& old : before.Views) {
        if (old.MetaFile.empty()) continue;
        const bool kept =
            std::any_of(state.Views.begin(), state.Views.end(),
                        [&](const SavedView& v) { return v.MetaFile == old.MetaFile; });
        // With a and b stored before and b and c now, only a is reported.
        if (!kept) replaced->push_back(old.MetaFile);
      }
    }
  }
  return 0;
}
