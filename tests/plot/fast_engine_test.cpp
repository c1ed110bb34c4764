// The fast engine against the reference engine: the same device calls, byte for byte, for
// every seed surface, at several sizes, angles and clipping modes, on 1, 2 and 7 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "expression/equation.h"
#include "plot/surface_plot.h"
#include "tests/plot/seed_surfaces.h"

namespace {

struct Texts {
  std::string f, c[8];
};

std::unique_ptr<CEquation> Compile(const Texts& t) {
  auto eq = std::make_unique<CEquation>();
  EXPECT_EQ(
      eq->LoadProgram(t.f.c_str(), t.c[0].c_str(), t.c[1].c_str(), t.c[2].c_str(), t.c[3].c_str(),
                      t.c[4].c_str(), t.c[5].c_str(), t.c[6].c_str(), t.c[7].c_str()),
      0)
      << t.f << ": " << eq->StatusText;
  return eq;
}

// The cylinder about the main diagonal (the program's own clip function).
int Cylinder(double radius, double x, double y, double z) {
  const double r = std::sqrt(x * x + y * y + z * z);
  if (r == 0 || std::isnan(r)) return 1;
  const double theta = std::acos((x + y + z) / (std::sqrt(3.0) * r));
  const double d = std::fabs(r * std::sin(theta));
  return (d <= radius || std::isnan(d)) ? 1 : 0;
}

// The colour of EquationPlot::ColorAt.
int Slabs(double x, double y, double z) {
  return static_cast<int>(std::floor((x + y + z) * 3)) & 7;
}

// A sampler with an equation of its own, in the math mode asked for; with colors, it also
// gives the plotter's colours.
class EquationSampler : public SurfaceSampler {
 public:
  EquationSampler(const CEquation& eq, PlotMath math, bool clip, double radius, bool colors)
      : Eq(std::make_unique<CEquation>(eq)), Clip(clip), Colors(colors), Radius(radius) {
    BatchOptions options;
    options.math = math == PlotMath::Exact ? MathMode::Exact : MathMode::Fast;
    Eq->SetBatchOptions(options);
  }
  void Values(const double* x, const double* y, const double* z, double* out,
              std::size_t n) override {
    // Fails at the rows of the picture's lower half: some bands go through, some throw.
    if (Throws != 0 && n > 0 && y[0] < 0) {
      if (Throws == 1) throw std::runtime_error("the sampler's own error");
      throw std::bad_alloc();
    }
    Eq->EvaluateBatch(x, y, z, out, n);
  }
  int Throws = 0;  // 1: a std::runtime_error, 2: std::bad_alloc
  bool HasClipFunction() const override { return Clip; }
  int ClipValue(double x, double y, double z) override { return Cylinder(Radius, x, y, z); }
  bool HasColor() const override { return Colors; }
  int ColorValue(double x, double y, double z) override { return Slabs(x, y, z); }

 private:
  std::unique_ptr<CEquation> Eq;
  bool Clip, Colors;
  double Radius;
};

// A device that logs its calls, F from a compiled equation.
class EquationPlot : public CSurfacePlot {
 public:
  explicit EquationPlot(const Texts& t) : Eq(Compile(t)) {}

