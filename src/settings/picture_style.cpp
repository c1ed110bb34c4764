/*
 * Maps a picture style between its enum, its stored number and its command word, and loads or
 * saves it as one DWORD in a surface's key. Reading answers Sections on each failure, so a caller
 * cannot tell a missing value from a stored 0, while writing reports failure as 1.
 */
#include "settings/picture_style.h"

#include "settings/registry.h"
#include "settings/surface_library.h"

PictureStyle PictureStyleFromNumber(std::uint32_t n) {
  switch (n) {
    case 1:
      return PictureStyle::Shaded;
    case 2:
      return PictureStyle::Both;
    default:
      return PictureStyle::Sections;
  }
}

const char* PictureStyleWord(PictureStyle style) {
  switch (style) {
    case PictureStyle::Shaded:
      return "shaded";
    case PictureStyle::Both:
      return "both";
    case PictureStyle::Sections:
      break;
  }
  return "sections";
}

bool ParsePictureStyle(const std::string& word, PictureStyle& style) {
  for (PictureStyle s : {PictureStyle::Sections, PictureStyle::Shaded, PictureStyle::Both}) {
    // Matching against PictureStyleWord keeps one spelling for printing and parsing; style stays
    // untouched when no word matches.
    if (word == PictureStyleWord(s)) {
      style = s;
      return true;
    }
  }
  return false;
}

PictureStyle ReadPictureStyle(const std::string& surfaceName) {
  if (!SurfaceExists(surfaceName)) return PictureStyle::Sections;
  std::string name = surfaceName;
  RegKey key;
  if (OpenRegKey(SurfaceKeyPath(name), 0, key) != 0) return PictureStyle::Sections;
  std::uint32_t n = 0;
  const bool read = GetRegDword(key, kPictureStyleValue, n) == 0;
  CloseRegKey(key);
  return read ? PictureStyleFromNumber(n) : PictureStyle::Sections;
}

int WritePictureStyle(const std::string& surfaceName, PictureStyle style) {
  if (!SurfaceExists(surfaceName)) return 1;
  std::string name = surfaceName;
  RegKey key;
  if (OpenRegKey(SurfaceKeyPath(name), 0, key) != 0) return 1;
  // The result is held so that the key is closed on success and failure alike.
  const int rc = SetRegDword(key, kPictureStyleValue, static_cast<std::uint32_t>(style));
  CloseRegKey(key);
  return rc == 0 ? 0 : 1;
}
