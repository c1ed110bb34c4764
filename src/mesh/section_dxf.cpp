// The sheets as a DXF drawing (AutoCAD 2000, AC1015): the smallest set of tables and
// objects a reader expects, with handles, and the entities in model space.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/section_sheets.h"

namespace {

// Single-stroke digits for engraving, in a box 0.6 wide and 1 high (origin at the bottom
// left), each a few strokes of a polyline; the digits stand 0.8 apart.
struct Stroke {
  // How many of the sixteen points are used; the rest stay zero and are not read. The digit 8
  // fills all sixteen, so a longer stroke needs a larger array.
  int count;
  float points[16][2];
};
struct Digit {
  int count;
  Stroke strokes[2];
};
// The gap between two digits is the difference, 0.2 of the height. The writer below takes it off
// once, because the last digit has none after it.
constexpr double kDigitWidth = 0.6, kDigitAdvance = 0.8;
// clang-format off
const Digit kDigits[10] = {
    {1, {{9, {{0.1f, 0}, {0.5f, 0}, {0.6f, 0.1f}, {0.6f, 0.9f}, {0.5f, 1}, {0.1f, 1}, {0, 0.9f}, {0, 0.1f}, {0.1f, 0}}}}},
    {2, {{3, {{0.1f, 0.8f}, {0.3f, 1}, {0.3f, 0}}}, {2, {{0.1f, 0}, {0.5f, 0}}}}},
    {1, {{7, {{0, 0.85f}, {0.15f, 1}, {0.45f, 1}, {0.6f, 0.85f}, {0.6f, 0.6f}, {0, 0}, {0.6f, 0}}}}},
    {2, {{7, {{0, 0.9f}, {0.1f, 1}, {0.5f, 1}, {0.6f, 0.9f}, {0.6f, 0.6f}, {0.5f, 0.5f}, {0.2f, 0.5f}}},
         {6, {{0.5f, 0.5f}, {0.6f, 0.4f}, {0.6f, 0.1f}, {0.5f, 0}, {0.1f, 0}, {0, 0.1f}}}}},
    {1, {{4, {{0.45f, 0}, {0.45f, 1}, {0, 0.3f}, {0.6f, 0.3f}}}}},
    {1, {{8, {{0.6f, 1}, {0, 1}, {0, 0.55f}, {0.45f, 0.55f}, {0.6f, 0.4f}, {0.6f, 0.15f}, {0.45f, 0}, {0, 0}}}}},
    {1, {{10, {{0.55f, 1}, {0.2f, 1}, {0, 0.7f}, {0, 0.1f}, {0.1f, 0}, {0.5f, 0}, {0.6f, 0.1f}, {0.6f, 0.45f}, {0.5f, 0.55f}, {0, 0.55f}}}}},
    {1, {{3, {{0, 1}, {0.6f, 1}, {0.2f, 0}}}}},
    {1, {{16, {{0.1f, 0.5f}, {0, 0.6f}, {0, 0.9f}, {0.1f, 1}, {0.5f, 1}, {0.6f, 0.9f}, {0.6f, 0.6f}, {0.5f, 0.5f},
               {0.1f, 0.5f}, {0, 0.4f}, {0, 0.1f}, {0.1f, 0}, {0.5f, 0}, {0.6f, 0.1f}, {0.6f, 0.4f}, {0.5f, 0.5f}}}}},
    {1, {{10, {{0.05f, 0}, {0.4f, 0}, {0.6f, 0.3f}, {0.6f, 0.9f}, {0.5f, 1}, {0.1f, 1}, {0, 0.9f}, {0, 0.55f}, {0.1f, 0.45f}, {0.6f, 0.45f}}}}},
};
// clang-format on

class Dxf {
 public:
  // The sink is held by reference, so it must outlive this object.
  explicit Dxf(const ByteSink& sink) : sink_(sink) {}