  std::unique_ptr<CEquation> Eq;
  std::string Log;
  bool GiveSampler = true;
  bool SamplerClips = true;
  bool SamplerColors = false;
  long ColorQueries = 0;
  int AbortAtPoll = -1;   // PollAbort stops the plot on this poll (0: before plane 0)
  int SamplerThrows = 0;  // EquationSampler::Throws
  int Polls = 0;

  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Log += buffer;
    Log += '\n';
  }
  void DeviceMoveTo(int x, int y) override { Add("M %d,%d", x, y); }
  void DeviceLineTo(int x, int y) override { Add("L %d,%d", x, y); }
  void DeviceText(const AxisOptions&, double angle, int x, int y, std::string text) override {
    Add("T %.17g %d,%d %s", angle, x, y, text.c_str());
  }
  void DeviceColor(int color) override { Add("C %d", color); }
  void DevicePolyline(const DevicePointF* points, std::size_t count) override {
    std::string line = "P";
    char buffer[64];
    for (std::size_t k = 0; k < count; ++k) {
      std::snprintf(buffer, sizeof buffer, " %.17g,%.17g", points[k].X, points[k].Y);
      line += buffer;
    }
    Log += line + "\n";
  }
  int ColorAt(double x, double y, double z) override {
    ++ColorQueries;
    return Slabs(x, y, z);
  }
  void BeginPlot() override { Add("BeginPlot"); }
  void EndPlot() override { Add("EndPlot"); }
  void BeginAxes() override { Add("BeginAxes"); }
  void EndAxes() override { Add("EndAxes"); }
  void BeginPlane(double w) override { Add("BeginPlane %.17g", w); }
  void EndPlane(double w) override { Add("EndPlane %.17g", w); }
  void PollAbort() override {
    Add("PollAbort");
    if (Polls++ == AbortAtPoll) AbortRequested = 1;
  }
  double SurfaceValue(double x, double y, double z) override { return Eq->Evaluate(x, y, z); }
  int ClipFunction(double x, double y, double z) override {
    return Cylinder(SphereRadius, x, y, z);
  }
  std::unique_ptr<SurfaceSampler> CreateSampler(PlotMath math) override {
    if (!GiveSampler) return nullptr;
    auto s =
        std::make_unique<EquationSampler>(*Eq, math, SamplerClips, SphereRadius, SamplerColors);
    s->Throws = SamplerThrows;
    return s;
  }
};

struct View {
  int width, height;
  double tilt, rotate;  // NaN: the seed's own
  unsigned planes;
  int clipMode;  // -1: the seed's own
  int invert;
};

// Sets the plotter up from a seed as the Draw Plot command does, with the view's changes.
void SetUp(EquationPlot& p, const Seed& s, const View& v) {
  p.SetRanges(s.Number("XMin"), s.Number("XMax"), s.Number("YMin"), s.Number("YMax"),
              s.Number("ZMin"), s.Number("ZMax"));
  p.SetViewAngles(std::isnan(v.tilt) ? s.Number("XYTilt") : v.tilt,
                  std::isnan(v.rotate) ? s.Number("ZRotate") : v.rotate);
  p.SetPlanes(v.planes, 1);
  p.SetWindow(0, 0, v.width, v.height, s.Number("PlotScale"));
  p.SetAxisOptions(1, nullptr);
  p.SphereRadius = std::fabs(s.Number("SphereRadius"));
  p.SphereXCenter = s.Number("SphereXCenter");
  p.SphereYCenter = s.Number("SphereYCenter");
  p.SphereZCenter = s.Number("SphereZCenter");
  p.UseSpherical = s.Dword("UseSpherical") != 0 ? 1 : 0;
  p.ClipMode = v.clipMode < 0 ? static_cast<int>(s.Dword("ClipMode")) : v.clipMode;
  p.InvertClip = v.clipMode < 0 ? static_cast<int>(s.Dword("InvertClip")) : v.invert;
}

Texts TextsOf(const Seed& s) {
  Texts t;
  t.f = s.Text("PlotEquation");
  static const char* const kConstants[8] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"};
  for (int k = 0; k < 8; ++k) t.c[k] = s.Text(kConstants[k]);
  return t;
}

struct Outcome {
  std::string log;
  PlotEngineStats stats;
  int result;
  long colorQueries;
};

Outcome Draw(const Seed& s, const View& v, PlotEngineOptions options,
             const std::function<void(EquationPlot&)>& change = nullptr) {
  EquationPlot p(TextsOf(s));
  SetUp(p, s, v);
  p.EngineOptions = options;
  if (change) change(p);
  Outcome r;
  r.result = p.Plot();
  r.log = std::move(p.Log);
  r.stats = p.EngineStats;
  r.colorQueries = p.ColorQueries;
  return r;
}

