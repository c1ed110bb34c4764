#pragma once

#include <cstdint>
#include <string>

// How a view draws its surface. Kept with the surface as a value of its own in its key,
// PictureStyle (a DWORD: 0 Sections, 1 Shaded, 2 Both), beside the record as the
// constants' ranges are; a surface without it, or with any other number, is drawn as
// Sections, so that older stores and .reg files keep their pictures.
enum class PictureStyle : std::uint32_t {
  Sections = 0,  // the stack of cross sections
  Shaded = 1,    // the solid lit under two lights
  Both = 2,      // the shading with the cross sections drawn over it
};

inline constexpr char kPictureStyleValue[] = "PictureStyle";

// The style a stored number stands for: Sections for any number but 1 and 2.
PictureStyle PictureStyleFromNumber(std::uint32_t n);
// "sections", "shaded", "both": the words of --style.
const char* PictureStyleWord(PictureStyle style);
// Parses one of those words (as written, lower case). Returns false for any other text.
bool ParsePictureStyle(const std::string& word, PictureStyle& style);
// True for the styles that shade.
inline bool Shades(PictureStyle s) { return s != PictureStyle::Sections; }

// The style stored with surface name (without regard to case); Sections when the surface
// or its value is missing.
PictureStyle ReadPictureStyle(const std::string& surfaceName);
// Stores style with surface name when that surface is stored (a missing one is not
// created). Returns 0, or 1 when nothing was stored.
int WritePictureStyle(const std::string& surfaceName, PictureStyle style);
