/*
 * Turns QPainter calls into SVG text that goes to a sink piece by piece. The device writes the
 * header when constructed and lends its sink to the engine, which remembers pen, brush, transform
 * and font as they change and opens a group for them when the next primitive needs one. An
 * underlay waits as a ready element until a primitive or Finish releases it. The order is
 * therefore fixed: construct, set the underlay, paint, end the painter, then Finish, which writes
 * the closing tag.
 */
#include "view/svg_stream.h"

#include <QBuffer>
#include <QPaintEngine>
#include <QPainterPath>
#include <QTextItem>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

constexpr int kDotsPerInch = 96;  // CSS pixels

// std::to_chars gives the shortest text that reads back as the same double and ignores the locale,
// so the decimal mark stays a point.
std::string Number(double v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// A coordinate to a hundredth, as short as it goes: 12.5, 3, -0.07.
std::string Hundredth(double v) {
  if (!std::isfinite(v)) return "0";
  const long long h = std::llround(v * 100);
  // The magnitude is taken in unsigned arithmetic, where even the lowest long long can be negated.
  // The sign is written apart because -7 hundredths has a whole part of 0: it becomes -0.07, while
  // 1250 becomes 12.5.
  const unsigned long long m =
      h < 0 ? 0ULL - static_cast<unsigned long long>(h) : static_cast<unsigned long long>(h);
  std::string out = h < 0 ? "-" : "";
  out += std::to_string(m / 100);
  const unsigned f = static_cast<unsigned>(m % 100);
  if (f != 0) {
    out += '.';
    out += static_cast<char>('0' + f / 10);
    if (f % 10 != 0) out += static_cast<char>('0' + f % 10);
  }
  return out;
}

std::string Color(const QColor& c) {
  // Room for the hash, six digits and the terminator. The colour's alpha is not written.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.red(), c.green(), c.blue());
  return buffer;
}

// Text and attribute values with the five characters XML reserves escaped; characters
// that XML 1.0 does not allow at all (control characters) are dropped.
std::string Escape(const QString& text) {
  std::string out;
  // The bytes are UTF-8 and must be unsigned here: those of a multi-byte character are 0x80 or
  // more and pass the test below, whereas as negative chars they would be dropped.
  for (unsigned char c : text.toStdString()) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (c >= 0x20 || c == '\t' || c == '\n') out += static_cast<char>(c);
    }
  }
  return out;
}

// Appends the pieces in order. (Chains of operator+ on a literal and a temporary make
// GCC 12 at -O3 warn about a memcpy overlap that cannot happen.)
void Append(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view p : pieces) out.append(p.data(), p.size());
}

}  // namespace

class SvgStreamEngine : public QPaintEngine {
 public:
  explicit SvgStreamEngine(SvgStreamDevice::Sink& out) : QPaintEngine(AllFeatures), Out(out) {}