// The segments a log draws, as "x1,y1 x2,y2" with the multiplicity of each.
std::map<std::string, int> Segments(const std::string& log) {
  std::map<std::string, int> out;
  std::istringstream in(log);
  std::string line;
  int px = 0, py = 0;
  while (std::getline(in, line)) {
    int x, y;
    if (std::sscanf(line.c_str(), "M %d,%d", &x, &y) == 2) {
      px = x;
      py = y;
    } else if (std::sscanf(line.c_str(), "L %d,%d", &x, &y) == 2) {
      ++out[std::to_string(px) + "," + std::to_string(py) + " " + std::to_string(x) + "," +
            std::to_string(y)];
      px = x;
      py = y;
    }
  }
  return out;
}

// Points every fifth of a pixel along the polylines a log draws, per plane. The drawing
// simplifies each polyline as a whole, so where two pictures hide different pieces their
// polylines differ in more than those pieces: they are compared by the places they cover.
using PlanePoints = std::vector<std::vector<std::pair<double, double>>>;
PlanePoints PolylinePoints(const std::string& log) {
  PlanePoints out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("BeginPlane", 0) == 0) out.emplace_back();
    if (line.rfind("P ", 0) != 0 || out.empty()) continue;
    std::istringstream points(line.substr(2));
    std::string point;
    double x, y, px = 0, py = 0;
    bool first = true;
    while (points >> point) {
      if (std::sscanf(point.c_str(), "%lf,%lf", &x, &y) != 2) continue;
      if (!first) {
        const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(x - px, y - py) * 5)));
        for (int k = 1; k <= steps; ++k)
          out.back().emplace_back(px + (x - px) * k / steps, py + (y - py) * k / steps);
      } else {
        out.back().emplace_back(x, y);
      }
      first = false;
      px = x;
      py = y;
    }
  }
  return out;
}

int PointCount(const PlanePoints& p) {
  int n = 0;
  for (const auto& plane : p) n += static_cast<int>(plane.size());
  return n;
}

// The points of a that lie further than half a pixel from every point of b on the same
// plane.
int Uncovered(const PlanePoints& a, const PlanePoints& b) {
  int n = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    std::map<std::pair<int, int>, std::vector<std::pair<double, double>>> cells;
    if (k < b.size())
      for (const auto& q : b[k])
        cells[{static_cast<int>(std::floor(q.first)), static_cast<int>(std::floor(q.second))}]
            .push_back(q);
    for (const auto& q : a[k]) {
      const int cx = static_cast<int>(std::floor(q.first)),
                cy = static_cast<int>(std::floor(q.second));
      bool near = false;
      for (int dx = -1; dx <= 1 && !near; ++dx)
        for (int dy = -1; dy <= 1 && !near; ++dy) {
          auto it = cells.find({cx + dx, cy + dy});
          if (it == cells.end()) continue;
          for (const auto& r : it->second)
            if (std::hypot(r.first - q.first, r.second - q.second) <= 0.5) {
              near = true;
              break;
            }
        }
      if (!near) ++n;
    }
  }
  return n;
}

// Points of either picture's polylines that the other does not cover.
int PolylineDifference(const std::string& a, const std::string& b) {
  const PlanePoints pa = PolylinePoints(a), pb = PolylinePoints(b);
  return Uncovered(pa, pb) + Uncovered(pb, pa);
}

// Segments in one map and not the other, counted both ways.
int SegmentDifference(const std::map<std::string, int>& a, const std::map<std::string, int>& b) {
  int d = 0;
  for (const auto& [k, n] : a) {
    auto it = b.find(k);
    d += std::abs(n - (it == b.end() ? 0 : it->second));
  }
  for (const auto& [k, n] : b)
    if (a.find(k) == a.end()) d += n;
  return d;
}

const double kSeedAngle = std::nan("");

// Views every seed is drawn in: the seed's own look; the view straight down the z axis
// and the one from the side (tilt 0 and 90), three bands of rows; a window offset from
// the origin is covered by the driver's own tests.
const View kViews[] = {
    {48, 36, kSeedAngle, kSeedAngle, 12, -1, 0},
    {37, 130, 0, 0, 9, -1, 0},
    {61, 45, 90, 30, 10, -1, 0},
};