  // Appends one group: the code on a line of its own, padded to three characters, then the value
  // on the next line. Text gathers in out_ and goes to the sink once more than 1 MiB is waiting,
  // so a large drawing is never held whole.
  void Code(int code, const std::string& value) {
    char c[8];
    std::snprintf(c, sizeof c, "%3d\n", code);
    out_ += c;
    out_ += value;
    out_ += '\n';
    if (out_.size() > (1 << 20)) Flush();
  }
  void Code(int code, int value) { Code(code, std::to_string(value)); }
  // Four decimals with the trailing zeros cut, but one digit always left after the point, so that
  // the value still reads as a real: 12.5000 becomes 12.5 and 3.0000 becomes 3.0.
  void Real(int code, double value) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", value);
    std::string s = b;
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (s.back() == '.') s += '0';
    // A tiny negative such as -0.00001 prints as -0.0000 and is trimmed to -0.0; the sign is
    // dropped.
    if (s == "-0.0") s = "0.0";
    Code(code, s);
  }
  // A new handle, as hex.
  std::string Handle() {
    char b[16];
    std::snprintf(b, sizeof b, "%X", next_++);
    return b;
  }
  // The handle the next call of Handle() will give, without using it up.
  unsigned NextHandle() const { return next_; }
  // A refusal by the sink sticks: later text is thrown away unsent and each later call returns
  // false, so checking the last call is enough. The buffer is emptied either way and cannot grow
  // after a failure.
  bool Flush() {
    if (ok_ && !out_.empty()) ok_ = sink_(out_.data(), out_.size());
    out_.clear();
    return ok_;
  }

 private:
  const ByteSink& sink_;
  std::string out_;
  unsigned next_ = 0x100;  // below: the fixed handles of the tables
  bool ok_ = true;
};

// Opens a table only. The caller writes as many records as entries says and then the ENDTAB.
void Table(Dxf& d, const char* name, const char* handle, int entries) {
  d.Code(0, "TABLE");
  d.Code(2, name);
  d.Code(5, handle);
  d.Code(330, "0");
  d.Code(100, "AcDbSymbolTable");
  d.Code(70, entries);
}

// The groups that the records of all tables begin with; what is particular to a type follows from
// the caller. The owner must be the handle given to the table the record stands in.
void Record(Dxf& d, const char* type, const char* handle, const char* owner, const char* subclass,
            const char* name) {
  d.Code(0, type);
  // DIMSTYLE records carry their handle in group 105, the others in group 5. The std::string makes
  // this a comparison of text and not of pointers.
  d.Code(type == std::string("DIMSTYLE") ? 105 : 5, handle);
  d.Code(330, owner);
  d.Code(100, "AcDbSymbolTableRecord");
  d.Code(100, subclass);
  d.Code(2, name);
  d.Code(70, 0);
}

void Layer(Dxf& d, const char* handle, const char* name, int colour) {
  Record(d, "LAYER", handle, "2", "AcDbLayerTableRecord", name);
  d.Code(62, colour);
  d.Code(6, "Continuous");
  d.Code(370, -3);
}

void Linetype(Dxf& d, const char* handle, const char* name, const char* description) {
  Record(d, "LTYPE", handle, "5", "AcDbLinetypeTableRecord", name);
  d.Code(3, description);
  d.Code(72, 65);
  d.Code(73, 0);
  d.Real(40, 0);
}

// The extents run from the origin to the layout's size, since every sheet is placed inside that
// rectangle. The handseed has to be greater than any handle in the file, which is why the caller
// works it out before anything is written.
void Header(Dxf& d, const SheetLayout& layout, const std::string& handseed) {
  d.Code(0, "SECTION");
  d.Code(2, "HEADER");
  d.Code(9, "$ACADVER");
  d.Code(1, "AC1015");
  d.Code(9, "$HANDSEED");
  d.Code(5, handseed);
  d.Code(9, "$INSUNITS");
  d.Code(70, 4);  // millimetres
  d.Code(9, "$MEASUREMENT");
  d.Code(70, 1);  // metric
  d.Code(9, "$EXTMIN");
  d.Real(10, 0);
  d.Real(20, 0);
  d.Real(30, 0);
  d.Code(9, "$EXTMAX");
  d.Real(10, layout.width);
  d.Real(20, layout.height);
  d.Real(30, 0);
  d.Code(0, "ENDSEC");
  d.Code(0, "SECTION");
  d.Code(2, "CLASSES");
  d.Code(0, "ENDSEC");
}