  bool begin(QPaintDevice*) override { return true; }
  // Closes the last group when painting ends; the CloseGroup in Finish then finds nothing open.
  bool end() override {
    CloseGroup();
    return true;
  }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& state) override {
    const DirtyFlags flags = state.state();
    if (flags & DirtyPen) Pen = state.pen();
    if (flags & DirtyBrush) Brush = state.brush();
    if (flags & DirtyTransform) Transform = state.transform();
    if (flags & DirtyFont) Font = state.font();
    // Only marks the group as outdated. Several changes in a row thus cost one new group, written
    // by the next primitive that calls Group.
    if (flags & (DirtyPen | DirtyBrush | DirtyTransform | DirtyFont)) GroupStale = true;
  }

  void drawRects(const QRectF* rects, int count) override {
    Group();
    for (int i = 0; i < count; ++i) {
      const QRectF& r = rects[i];
      std::string rect;
      Append(rect, {"<rect x=\"", Number(r.x()), "\" y=\"", Number(r.y()), "\" width=\"",
                    Number(r.width()), "\" height=\"", Number(r.height()), "\"/>\n"});
      Out(rect);
      // Compared after the transform, against the underlay's own size: for an image of 800 by 600,
      // a rectangle of 400 by 300 at the origin under a scale of 2 counts as full. A smaller one
      // leaves the underlay waiting.
      const QRectF whole = Transform.mapRect(r);
      if (!Underlay.empty() && whole.left() <= 0 && whole.top() <= 0 &&
          whole.right() >= Size.width() && whole.bottom() >= Size.height())
        WriteUnderlay();
    }
  }

  // The underlay's element, outside any group, once.
  void WriteUnderlay() {
    if (Underlay.empty()) return;
    // Inside a group the image would take on the painter's transform. Marking the state stale
    // makes the next call of Group open a fresh one.
    CloseGroup();
    Out(Underlay);
    Underlay.clear();
    GroupStale = true;
  }
  void SetUnderlay(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A null image or a failed PNG encoding leaves the underlay as it was.
    if (image.isNull() || !image.save(&buffer, "PNG")) return;
    Size = image.size();
    std::string element;
    Append(element, {"<image x=\"0\" y=\"0\" width=\"", std::to_string(image.width()),
                     "\" height=\"", std::to_string(image.height()),
                     "\" href=\"data:image/png;base64,", png.toBase64().toStdString(), "\"/>\n"});
    Underlay = std::move(element);
  }
  void drawRects(const QRect* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      const QRectF r(rects[i]);
      drawRects(&r, 1);
    }
  }

  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    // Before Group, since writing the underlay closes whatever group is open.
    WriteUnderlay();
    Group();
    if (mode == PolylineMode) return DrawPolyline(points, count);
    std::string line = "<polygon points=\"";
    for (int i = 0; i < count; ++i) {
      line += Number(points[i].x());
      line += ',';
      line += Number(points[i].y());
      line += ' ';
      // Long polygons go out in pieces: the line itself is never held whole.
      if (line.size() > 65536) {
        Out(line);
        line.clear();
      }
    }
    line += "\"/>\n";
    Out(line);
  }
  // One path: M to the first point, L through the others, each to a hundredth.
  void DrawPolyline(const QPointF* points, int count) {
    std::string d = "<path d=\"M";
    std::string last;
    int written = 0;
    for (int i = 0; i < count; ++i) {
      std::string point = Hundredth(points[i].x()) + "," + Hundredth(points[i].y());
      if (point == last) continue;
      if (written == 1) d += 'L';
      if (written > 1) d += ' ';
      d += point;
      last = std::move(point);
      ++written;
      if (d.size() > 65536) {
        Out(d);
        d.clear();
      }
    }
    d += "\"/>\n";
    Out(d);
  }
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    QPolygonF polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i) polygon << QPointF(points[i]);
    drawPolygon(polygon.constData(), count, mode);
  }

  void drawPath(const QPainterPath& path) override {
    WriteUnderlay();
    Group();
    std::string d;
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      // Qt stores a cubic curve as one curve element and two data elements. The data elements get
      // no letter, so their coordinates follow the C as SVG expects: M0,0 C1,1 2,1 3,0. Unlike a
      // polyline, the path is held whole until written.
      const char kind = e.isMoveTo() ? 'M' : e.isLineTo() ? 'L' : e.isCurveTo() ? 'C' : ' ';
      if (kind != ' ') d += kind;
      Append(d, {Number(e.x), ",", Number(e.y), " "});
    }
    std::string element;
    Append(element, {"<path d=\"", d, "\"/>\n"});
    Out(element);
  }

  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    WriteUnderlay();
    Group();
    const QFont font = item.font();
    // pixelSize is -1 for a font set in points, which are then converted at 96 per inch: 9 points
    // become 12 pixels.
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    std::string text;
    // QPainter draws text in the pen's colour, so that becomes the fill, and the stroke the group
    // sets for lines is switched off. xml:space keeps runs of blanks.
    Append(text, {"<text xml:space=\"preserve\" stroke=\"none\" fill=\"", Color(Pen.color()),
                  "\" x=\"", Number(p.x()), "\" y=\"", Number(p.y()), "\" font-family=\"",
                  Escape(font.family()), "\" font-size=\"", Number(size), "\" font-weight=\"",
                  std::to_string(font.weight()), "\""});
    // A stretch of 0 means none was asked for and 100 is the normal width; neither needs the
    // attribute.
    if (font.stretch() > 0 && font.stretch() != 100)
      Append(text, {" font-stretch=\"", std::to_string(font.stretch()), "%\""});
    Append(text, {">", Escape(item.text()), "</text>\n"});
    Out(text);
  }

  // Pure virtual in QPaintEngine, so it has to be defined even though it writes nothing.
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

  void CloseGroup() {
    if (GroupOpen) Out("</g>\n");
    GroupOpen = false;
  }

 private:
  // Starts a group for the state of the moment when that changed since the last one.
  void Group() {
    if (GroupOpen && !GroupStale) return;
    CloseGroup();
    const QTransform& t = Transform;
    std::string g;
    // Qt's m11, m12, m21, m22, dx, dy are in the order of SVG's matrix(a, b, c, d, e, f).
    Append(g,
           {"<g transform=\"matrix(", Number(t.m11()), ",", Number(t.m12()), ",", Number(t.m21()),
            ",", Number(t.m22()), ",", Number(t.dx()), ",", Number(t.dy()), ")\""});
    if (Brush.style() == Qt::NoBrush)
      g += " fill=\"none\"";
    else
      Append(g, {" fill=\"", Color(Brush.color()), "\""});
    if (Pen.style() == Qt::NoPen) {
      g += " stroke=\"none\"";
    } else {
      // A pen of width 0 is Qt's thinnest line, one pixel wide, whereas a stroke-width of 0 would
      // draw nothing. A cosmetic pen keeps its width under any transform, which non-scaling-stroke
      // expresses.
      Append(g, {" stroke=\"", Color(Pen.color()), "\" stroke-width=\"",
                 Number(Pen.widthF() > 0 ? Pen.widthF() : 1), "\""});
      if (Pen.isCosmetic()) g += " vector-effect=\"non-scaling-stroke\"";
      g += Pen.capStyle() == Qt::FlatCap    ? " stroke-linecap=\"butt\""
           : Pen.capStyle() == Qt::RoundCap ? " stroke-linecap=\"round\""
                                            : " stroke-linecap=\"square\"";
      g += Pen.joinStyle() == Qt::MiterJoin   ? " stroke-linejoin=\"miter\""
           : Pen.joinStyle() == Qt::RoundJoin ? " stroke-linejoin=\"round\""
                                              : " stroke-linejoin=\"bevel\"";
    }
    g += ">\n";
    Out(g);
    GroupOpen = true;
    GroupStale = false;
  }

  // Refers to the device's own Out, which is declared before Engine and so is built before it and
  // destroyed after it.
  SvgStreamDevice::Sink& Out;
  QPen Pen;
  QBrush Brush;
  QTransform Transform;
  QFont Font;
  bool GroupOpen = false;
  bool GroupStale = true;
  QSize Size;
  std::string Underlay;  // the <image> element still to write
};