// The clipping modes, each with and without inversion, spread over the seeds.
const View kClipViews[] = {
    {44, 70, kSeedAngle, kSeedAngle, 10, 1, 0}, {44, 70, kSeedAngle, kSeedAngle, 10, 1, 1},
    {44, 70, kSeedAngle, kSeedAngle, 10, 2, 0}, {44, 70, kSeedAngle, kSeedAngle, 10, 2, 1},
    {44, 70, kSeedAngle, kSeedAngle, 10, 3, 0}, {44, 70, kSeedAngle, kSeedAngle, 10, 3, 1},
};

void CompareEngines(const Seed& s, const View& v) {
  SCOPED_TRACE(s.name + " " + std::to_string(v.width) + "x" + std::to_string(v.height) + " tilt " +
               std::to_string(v.tilt) + " clip " + std::to_string(v.clipMode) +
               (v.invert ? " inverted" : ""));
  PlotEngineOptions reference;
  reference.engine = PlotEngine::Reference;
  const Outcome ref = Draw(s, v, reference);
  ASSERT_EQ(ref.result, 0);
  ASSERT_EQ(ref.stats.engine, PlotEngine::Reference);
  const auto refSegments = Segments(ref.log);
  std::string fastLog;
  for (unsigned threads : {1u, 2u, 7u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    PlotEngineOptions exact;
    exact.math = PlotMath::Exact;
    exact.threads = threads;
    const Outcome e = Draw(s, v, exact);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.stats.engine, PlotEngine::Fast);
    EXPECT_TRUE(e.log == ref.log) << "the exact log differs from the reference";
    // The colours from the samplers, taken on the workers: the same calls, no ColorAt.
    const Outcome c = Draw(s, v, exact, [](EquationPlot& p) { p.SamplerColors = true; });
    EXPECT_TRUE(c.log == ref.log) << "the log with the samplers' colours differs";
    EXPECT_EQ(c.colorQueries, 0);

    PlotEngineOptions fast = exact;
    fast.math = PlotMath::Fast;
    const Outcome f = Draw(s, v, fast);
    EXPECT_EQ(f.result, 0);
    // Fast math takes the lines of sight from the planes' own samples.
    EXPECT_EQ(f.stats.sightValues, 0u);
    if (threads == 1) {
      fastLog = f.log;
      const int diff = SegmentDifference(refSegments, Segments(f.log));
      int total = 0;
      for (const auto& [k, n] : refSegments) total += n;
      EXPECT_LE(diff * 1000, total) << diff << " of " << total << " segments differ";
    } else {
      EXPECT_TRUE(f.log == fastLog) << "the fast log depends on the threads";
    }
  }
}

}  // namespace

TEST(FastEngine, SeedLibraryIsThere) {
  const std::vector<Seed> seeds = SeedsWithoutRandom();
  EXPECT_GE(seeds.size(), 20u);
  for (const Seed& s : seeds) EXPECT_FALSE(s.Text("PlotEquation").empty()) << s.name;
}

TEST(FastEngine, SameDeviceCallsAsTheReferenceForEverySeed) {
  for (const Seed& s : SeedsWithoutRandom())
    for (const View& v : kViews) CompareEngines(s, v);
}

TEST(FastEngine, SameDeviceCallsInEveryClippingMode) {
  const std::vector<Seed> seeds = SeedsWithoutRandom();
  for (size_t k = 0; k < seeds.size(); ++k) {
    // Each seed in two of the six clipping views, so that every view meets several kinds
    // of surface.
    CompareEngines(seeds[k], kClipViews[k % 6]);
    CompareEngines(seeds[k], kClipViews[(k + 3) % 6]);
  }
}