// The handles here and those given to Block are fixed hex numbers, all different and below 0x100,
// where Dxf::Handle() starts, so the two sets cannot clash. A new record needs an unused handle
// below that and a higher entry count in its Table call.
void Tables(Dxf& d, const SheetLayout& layout) {
  d.Code(0, "SECTION");
  d.Code(2, "TABLES");
  Table(d, "VPORT", "8", 1);
  Record(d, "VPORT", "29", "8", "AcDbViewportTableRecord", "*Active");
  d.Real(10, 0);
  d.Real(20, 0);
  d.Real(11, 1);
  d.Real(21, 1);
  // The view is centred on the drawing and as high as it, so the drawing opens in full. The aspect
  // two lines on falls back to 1 when the height is zero, which avoids a division by zero.
  d.Real(12, layout.width / 2);
  d.Real(22, layout.height / 2);
  d.Real(40, layout.height);
  d.Real(41, layout.height > 0 ? layout.width / layout.height : 1);
  d.Code(0, "ENDTAB");
  Table(d, "LTYPE", "5", 3);
  Linetype(d, "14", "ByBlock", "");
  Linetype(d, "15", "ByLayer", "");
  Linetype(d, "16", "Continuous", "Solid line");
  d.Code(0, "ENDTAB");
  Table(d, "LAYER", "2", 3);
  Layer(d, "10", "0", 7);
  Layer(d, "17", "CUT", 1);
  Layer(d, "18", "ENGRAVE", 5);
  d.Code(0, "ENDTAB");
  Table(d, "STYLE", "3", 1);
  Record(d, "STYLE", "11", "3", "AcDbTextStyleTableRecord", "Standard");
  d.Real(40, 0);
  d.Real(41, 1);
  d.Real(50, 0);
  d.Code(71, 0);
  d.Real(42, 2.5);
  d.Code(3, "txt");
  d.Code(4, "");
  d.Code(0, "ENDTAB");
  Table(d, "VIEW", "6", 0);
  d.Code(0, "ENDTAB");
  Table(d, "UCS", "7", 0);
  d.Code(0, "ENDTAB");
  Table(d, "APPID", "9", 1);
  Record(d, "APPID", "12", "9", "AcDbRegAppTableRecord", "ACAD");
  d.Code(0, "ENDTAB");
  Table(d, "DIMSTYLE", "A", 1);
  d.Code(100, "AcDbDimStyleTable");
  Record(d, "DIMSTYLE", "27", "A", "AcDbDimStyleTableRecord", "Standard");
  d.Code(0, "ENDTAB");
  Table(d, "BLOCK_RECORD", "1", 2);
  Record(d, "BLOCK_RECORD", "1F", "1", "AcDbBlockTableRecord", "*Model_Space");
  Record(d, "BLOCK_RECORD", "1B", "1", "AcDbBlockTableRecord", "*Paper_Space");
  d.Code(0, "ENDTAB");
  d.Code(0, "ENDSEC");
}

// Writes a block without content; the drawing's entities go to the ENTITIES section and name the
// model space record as their owner. The owner passed here must be the block record of the same
// name in Tables.
void Block(Dxf& d, const char* begin, const char* end, const char* owner, const char* name,
           bool paper) {
  d.Code(0, "BLOCK");
  d.Code(5, begin);
  d.Code(330, owner);
  d.Code(100, "AcDbEntity");
  if (paper) d.Code(67, 1);
  d.Code(8, "0");
  d.Code(100, "AcDbBlockBegin");
  d.Code(2, name);
  d.Code(70, 0);
  d.Real(10, 0);
  d.Real(20, 0);
  d.Real(30, 0);
  d.Code(3, name);
  d.Code(1, "");
  d.Code(0, "ENDBLK");
  d.Code(5, end);
  d.Code(330, owner);
  d.Code(100, "AcDbEntity");
  if (paper) d.Code(67, 1);
  d.Code(8, "0");
  d.Code(100, "AcDbBlockEnd");
}

// A polyline in model space: points as x0, y0, x1, y1, ... in millimetres.
void Polyline(Dxf& d, const char* layer, const std::vector<double>& xy, bool closed) {
  // Each call uses up exactly one handle. The count made for $HANDSEED relies on this.
  d.Code(0, "LWPOLYLINE");
  d.Code(5, d.Handle());
  d.Code(330, "1F");
  d.Code(100, "AcDbEntity");
  d.Code(8, layer);
  d.Code(100, "AcDbPolyline");
  d.Code(90, static_cast<int>(xy.size() / 2));
  // With the closed flag the reader draws the last side itself, so callers do not repeat the first
  // point.
  d.Code(70, closed ? 1 : 0);
  d.Real(43, 0);
  for (std::size_t k = 0; k + 1 < xy.size(); k += 2) {
    d.Real(10, xy[k]);
    d.Real(20, xy[k + 1]);
  }
}

}  // namespace

