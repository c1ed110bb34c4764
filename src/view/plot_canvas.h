#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QSize>

#include <string>

#include "view/smooth_stroker.h"

class QPainter;

// The drawing primitives of a plot picture on a QPainter, shared by the view plotter
// (drawing while it records) and the replay of a metafile, so that a repaint gives
// the same pixels as the plot drew.
//
// Mapping: device point (x, y) is pixel column x and pixel row height - y of the
// client area: the origin is the bottom-left corner and y grows upward. Points are not
// scaled: a picture replayed into another size keeps its distance from the bottom-left
// corner and is cut at the top and right.
//
// Fonts need a QGuiApplication (the offscreen platform serves).
//
// The state is that of a fresh device context: current point (0, 0), background colour
// white, black text. Lines are solid, one pixel wide, not antialiased; consecutive
// lines of one colour are drawn as one polyline of at most 4096 points (a vector output
// then gets one path instead of thousands of segments), so drawing completes at the next
// move, colour change, fill, text, Flush or destruction.
//
// Smooth (SetSmooth, a picture of smooth lines): every line is drawn anti-aliased, with
// round joins and caps (on a raster picture by SmoothStroker, elsewhere by the painter), through
// the centres of the pixels its device points name (device point (x, y) is the centre of pixel
// column x, row height - y), so that a smooth line at whole points covers the pixels a pixel line
// would. Sub-pixel points (MoveToF, LineToF) are taken as given; callers hand them over in
// hundredths as the metafile holds them, so that a plot and its replays draw the same points.
class PlotCanvas {
 public:
  // Saves the painter's state; the destructor flushes and restores it.
  PlotCanvas(QPainter& painter, QSize client);
  PlotCanvas(const PlotCanvas&) = delete;
  PlotCanvas& operator=(const PlotCanvas&) = delete;
  ~PlotCanvas();

  QSize ClientSize() const { return Client; }

  // Fills the whole client area and makes the colour the background of later texts.
  void Fill(int backColor);
  void MoveTo(int x, int y);
  // A line from the current point to (x, y), in the pen colour; (x, y) becomes current.
  void LineTo(int x, int y, int penColor);
  // The same for sub-pixel device points.
  void MoveToF(double x, double y);
  void LineToF(double x, double y, int penColor);
  // Anti-aliased lines from now on (or not); draws what is pending first.
  void SetSmooth(bool smooth);
  bool Smooth() const { return SmoothLines; }
  // Width and height of the text, drawn level in the font of the description.
  QSize TextExtent(const std::string& face, long height, long width, const std::string& text) const;
  // Black text with its reference point (the top left of its cell, before turning) at
  // (x, y), turned counter-clockwise by escapement tenths of a degree, on an opaque box
  // of the background colour.
  void Text(int x, int y, long height, long width, long escapement, const std::string& face,
            const std::string& text);
  void Flush();

  // The longest polyline gathered before it is drawn: a file whose pen never changes
  // (one colour, no moves) must not gather all of its points in memory. (BandedLines
  // gathers its runs the same way.)
  static constexpr qsizetype kMaxPolylinePoints = 4096;

  // 0x00BBGGRR to a Qt colour (the top byte is ignored).
  static QColor ToQColor(int colorRef);
  // The pen of every line: solid, one pixel; flat caps and miter joins, or round ones for
  // smooth lines.
  static QPen LinePen(int colorRef, bool smooth = false);
  // A font as a font description gives it: a positive height is the height of the
  // character cell, a negative one the height of the characters, 0 the default (12);
  // a width other than 0 sets the average character width. Heights beyond 1000 and
  // widths beyond 1000 are taken as 1000 (a larger font cannot fit any window), of
  // either sign and whatever the value (LONG_MIN included).
  // An unknown face is replaced by the platform's nearest match.
  static QFont MakeFont(const std::string& face, long height, long width);

 private:
  QPointF Pixel(double x, double y) const;

  QPainter& Painter;
  QSize Client;
  int BackColor = 0x00FFFFFF;
  double CurX = 0, CurY = 0;
  bool SmoothLines = false;
  QPolygonF Pending;
  int PendingColor = 0;
  // The pen last given to the painter; only the canvas sets pens between its saves.
  bool PenSet = false;
  int PenColor = 0;
  // Smooth lines on a raster picture are drawn by the program's own stroker (the pixels
  // BandedLines draws too); elsewhere by the painter.
  bool OwnSmooth = false;
  SmoothStroker::Picture Raster;
  SmoothStroker Stroker;
};