// Contours: the reference engine (point by point) against the fast engine in exact math
// on 1, 2 and 7 threads, for refined and interpolated crossings, smooth and pixel lines.
TEST(FastEngine, ContoursAreTheSameOnEveryEngineAndThreadCount) {
  const PlotEngineOptions kModes[] = {
      {PlotEngine::Reference, PlotMath::Exact, 1, PlotCrossings::Refined, PlotLines::Smooth},
      {PlotEngine::Reference, PlotMath::Exact, 1, PlotCrossings::Refined, PlotLines::Pixel},
      {PlotEngine::Reference, PlotMath::Exact, 1, PlotCrossings::Sign, PlotLines::Smooth},
  };
  const View kContourViews[] = {{41, 150, kSeedAngle, kSeedAngle, 8, -1, 0},
                                {52, 40, kSeedAngle, kSeedAngle, 6, 3, 0}};
  const std::vector<Seed> seeds = SeedsWithoutRandom();
  for (std::size_t k = 0; k < seeds.size(); ++k) {
    const Seed& s = seeds[k];
    const View& v = kContourViews[k % 2];
    for (const PlotEngineOptions& mode : kModes) {
      SCOPED_TRACE(s.name + " crossings " + std::to_string(static_cast<int>(mode.crossings)) +
                   " lines " + std::to_string(static_cast<int>(mode.lines)));
      const Outcome ref = Draw(s, v, mode);
      ASSERT_EQ(ref.result, 0);
      EXPECT_EQ(ref.stats.engine, PlotEngine::Reference);
      const bool smooth = mode.lines == PlotLines::Smooth;
      EXPECT_EQ(ref.log.find("\nP ") != std::string::npos, smooth);
      for (unsigned threads : {1u, 2u, 7u}) {
        // With the colours from the samplers, the plotting thread asks no ColorAt.
        for (bool colors : {false, true}) {
          PlotEngineOptions fast = mode;
          fast.engine = PlotEngine::Fast;
          fast.threads = threads;
          const Outcome f =
              Draw(s, v, fast, [colors](EquationPlot& p) { p.SamplerColors = colors; });
          EXPECT_EQ(f.stats.engine, PlotEngine::Fast);
          EXPECT_TRUE(f.log == ref.log) << threads << " threads, colours " << colors;
          EXPECT_EQ(f.stats.refineValues, ref.stats.refineValues) << threads << " threads";
          if (colors) {
            EXPECT_EQ(f.colorQueries, 0) << threads << " threads";
          }
        }
      }
    }
  }
}

int Total(const std::map<std::string, int>& pieces) {
  int n = 0;
  for (const auto& [k, count] : pieces) n += count;
  return n;
}

// Contours in fast math take their lines of sight from the grid: next to no values of F
// beyond the grid and the refinement, the same picture on 1, 2 and 7 threads, and what
// the walk of exact math draws but for a few pieces at the outlines.
TEST(FastEngine, FastContoursTakeTheirSightsFromTheGrid) {
  const PlotEngineOptions kModes[] = {
      {PlotEngine::Fast, PlotMath::Fast, 1, PlotCrossings::Refined, PlotLines::Smooth},
      {PlotEngine::Fast, PlotMath::Fast, 1, PlotCrossings::Sign, PlotLines::Smooth},
  };
  const View kContourViews[] = {{83, 150, kSeedAngle, kSeedAngle, 23, -1, 0},
                                {104, 80, kSeedAngle, kSeedAngle, 17, 3, 0}};
  const std::vector<Seed> seeds = SeedsWithoutRandom();
  int differ = 0, total = 0, drawnExact = 0, drawnAll = 0;
  std::uint64_t refinedFast = 0, refinedExact = 0;
  for (std::size_t k = 0; k < seeds.size(); ++k) {
    const Seed& s = seeds[k];
    const View& v = kContourViews[k % 2];
    for (const PlotEngineOptions& mode : kModes) {
      SCOPED_TRACE(s.name + " crossings " + std::to_string(static_cast<int>(mode.crossings)));
      PlotEngineOptions exact = mode;
      exact.math = PlotMath::Exact;
      const Outcome e = Draw(s, v, exact);
      ASSERT_EQ(e.result, 0);
      const Outcome one = Draw(s, v, mode);
      ASSERT_EQ(one.result, 0);
      EXPECT_EQ(one.stats.engine, PlotEngine::Fast);
      // One value at the crossings whose two grid points disagree, no walk.
      EXPECT_LE(one.stats.sightValues * 100, one.stats.gridValues);
      EXPECT_LE(one.stats.sightValues * 20, e.stats.sightValues);
      EXPECT_GT(e.stats.sightValues, 0u) << "exact math walks";
      // The crossings of pieces that the grid hides are not refined; the walks of exact
      // math need every crossing placed first.
      EXPECT_LE(one.stats.crossingsRefined, e.stats.crossingsRefined);
      refinedFast += one.stats.crossingsRefined;
      refinedExact += e.stats.crossingsRefined;
      for (unsigned threads : {2u, 7u}) {
        PlotEngineOptions more = mode;
        more.threads = threads;
        EXPECT_TRUE(Draw(s, v, more).log == one.log) << threads << " threads";
      }
      const int points = PointCount(PolylinePoints(e.log));
      const int d = PolylineDifference(e.log, one.log);
      // Features of a few cells, such as the nodes of the sextics, cost the most.
      EXPECT_LE(d * 100, points * 15 + 20) << d << " of " << points << " points differ";
      differ += d;
      total += points;
      // Without hidden lines, to know that the seeds hide enough to tell.
      drawnExact += points;
      drawnAll += PointCount(
          PolylinePoints(Draw(s, v, exact, [](EquationPlot& p) { p.RemoveHidden = 0; }).log));
    }
  }
  // Hidden when both grid points are, or by the nearer one, differs in 6 % and 3 %.
  EXPECT_LE(differ * 1000, total * 25) << differ << " of " << total << " points differ";
  EXPECT_LE(drawnExact * 10, drawnAll * 7) << "the views hide a good part of the lines";
  EXPECT_LT(refinedFast, refinedExact) << "hidden crossings are refined too";
}

