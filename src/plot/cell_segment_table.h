#pragma once

// The segment that one cell of a cross-section plane draws, by case number
// 8*c + 4*d + 2*a + b, where a, b, c, d are 1 for a corner whose Sign is set (F >= 0).
//
// Corners: A (column i - 1, row j - 1), B (column i, row j - 1), C (column i - 1, row j),
// D (column i, row j), numbered 1 to 4. An end point is its corner number with its device
// offset (Dx, Dy) from the cell's lower-left corner A; a case that draws nothing has 0 as
// the corner of its first end point.
struct CellEnd {
  int Corner;  // 0 none, 1 A, 2 B, 3 C, 4 D
  int Dx, Dy;  // each 0 or 1
};

struct CellSegment {
  CellEnd First, Second;
};

inline constexpr CellEnd kCellNone{0, 0, 0};
inline constexpr CellEnd kCellA{1, 0, 0};
inline constexpr CellEnd kCellB{2, 1, 0};
inline constexpr CellEnd kCellC{3, 0, 1};
inline constexpr CellEnd kCellD{4, 1, 1};

inline constexpr CellSegment CellSegmentTable[16] = {
    {kCellNone, kCellNone},  //  0 none
    {kCellA, kCellD},        //  1 B
    {kCellB, kCellC},        //  2 A
    {kCellA, kCellB},        //  3 A, B
    {kCellB, kCellC},        //  4 D
    {kCellB, kCellD},        //  5 B, D
    {kCellA, kCellD},        //  6 A, D (saddle)
    {kCellA, kCellD},        //  7 A, B, D
    {kCellA, kCellD},        //  8 C
    {kCellB, kCellC},        //  9 B, C (saddle)
    {kCellA, kCellC},        // 10 A, C
    {kCellB, kCellC},        // 11 A, B, C
    {kCellC, kCellD},        // 12 C, D
    {kCellB, kCellC},        // 13 B, C, D
    {kCellA, kCellD},        // 14 A, C, D
    {kCellNone, kCellNone},  // 15 all
};
