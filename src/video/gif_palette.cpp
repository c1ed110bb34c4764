/*
 * Turns one frame of RGB pixels into a palette of at most 256 colours and one index byte per
 * pixel. QuantizeFrame counts the colours in a histogram, sorts them, then either takes them as
 * they are or cuts them into boxes, each a run of the one vector that Measure and MeanColor read.
 * Both ways fill a map from colour to palette index, and a second pass over the pixels writes the
 * indices from it. Nothing is kept from one frame to the next.
 */
#include "video/gif_palette.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

constexpr std::size_t kMaxColors = 256;

struct ColorCount {
  std::uint32_t rgb;
  std::uint64_t count;
};

// c is 0 for red, 1 for green and 2 for blue: for 0x102030 and c = 1 the shift is 8, which gives
// 0x20.
int Channel(std::uint32_t rgb, int c) { return static_cast<int>((rgb >> (16 - 8 * c)) & 0xFF); }

// One box of the median cut: a run of the histogram.
struct Box {
  // Half open and never empty: the box holds colors[begin] to colors[end - 1].
  std::size_t begin, end;
  int longest = 0;  // channel of the widest spread
  int spread = 0;
};

Box Measure(const std::vector<ColorCount>& colors, std::size_t begin, std::size_t end) {
  Box box{begin, end};
  std::array<int, 3> lo{255, 255, 255}, hi{0, 0, 0};
  for (std::size_t i = begin; i < end; ++i)
    for (int c = 0; c < 3; ++c) {
      lo[static_cast<size_t>(c)] = std::min(lo[static_cast<size_t>(c)], Channel(colors[i].rgb, c));
      hi[static_cast<size_t>(c)] = std::max(hi[static_cast<size_t>(c)], Channel(colors[i].rgb, c));
    }
  for (int c = 0; c < 3; ++c) {
    const int s = hi[static_cast<size_t>(c)] - lo[static_cast<size_t>(c)];
    // Strictly greater, so the first channel wins a tie, and a box of one colour keeps spread 0,
    // the mark that it cannot be split.
    if (s > box.spread) {
      box.spread = s;
      box.longest = c;
    }
  }
  return box;
}

// The colour of a box: the mean of its colours, weighted by their pixels.
std::uint32_t MeanColor(const std::vector<ColorCount>& colors, const Box& box) {
  std::array<std::uint64_t, 3> sum{};
  std::uint64_t n = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    for (int c = 0; c < 3; ++c)
      sum[static_cast<size_t>(c)] +=
          colors[i].count * static_cast<std::uint64_t>(Channel(colors[i].rgb, c));
    n += colors[i].count;
  }
  // Adding n / 2 rounds to the nearest: one pixel of 10 and two of 11 give (32 + 1) / 3 = 11,
  // where 32 / 3 gives 10. n is above 0, as a box has at least one colour, counted at least once.
  std::uint32_t rgb = 0xFF000000u;
  for (int c = 0; c < 3; ++c)
    rgb |= static_cast<std::uint32_t>((sum[static_cast<size_t>(c)] + n / 2) / n) << (16 - 8 * c);
  return rgb;
}

}  // namespace

GifPalette QuantizeFrame(const std::uint32_t* pixels, std::size_t strideBytes, int width,
                         int height, std::uint8_t* indices, std::size_t indexStride) {
  auto row = [&](int y) {
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(pixels) +
                                                  static_cast<std::size_t>(y) * strideBytes);
  };
  std::unordered_map<std::uint32_t, std::uint64_t> histogram;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* r = row(y);
    std::uint32_t last = 0;
    std::uint64_t* slot = nullptr;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = r[x] & 0xFFFFFFu;
      // A run of equal pixels costs one lookup. slot stays valid while the map grows, since
      // rehashing an unordered_map does not move its elements. Its null marks the start of a row,
      // where last = 0 would otherwise pass for a black pixel already seen.
      if (slot == nullptr || rgb != last) {
        slot = &histogram[rgb];
        last = rgb;
      }
      ++*slot;
    }
  }
  std::vector<ColorCount> colors;
  colors.reserve(histogram.size());
  for (const auto& [rgb, count] : histogram) colors.push_back({rgb, count});
  // In order of the colour, so that the palette is the same on every run.
  std::sort(colors.begin(), colors.end(),
            [](const ColorCount& a, const ColorCount& b) { return a.rgb < b.rgb; });

  GifPalette palette;
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  // With 256 colours the last index is 255, which still fits the byte.
  if (colors.size() <= kMaxColors) {
    palette.exact = true;
    for (const ColorCount& c : colors) {
      index[c.rgb] = static_cast<std::uint8_t>(palette.colors.size());
      palette.colors.push_back(0xFF000000u | c.rgb);
    }
  } else {
    // Median cut: the box of the widest spread is split at the median pixel along
    // that channel, until there are 256 boxes or none can be split.
    std::vector<Box> boxes{Measure(colors, 0, colors.size())};
    while (boxes.size() < kMaxColors) {
      auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
        return a.spread < b.spread;
      });
      if (widest->spread == 0) break;
      // A copy, because *widest is overwritten by the first half before box.end is used for the
      // second.
      const Box box = *widest;
      const int c = box.longest;
      // Reorders this box's run alone, so the bounds of the other boxes stay true. Equal channels
      // fall back to the whole colour, which keeps the cut the same on every run.
      std::sort(colors.begin() + static_cast<std::ptrdiff_t>(box.begin),
                colors.begin() + static_cast<std::ptrdiff_t>(box.end),
                [c](const ColorCount& a, const ColorCount& b) {
                  return Channel(a.rgb, c) != Channel(b.rgb, c)
                             ? Channel(a.rgb, c) < Channel(b.rgb, c)
                             : a.rgb < b.rgb;
                });
      std::uint64_t total = 0, half = 0;
      for (std::size_t i = box.begin; i < box.end; ++i) total += colors[i].count;
      std::size_t cut = box.begin + 1;
      // cut stays from begin + 1 to end - 1, so both halves get a colour. Counts 5, 1, 1, 1 (total
      // 8) are cut after the first, as 2 * 5 >= 8; counts 1, 1, 1, 5 are cut before the last,
      // where the loop ends.
      for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        half += colors[i].count;
        cut = i + 1;
        if (2 * half >= total) break;
      }
      *widest = Measure(colors, box.begin, cut);
      boxes.push_back(Measure(colors, cut, box.end));
    }
    for (const Box& box : boxes) palette.colors.push_back(MeanColor(colors, box));
    // Each colour of the frame to the nearest colour of the palette.
    for (const ColorCount& color : colors) {
      int best = 0;
      long bestDistance = -1;
      for (std::size_t i = 0; i < palette.colors.size(); ++i) {
        long d = 0;
        for (int c = 0; c < 3; ++c) {
          const long e = Channel(color.rgb, c) - Channel(palette.colors[i], c);
          d += e * e;
        }
        // -1 means nothing compared yet; at equal distance the lower index stays.
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          best = static_cast<int>(i);
        }
      }
      index[color.rgb] = static_cast<std::uint8_t>(best);
    }
  }
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* r = row(y);
    std::uint8_t* out = indices + static_cast<std::size_t>(y) * indexStride;
    // No masked pixel equals ~0u, so a row starts with a lookup.
    std::uint32_t last = ~0u;
    std::uint8_t lastIndex = 0;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgb = r[x] & 0xFFFFFFu;
      if (rgb != last) {
        // The colour is in the map because the first pass counted the same pixels, so they must
        // not change during the call.
        lastIndex = index[rgb];
        last = rgb;
      }
      out[x] = lastIndex;
    }
  }
  return palette;
}