Seed SeedNamed(const char* name) {
  for (Seed& s : SeedsWithoutRandom())
    if (s.name == name) return s;
  ADD_FAILURE() << "no seed " << name;
  return Seed{};
}

PlotEngineOptions Options(PlotEngine engine, unsigned threads) {
  PlotEngineOptions o;
  o.engine = engine;
  o.math = PlotMath::Exact;
  o.threads = threads;
  return o;
}

TEST(FastEngine, AStopTakesEffectAtTheNextPlaneAsInTheReference) {
  const Seed torus = SeedNamed("Torus");
  const View view{40, 150, kSeedAngle, kSeedAngle, 9, -1, 0};
  for (int poll : {0, 4}) {
    auto stop = [poll](EquationPlot& p) { p.AbortAtPoll = poll; };
    const Outcome ref = Draw(torus, view, Options(PlotEngine::Reference, 1), stop);
    EXPECT_EQ(ref.result, 1);
    for (unsigned threads : {1u, 7u}) {
      const Outcome fast = Draw(torus, view, Options(PlotEngine::Fast, threads), stop);
      EXPECT_EQ(fast.result, 1);
      EXPECT_EQ(fast.stats.engine, PlotEngine::Fast);
      EXPECT_TRUE(fast.log == ref.log) << "poll " << poll << ", " << threads << " threads";
    }
  }
}

TEST(FastEngine, WithoutHiddenLinesEveryCrossingIsDrawnAsInTheReference) {
  const Seed s = SeedNamed("Gyroid");
  const View view{50, 70, kSeedAngle, kSeedAngle, 7, -1, 0};
  auto noHidden = [](EquationPlot& p) { p.RemoveHidden = 0; };
  const Outcome ref = Draw(s, view, Options(PlotEngine::Reference, 1), noHidden);
  const Outcome fast = Draw(s, view, Options(PlotEngine::Fast, 3), noHidden);
  EXPECT_TRUE(fast.log == ref.log);
  EXPECT_EQ(fast.stats.sightValues, 0u);
  EXPECT_EQ(fast.stats.gridValues, 50u * 70u * 7u + 2u * 50u * 7u)
      << "the rows between three bands sampled twice";
}