// Writes the whole drawing to the sink and returns an empty string, or a message when the sink
// refused some of it.
std::string WriteSectionsDxf(const std::vector<SectionSheet>& sheets, const SheetGeometry& geometry,
                             double mmPerUnit, const std::string& title, const ByteSink& sink) {
  (void)title;  // a DXF header has no place for a title that every reader keeps
  const SheetLayout layout = LayOutSheets(sheets, geometry, mmPerUnit);
  // The entities' handles are counted first, so that $HANDSEED (the next free handle)
  // can stand in the header before them.
  unsigned entities = 0;
  // This count has to mirror the drawing loops further down: one handle for each loop, and one for
  // each stroke of the number at each label. Plane 13 with two loops and one label takes 2 + (2 +
  // 2) * 1 = 6.
  for (const SheetPlace& place : layout.places) {
    const SectionSheet& sheet = sheets[place.sheet];
    entities += static_cast<unsigned>(sheet.loops.size());
    unsigned strokes = 0;
    for (char c : std::to_string(sheet.plane))
      strokes += static_cast<unsigned>(kDigits[c - '0'].count);
    entities += strokes * static_cast<unsigned>(sheet.labels.size());
  }
  Dxf d(sink);
  char seed[16];
  // The 2 is for the two dictionaries written after the entities. With 6 entities the polylines
  // take 100 to 105, the dictionaries 106 and 107, and the seed is 108, all in hex.
  std::snprintf(seed, sizeof seed, "%X", d.NextHandle() + entities + 2);
  Header(d, layout, seed);
  Tables(d, layout);
  d.Code(0, "SECTION");
  d.Code(2, "BLOCKS");
  Block(d, "20", "21", "1F", "*Model_Space", false);
  Block(d, "1C", "1D", "1B", "*Paper_Space", true);
  d.Code(0, "ENDSEC");
  d.Code(0, "SECTION");
  d.Code(2, "ENTITIES");
  std::vector<double> xy;
  for (const SheetPlace& place : layout.places) {
    const SectionSheet& sheet = sheets[place.sheet];
    // DXF's y runs up: the sheet's top edge is at layout.height - place.y.
    const double top = layout.height - place.y;
    auto X = [&](double u) { return place.x + (u - geometry.uMin) * mmPerUnit; };
    auto Y = [&](double v) { return top - (geometry.vMax - v) * mmPerUnit; };
    for (const auto& loop : sheet.loops) {
      xy.clear();
      for (std::size_t k = 0; k + 1 < loop.size(); k += 2) {
        xy.push_back(X(loop[k]));
        xy.push_back(Y(loop[k + 1]));
      }
      Polyline(d, "CUT", xy, true);
    }
    const std::string n = std::to_string(sheet.plane);
    // The number's width for a height of 1: two digits give 0.8 * 2 - 0.2 = 1.4.
    const double width =
        kDigitAdvance * static_cast<double>(n.size()) - (kDigitAdvance - kDigitWidth);
    for (const SheetLabel& label : sheet.labels) {
      const NumberPlace at = PlaceNumber(sheet, label, width, geometry, mmPerUnit);
      const double h = at.heightMm;
      // The lower left corner of the number, so that its box is centred on the place found for it.
      const double x0 = X(at.u) - 0.5 * width * h, y0 = Y(at.v) - 0.5 * h;
      for (std::size_t c = 0; c < n.size(); ++c) {
        const Digit& digit = kDigits[n[c] - '0'];
        for (int s = 0; s < digit.count; ++s) {
          xy.clear();
          for (int p = 0; p < digit.strokes[s].count; ++p) {
            // Digit c starts 0.8 * c heights from the left. At a height of 5 mm the right edge of
            // a second digit lies at (0.8 + 0.6) * 5 = 7 mm, which is the width 1.4 * 5.
            xy.push_back(
                x0 + (kDigitAdvance * static_cast<double>(c) + digit.strokes[s].points[p][0]) * h);
            xy.push_back(y0 + digit.strokes[s].points[p][1] * h);
          }
          Polyline(d, "ENGRAVE", xy, false);
        }
      }
    }
  }
  d.Code(0, "ENDSEC");
  // The objects: the root dictionary and its (empty) group dictionary.
  const std::string root = d.Handle(), groups = d.Handle();
  d.Code(0, "SECTION");
  d.Code(2, "OBJECTS");
  d.Code(0, "DICTIONARY");
  d.Code(5, root);
  d.Code(330, "0");
  d.Code(100, "AcDbDictionary");
  d.Code(281, 1);
  d.Code(3, "ACAD_GROUP");
  // The root's entry points to the group dictionary, which names the root as its owner below; the
  // two handles must agree.
  d.Code(350, groups);
  d.Code(0, "DICTIONARY");
  d.Code(5, groups);
  d.Code(330, root);
  d.Code(100, "AcDbDictionary");
  d.Code(281, 1);
  d.Code(0, "ENDSEC");
  d.Code(0, "EOF");
  // The last flush sends what is left and also reports a failure of any earlier one.
  return d.Flush() ? "" : "the file could not be written";
}
