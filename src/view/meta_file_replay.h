#pragma once

#include <QRect>
#include <QSize>

#include <functional>
#include <string>

class QPainter;

// Draws the picture of the plot metafile at path onto painter, for a client area of
// the given size, the way the plot drew it (see PlotCanvas for the mapping):
//  - setup records fill the whole client area with their background colour and make
//    their drawing colour the pen of every line of a single-colour picture;
//  - in a colour picture each line is drawn in the colour of the last colour record,
//    colour 1 (0x00000001) before the first one; in a single-colour picture colour
//    records change nothing and lines use the setup pen, or black when no setup came;
//  - texts are drawn with a font made from their record, black on an opaque box of
//    the last background filled (white when none was);
//  - a version record of 2 or more (a picture of smooth lines) makes every later line
//    anti-aliased, and the sub-pixel moves and draws of the extension are drawn as the
//    whole ones are.
// Nothing is scaled: points keep their distance from the bottom-left corner.
// Returns 0 when the file was drawn; 1, having drawn nothing, when it cannot be opened
// or its first line is not a metafile header. Malformed lines are skipped.
// stopRequested, asked every few thousand records, ends a long replay early (0 then too;
// the caller knows why it asked). bytesRead, when given, is told there how many bytes of
// the file have been read.
int ReplayMetaFile(const std::string& path, QPainter& painter, QSize clientSize,
                   const std::function<bool()>& stopRequested = {},
                   const std::function<void(long long)>& bytesRead = {});

// The smallest rectangle of device points that holds every point of the move, draw and
// text records (the sub-pixel moves and draws of smooth lines rounded outwards), each
// coordinate limited to 0..kMaxExtent (a window larger than that cannot be made
// anyway); empty for a file with no such record or that cannot be read.
inline constexpr int kMaxExtent = 1 << 16;
// stopRequested and bytesRead as for ReplayMetaFile; a stopped scan gives an empty rectangle.
QRect MetaFileExtent(const std::string& path, const std::function<bool()>& stopRequested = {},
                     const std::function<void(long long)>& bytesRead = {});