TEST(FastEngine, FallsBackToTheReferenceWithoutSamplerOrClipFunction) {
  const Seed s = SeedNamed("Sphere");
  const View clipView{30, 24, kSeedAngle, kSeedAngle, 5, 1, 0};
  struct Case {
    bool sampler, samplerClips;
    int clipMode;
    PlotEngine engine;
  };
  const Case kCases[] = {
      {false, true, 0, PlotEngine::Reference},
      {true, false, 1, PlotEngine::Reference},  // clip mode 1 needs the sampler's clip
      {true, false, 2, PlotEngine::Fast},       // the box needs none
      {true, true, 1, PlotEngine::Fast},
  };
  for (const Case& c : kCases) {
    View v = clipView;
    v.clipMode = c.clipMode;
    const Outcome ref = Draw(s, v, Options(PlotEngine::Reference, 1));
    const Outcome r = Draw(s, v, Options(PlotEngine::Fast, 2), [&c](EquationPlot& p) {
      p.GiveSampler = c.sampler;
      p.SamplerClips = c.samplerClips;
    });
    EXPECT_EQ(r.stats.engine, c.engine) << c.sampler << c.samplerClips << c.clipMode;
    EXPECT_TRUE(r.log == ref.log);
  }
}

// With fast math the hidden-line test costs no values of F at grid points and one at a
// few crossings, however many planes lie in front of a point, and draws what the exact
// walk draws (the sphere's values are the same in both modes, only the depths of the
// samples round differently). At many planes a
// contour moves by less than a cell from plane to plane over much of the surface: its
// own sheet then passes in front of one grid point of each crossing's edge.
TEST(FastEngine, FastHiddenLinesAskForFewValuesBeyondTheGrid) {
  struct Case {
    const char* seed;
    View view;
    PlotCrossings crossings;
    PlotLines lines;
    int perMille;  // of the segments or pieces that may differ
  };
  const Case kCases[] = {
      {"Sphere",
       {40, 33, kSeedAngle, kSeedAngle, 300, -1, 0},
       PlotCrossings::Sign,
       PlotLines::Pixel,
       1},
      // By the nearer grid point of each edge, 40 % would differ; hidden only when both
      // are, 15 %.
      {"Sphere",
       {90, 72, kSeedAngle, kSeedAngle, 300, -1, 0},
       PlotCrossings::Refined,
       PlotLines::Smooth,
       30},
      {"Torus",
       {120, 80, kSeedAngle, kSeedAngle, 400, -1, 0},
       PlotCrossings::Refined,
       PlotLines::Smooth,
       30},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.seed) + " " + std::to_string(c.view.width));
    const Seed s = SeedNamed(c.seed);
    PlotEngineOptions exact = Options(PlotEngine::Fast, 2);
    exact.crossings = c.crossings;
    exact.lines = c.lines;
    const Outcome e = Draw(s, c.view, exact);
    EXPECT_GT(e.stats.sightValues, e.stats.gridValues) << "the walk's cost";
    PlotEngineOptions fast = exact;
    fast.math = PlotMath::Fast;
    fast.threads = 1;
    const Outcome one = Draw(s, c.view, fast);
    if (c.lines == PlotLines::Pixel)
      EXPECT_EQ(one.stats.sightValues, 0u);
    else
      EXPECT_LE(one.stats.sightValues * 20, one.stats.gridValues);
    const bool pixel = c.lines == PlotLines::Pixel;
    const int total = pixel ? Total(Segments(e.log)) : PointCount(PolylinePoints(e.log));
    ASSERT_GT(total, 100);
    const int d = pixel ? SegmentDifference(Segments(e.log), Segments(one.log))
                        : PolylineDifference(e.log, one.log);
    EXPECT_LE(d * 1000, total * c.perMille) << d << " of " << total << " differ";
    fast.threads = 5;
    EXPECT_TRUE(Draw(s, c.view, fast).log == one.log) << "the same for any thread count";
  }
}