SvgStreamDevice::SvgStreamDevice(Sink out, QSize size, const QString& title)
    : Size(size), Out(std::move(out)), Engine(std::make_unique<SvgStreamEngine>(Out)) {
  const std::string w = std::to_string(size.width()), h = std::to_string(size.height());
  std::string head;
  Append(head, {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<svg width=\"", w,
                "px\" height=\"", h, "px\" viewBox=\"0 0 ", w, " ", h,
                "\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\">\n<title>", Escape(title),
                "</title>\n"});
  Out(head);
}

// Defined here, where SvgStreamEngine is complete, as unique_ptr needs the full type to delete it.
SvgStreamDevice::~SvgStreamDevice() = default;

QPaintEngine* SvgStreamDevice::paintEngine() const { return Engine.get(); }

void SvgStreamDevice::SetUnderlay(const QImage& image) { Engine->SetUnderlay(image); }

void SvgStreamDevice::Finish() {
  Engine->WriteUnderlay();
  Engine->CloseGroup();
  Out("</svg>\n");
}

int SvgStreamDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
    case PdmWidth:
      return Size.width();
    case PdmHeight:
      return Size.height();
    case PdmWidthMM:
      // An inch is 25.4 mm, kept in integers by scaling both sides by ten: 960 pixels give 254 mm,
      // and fractions are cut off.
      return Size.width() * 254 / (kDotsPerInch * 10);
    case PdmHeightMM:
      return Size.height() * 254 / (kDotsPerInch * 10);
    case PdmNumColors:
      return 0x7fffffff;
    case PdmDepth:
      return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return kDotsPerInch;
    case PdmDevicePixelRatio:
      return 1;
    case PdmDevicePixelRatioScaled:
      // Qt expects this ratio multiplied by its fixed scale, so a ratio of 1 is the scale itself.
      return static_cast<int>(devicePixelRatioFScale());
    default:
      return 0;
  }
}
