#pragma once

#include <memory>
#include <string>

#include "plot/plot.h"
#include "view/command_queue.h"
#include "view/meta_file_writer.h"

class BandedLines;
class PlotCanvas;
class PlotTarget;
class QPainter;

// The drawing device of the view plotter: draws every primitive into the target's
// client area and at the same moment writes it as a record of the plot metafile
// (see MetaFileWriter), so that a repaint (ReplayMetaFile) can draw the picture again
// without computing the plot. Knows nothing of the plot engine.
//
// The painter (TargetDC) is held from Begin to End. When the target gives none, the
// records are still written but nothing is drawn and no setup or text record is
// written. When the metafile cannot be opened, the plot is drawn but not recorded; an
// empty metafile name records nothing on purpose. MetaFileError tells a caller that
// needs the file whether it was written whole.
//
// The records and the lines of the picture are written and drawn on two threads of the
// recorder's own, while the plot goes on: MoveTo, LineTo, Polyline and SetColor only
// queue them, in order (see CommandQueue), so each thread does exactly what a direct call
// would have done, in the same order; the file's bytes and the picture's pixels do not
// change.
// Everything else (the header, the setup, the fill, labels) first waits for the queues
// to run dry and is then done at once. End waits for both; SyncDrawing waits for the
// lines, for a caller that copies the picture while the plot runs.
//
// Colours are 0x00BBGGRR. DrawColor, BackColor and ColorMode are set directly by the
// caller before Begin: a colour picture (ColorMode nonzero) draws each line in the
// DrawColor of the moment, a single-colour picture every line in the DrawColor that
// Begin found.
class CPlotRecorder {
 public:
  CPlotRecorder();
  CPlotRecorder(const CPlotRecorder&) = delete;
  CPlotRecorder& operator=(const CPlotRecorder&) = delete;
  // Hands back a painter still held and closes the metafile.
  ~CPlotRecorder();

  // The target to draw into (not owned; may be null: then Begin does nothing).
  void AttachView(PlotTarget* view);
  // The metafile to write at the next Begin. An empty path records nothing: Begin then
  // opens no file (a preview is drawn this way).
  void SetMetaFileName(const std::string& path);

  // Starts a picture: opens (truncates) the metafile and writes its header, takes the
  // target's painter, fills the client area with BackColor and writes the setup record.
  // Does nothing at all without a target.
  void Begin();
  // Ends the picture: flushes the drawing, hands the painter back and closes the file.
  // The picture stays in the target.
  void End();

  // Record the point and draw to it as a repaint will read the record back: a
  // coordinate of seven characters or more (beyond -99999..999999) is cut or makes the
  // reader skip the record, and the window shows the same.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // Records the colour and makes it DrawColor; draws nothing.
  void SetColor(int color);
  // Records and draws a polyline of sub-pixel points (count >= 2) in a picture of smooth
  // lines: each point rounded to a hundredth of a unit, as the metafile holds it. In a
  // picture of pixel lines the points are rounded to whole ones and go through MoveTo
  // and LineTo, repeats dropped.
  void Polyline(const DevicePointF* points, std::size_t count);
  // Draws a label with its reference point (the top left of its cell) at (x, y), turned
  // by angleDegrees counter-clockwise, in the font of options. A label that would read
  // upside down (cos of the angle below 0, or not a number) is turned by 180 degrees
  // about its middle instead: its point moves to the other end of the text and the
  // angle grows by 180 (reduced by 360 only when it then exceeds 360). Does nothing,
  // and records nothing, without a painter.
  //
  // The label is drawn as the metafile reads it back (its face and text as single
  // words: trailing blanks dropped), so a repaint gives the same pixels.
  void DrawLabel(const AxisOptions& options, double angleDegrees, int x, int y, std::string text);

  // Waits until every line queued so far is in the target's picture (lines of a polyline
  // still pending in the canvas show at its next move or colour change, as without the
  // queue). For a caller that copies the picture while the plot runs; plotting thread.
  void SyncDrawing();

  // ---- Fields: the target, the pen, the picture's form, the metafile ----
  PlotTarget* TargetView = nullptr;
  QPainter* TargetDC = nullptr;
  int DrawColor = 0;
  int BackColor = 0x00FFFFFF;
  int ColorMode = 0;
  // Set before Begin: a picture of smooth lines (the metafile's extension, version 2,
  // anti-aliased drawing); otherwise every line is drawn between whole points.
  int SmoothLines = 0;
  MetaFileWriter MetaFile;
  std::string MetaFileName;
  // After End: 0 when the picture's metafile was written whole (or none was asked for),
  // else the errno of the failure (it could not be created, a write or the close failed).
  int MetaFileError = 0;
  // Threads that draw the lines of a raster picture at the next Begin (0: one per core).
  // The picture is the same for every number.
  unsigned DrawThreads = 0;

 private:
  // A record of the metafile: 'M' move, 'D' draw (x, y), 'C' colour (x); 'm' and 'd'
  // with x and y in hundredths.
  struct RecordCommand {
    char Kind;
    long long X, Y;
  };
  // A step of the canvas: a move (Line false) or a line in Color, to a device point that
  // may have a fraction.
  struct DrawCommand {
    bool Line;
    int Color;
    double X, Y;
  };
  // Both queues run dry: what follows may use MetaFile and Canvas directly.
  void Drain();

  std::unique_ptr<PlotCanvas> Canvas;  // the drawing state while TargetDC is held
  std::unique_ptr<BandedLines> Lines;  // the lines of a raster picture, when there is one
  int SelectedPen = 0;                 // the pen of a single-colour picture
  // Declared after what their threads use, so destroyed (and stopped) first.
  CommandQueue<RecordCommand> Records;  // to MetaFile, while it is open
  CommandQueue<DrawCommand> Draws;      // to Canvas, while it exists
};