// The sights are chosen apart from the arithmetic: walked sights keep the reference's
// picture in exact math and cost values of F; grid sights cost none at grid points in
// either arithmetic, draw the same for any thread count, and auto is the walk with exact
// math and the grid with fast math, byte for byte.
TEST(FastEngine, SightsAreWalkedOrGridWhateverTheMath) {
  const View view{90, 72, kSeedAngle, kSeedAngle, 60, -1, 0};
  const PlotLines kLines[] = {PlotLines::Pixel, PlotLines::Smooth};
  for (const char* name : {"Torus", "Gyroid"}) {
    const Seed s = SeedNamed(name);
    for (PlotLines lines : kLines) {
      SCOPED_TRACE(std::string(name) + (lines == PlotLines::Pixel ? " pixel" : " smooth"));
      PlotEngineOptions mode = Options(PlotEngine::Reference, 1);
      mode.crossings = lines == PlotLines::Pixel ? PlotCrossings::Sign : PlotCrossings::Refined;
      mode.lines = lines;
      const Outcome ref = Draw(s, view, mode);
      auto with = [&](PlotMath math, PlotSights sights, unsigned threads) {
        PlotEngineOptions o = mode;
        o.engine = PlotEngine::Fast;
        o.math = math;
        o.sights = sights;
        o.threads = threads;
        return Draw(s, view, o);
      };
      const Outcome walk = with(PlotMath::Exact, PlotSights::Walk, 3);
      EXPECT_TRUE(walk.log == ref.log) << "exact math, walked sights: the reference";
      EXPECT_GT(walk.stats.sightValues, walk.stats.gridValues / 10);
      EXPECT_TRUE(with(PlotMath::Exact, PlotSights::Auto, 3).log == walk.log);
      const Outcome grid = with(PlotMath::Exact, PlotSights::Grid, 3);
      EXPECT_LE(grid.stats.sightValues * 20, grid.stats.gridValues) << "no walks";
      if (lines == PlotLines::Pixel) {
        EXPECT_EQ(grid.stats.sightValues, 0u);
      }
      // An approximation of the walk, mostly at the outlines.
      const bool pixel = lines == PlotLines::Pixel;
      const int total = pixel ? Total(Segments(walk.log)) : PointCount(PolylinePoints(walk.log));
      const int d = pixel ? SegmentDifference(Segments(walk.log), Segments(grid.log))
                          : PolylineDifference(walk.log, grid.log);
      EXPECT_LE(d * 100, total * 15) << d << " of " << total << " differ";
      EXPECT_TRUE(with(PlotMath::Exact, PlotSights::Grid, 1).log == grid.log);
      const Outcome fastWalk = with(PlotMath::Fast, PlotSights::Walk, 2);
      EXPECT_GT(fastWalk.stats.sightValues, fastWalk.stats.gridValues / 10) << "fast math walks";
      EXPECT_TRUE(with(PlotMath::Fast, PlotSights::Auto, 2).log ==
                  with(PlotMath::Fast, PlotSights::Grid, 5).log);
    }
  }
}

// A band that throws ends the plot at its plane, with what went wrong: memory, or the
// sampler's own error, on the plotting thread and on the pool alike.
TEST(FastEngine, AFailingBandEndsThePlotSayingWhy) {
  const Seed s = SeedNamed("Torus");
  const View view{60, 80, 0, 0, 6, -1, 0};
  struct Case {
    int throws;
    const char* status;
  };
  const Case kCases[] = {{1, kPlotStatusSamplerFailed}, {2, kPlotStatusNoRows}};
  for (const Case& c : kCases) {
    for (unsigned threads : {1u, 4u}) {
      for (PlotLines lines : {PlotLines::Pixel, PlotLines::Smooth}) {
        PlotEngineOptions o = Options(PlotEngine::Fast, threads);
        o.lines = lines;
        EquationPlot p(TextsOf(s));
        ::SetUp(p, s, view);
        p.EngineOptions = o;
        p.SamplerThrows = c.throws;
        EXPECT_EQ(p.Plot(), 1);
        EXPECT_STREQ(p.PlotStatus, c.status) << threads << " threads";
        EXPECT_EQ(p.EngineStats.engine, PlotEngine::Fast);
        // Stopped in the first plane, with its upper bands drawn or not, and ended.
        EXPECT_EQ(p.Log.rfind("BeginPlane"), p.Log.find("BeginPlane"));
        EXPECT_EQ(p.Log.find("EndPlane"), std::string::npos);
        EXPECT_EQ(p.Log.substr(p.Log.size() - 8), "EndPlot\n");
      }
    }
  }
}
