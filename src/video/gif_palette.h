#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The palette of one GIF frame, made from the frame's own pixels: a frame of at most 256
// colours gets exactly its colours (so it decodes to the same pixels), any other a
// palette of 256 by median cut over its colour histogram, each pixel then drawn with the
// nearest colour of the palette.
struct GifPalette {
  std::vector<std::uint32_t> colors;  // 0xFFRRGGBB, at most 256
  bool exact = false;                 // every colour of the frame is in the palette
};

// Makes the palette of a frame of width x height pixels 0x??RRGGBB (the top byte is not
// looked at), rows strideBytes apart, and writes each pixel's index into indices (rows
// indexStride bytes apart).
GifPalette QuantizeFrame(const std::uint32_t* pixels, std::size_t strideBytes, int width,
                         int height, std::uint8_t* indices, std::size_t indexStride);
