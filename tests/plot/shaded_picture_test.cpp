// The shaded picture: every ray's first zero against a slow reference (dense samples along
// the ray and bisection), on analytic cases and on every seed surface; the same picture on
// any thread count; progress and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "expression/equation.h"
#include "expression/interval/interval_evaluator.h"
#include "plot/region_math.h"
#include "plot/shaded_picture.h"
#include "plot/surface_plot.h"
#include "tests/plot/seed_surfaces.h"

namespace {

using orvane::plot::ShadedImage;
using orvane::plot::ShadeHit;
using orvane::plot::ShadeOptions;

// F and its constants, as a record keeps them ("1" unless given).
struct Texts {
  std::string f, c[8] = {"1", "1", "1", "1", "1", "1", "1", "1"};
};

class Sampler : public SurfaceSampler {
 public:
  Sampler(const CEquation& eq, PlotMath math) : Eq(std::make_unique<CEquation>(eq)) {
    BatchOptions options;
    options.math = math == PlotMath::Exact ? MathMode::Exact : MathMode::Fast;
    Eq->SetBatchOptions(options);
  }
  void Values(const double* x, const double* y, const double* z, double* out,
              std::size_t n) override {
    Eq->EvaluateBatch(x, y, z, out, n);
  }
  bool HasColor() const override { return true; }
  int ColorValue(double x, double y, double z) override {
    return static_cast<int>(std::floor((x + y + z) * 3)) & 1 ? 0x0000FF : 0x00FF00;
  }
  bool BoxSigns(const double* xLo, const double* xHi, const double* yLo, const double* yHi,
                const double* zLo, const double* zHi, std::size_t n, signed char* sign) override {
    if (!Bounded) return false;
    Interval.Signs(IntervalEvaluator::Boxes{xLo, xHi, yLo, yHi, zLo, zHi}, n, sign);
    return true;
  }

 private:
  std::unique_ptr<CEquation> Eq;
  IntervalEvaluator Interval;
  bool Bounded = Interval.Bind(*Eq);
};

class ShadedPlot : public CSurfacePlot {
 public:
  explicit ShadedPlot(const Texts& t) : Eq(std::make_unique<CEquation>()) {
    EXPECT_EQ(
        Eq->LoadProgram(t.f.c_str(), t.c[0].c_str(), t.c[1].c_str(), t.c[2].c_str(), t.c[3].c_str(),
                        t.c[4].c_str(), t.c[5].c_str(), t.c[6].c_str(), t.c[7].c_str()),
        0)
        << t.f << ": " << Eq->StatusText;
  }
  void DeviceMoveTo(int, int) override {}
  void DeviceLineTo(int, int) override {}
  void DeviceText(const AxisOptions&, double, int, int, std::string) override {}
  double SurfaceValue(double x, double y, double z) override { return Eq->Evaluate(x, y, z); }
  std::unique_ptr<SurfaceSampler> CreateSampler(PlotMath math) override {
    if (Eq->UsesRandom()) return nullptr;
    return std::make_unique<Sampler>(*Eq, math);
  }
  std::unique_ptr<CEquation> Eq;
};

// A box plot of -1..1 on every axis at the given angles, window w x h.
void SetUpBox(ShadedPlot& p, int w, int h, double tilt = 60, double rotate = 45) {
  p.SetRanges(-1, 1, -1, 1, -1, 1);
  p.SetViewAngles(tilt, rotate);
  p.SetPlanes(50, 1);
  p.SetWindow(0, 0, w, h, 1.0);
  p.SphereRadius = 1;
  p.SphereXCenter = p.SphereYCenter = p.SphereZCenter = 0;
}

void SetUpSeed(ShadedPlot& p, const Seed& s, int w, int h) {
  p.SetRanges(s.Number("XMin"), s.Number("XMax"), s.Number("YMin"), s.Number("YMax"),
              s.Number("ZMin"), s.Number("ZMax"));
  p.SetViewAngles(s.Number("XYTilt"), s.Number("ZRotate"));
  p.SetPlanes(50, 1);
  p.SetWindow(0, 0, w, h, s.Number("PlotScale"));
  p.SphereRadius = std::fabs(s.Number("SphereRadius"));
  p.SphereXCenter = s.Number("SphereXCenter");
  p.SphereYCenter = s.Number("SphereYCenter");
  p.SphereZCenter = s.Number("SphereZCenter");
  p.UseSpherical = s.Dword("UseSpherical") != 0 ? 1 : 0;
  const int clip = static_cast<int>(s.Dword("ClipMode"));
  p.ClipMode = clip == 1 ? 0 : clip;  // the program's clip function is the view's own
  p.InvertClip = static_cast<int>(s.Dword("InvertClip"));
}

Texts TextsOf(const Seed& s) {
  Texts t;
  t.f = s.Text("PlotEquation");
  static const char* const kConstants[8] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"};
  for (int k = 0; k < 8; ++k)
    if (!s.Text(kConstants[k]).empty()) t.c[k] = s.Text(kConstants[k]);
  return t;
}

// The slow reference of one ray: F at `samples` evenly spaced depths from WMin to WMax,
// the region test at each, the first sign change between two samples in the region
// bisected to the last bit, with the same pole rule (|F| must shrink toward the change).
struct ReferenceHit {
  bool hit = false;
  double w = 0;
  double minAbs = INFINITY;  // the least |F| seen along the ray in the region
  double range = 0;          // the largest |F| seen
};

bool InRegion(const CSurfacePlot& p, double x, double y, double z) {
  bool inside;
  switch (p.ClipMode) {
    case 2:
      inside = orvane::plot::InsideBox(x, y, z, p.XMin, p.XMax, p.YMin, p.YMax, p.ZMin, p.ZMax);
      break;
    case 3:
      inside = orvane::plot::InsideSphere(x, y, z, p.SphereXCenter, p.SphereYCenter,
                                          p.SphereZCenter, p.SphereRadius);
      break;
    default:
      return true;
  }
  return p.InvertClip ? !inside : inside;
}

ReferenceHit Reference(ShadedPlot& p, double u, double v, unsigned samples) {
  const double(&r)[3][3] = p.Rotation;
  auto at = [&](double w, double& x, double& y, double& z) {
    x = u * r[0][0] + v * r[1][0] + w * r[2][0];
    y = u * r[0][1] + v * r[1][1] + w * r[2][1];
    z = u * r[0][2] + v * r[1][2] + w * r[2][2];
  };
  ReferenceHit out;
  double prevW = 0, prevF = 0;
  bool prevIn = false;
  for (unsigned k = 0; k <= samples; ++k) {
    const double w = p.WMin + (p.WMax - p.WMin) * k / samples;
    double x, y, z;
    at(w, x, y, z);
    const double f = p.Eq->Evaluate(x, y, z);
    const bool in = InRegion(p, x, y, z);
    if (in && std::isfinite(f)) {
      out.minAbs = std::min(out.minAbs, std::fabs(f));
      out.range = std::max(out.range, std::fabs(f));
    }
    if (in && prevIn && (prevF >= 0) != (f >= 0)) {
      double lo = prevW, hi = w, flo = prevF;
      const double start = std::min(std::fabs(prevF), std::fabs(f));
      double fhi = f;
      for (int i = 0; i < 200 && lo < hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (!(mid > lo && mid < hi)) break;
        at(mid, x, y, z);
        const double fm = p.Eq->Evaluate(x, y, z);
        if ((fm >= 0) == (flo >= 0)) {
          lo = mid;
          flo = fm;
        } else {
          hi = mid;
          fhi = fm;
        }
      }
      const double now = std::min(std::isnan(flo) ? INFINITY : std::fabs(flo),
                                  std::isnan(fhi) ? INFINITY : std::fabs(fhi));
      if (now <= 0.5 * start || start == 0) {
        out.hit = true;
        out.w = 0.5 * (lo + hi);
        return out;
      }
    }
    prevW = w;
    prevF = f;
    prevIn = in;
  }
  return out;
}

struct Comparison {
  int rays = 0, disagree = 0, grazing = 0;
  double worstDepth = 0;  // of the region's size
};

// Rays through device points (du[i], dv[i]) of the prepared plot against the reference.
Comparison Compare(ShadedPlot& p, const std::vector<double>& du, const std::vector<double>& dv,
                   unsigned referenceSamples, const std::string& label) {
  Sampler sampler(*p.Eq, PlotMath::Exact);
  std::vector<ShadeHit> hits;
  orvane::plot::TraceShadeRays(p, sampler, du.data(), dv.data(), du.size(), hits, false);
  const double size = std::max({p.UMax - p.UMin, p.VMax - p.VMin, p.WMax - p.WMin});
  Comparison c;
  for (std::size_t i = 0; i < du.size(); ++i) {
    const double u = p.UMin + du[i] * p.UStep, v = p.VMin + dv[i] * p.VStep;
    const ReferenceHit ref = Reference(p, u, v, referenceSamples);
    ++c.rays;
    const bool hit = hits[i].kind == ShadeHit::kSurface;
    if (hit != ref.hit) {
      // A ray that grazes the surface: |F| comes close to 0 without changing sign.
      if (ref.minAbs <= 1e-9 * ref.range || !std::isfinite(ref.range)) {
        ++c.grazing;
        continue;
      }
      ++c.disagree;
      ADD_FAILURE() << label << ": ray " << du[i] << "," << dv[i]
                    << (hit ? " hit, reference missed" : " missed, reference hit") << " at "
                    << ref.w << " of " << p.WMin << ".." << p.WMax << ", hit " << hits[i].w;
      continue;
    }
    if (hit) c.worstDepth = std::max(c.worstDepth, std::fabs(hits[i].w - ref.w) / size);
  }
  return c;
}

// The same over a grid of device points, every step-th in each direction.
Comparison Compare(ShadedPlot& p, int step, unsigned referenceSamples, const std::string& label) {
  EXPECT_EQ(p.PreparePlot(), 0);
  std::vector<double> du, dv;
  for (int y = 0; y <= p.DevY1; y += step)
    for (int x = 0; x <= p.DevX1; x += step) {
      du.push_back(x + 0.37);
      dv.push_back(y + 0.61);
    }
  return Compare(p, du, dv, referenceSamples, label);
}

TEST(ShadedPicture, FindsTheFirstZeroOfAnalyticSurfaces) {
  struct Case {
    const char* f;
    double tilt, rotate;
  };
  const Case kCases[] = {
      {"x^2+y^2+z^2-0.8", 60, 45},
      {"(sqrt(x^2+y^2)-0.6)^2+z^2-0.1", 70, 20},
      {"x*y*z", 60, 45},                       // through its own singular lines
      {"4*(x^2+y^2+z^2)+16*x*y*z-1", 55, 30},  // nodes of a cubic
      {"z-0.3*sin(5*x)*cos(5*y)", 35, 10},
      {"1/(x-0.25)+0*y", 60, 45},  // a pole: no zero at all
      {"floor(2*z)+0.5", 60, 45},  // jumps: no zero either
  };
  for (const Case& k : kCases) {
    Texts t;
    t.f = k.f;
    ShadedPlot p(t);
    SetUpBox(p, 80, 60, k.tilt, k.rotate);
    const Comparison c = Compare(p, 4, 8000, k.f);
    EXPECT_EQ(c.disagree, 0) << k.f;
    EXPECT_LE(c.worstDepth, 1e-6) << k.f;
  }
}

TEST(ShadedPicture, PolesAndJumpsAreNotShaded) {
  for (const char* f : {"1/(x-0.25)+0*y", "floor(2*z)+0.5"}) {
    Texts t;
    t.f = f;
    ShadedPlot p(t);
    SetUpBox(p, 40, 30);
    ShadedImage image;
    ShadeOptions o;
    o.threads = 2;
    ASSERT_EQ(orvane::plot::ShadeSurface(p, o, image), 0) << f;
    for (std::uint32_t px : image.pixels) ASSERT_EQ(px, 0xFFFFFFFFu) << f;
  }
}

TEST(ShadedPicture, EverySeedSurfaceAgreesWithTheReference) {
  for (const Seed& s : SeedsWithoutRandom()) {
    ShadedPlot p(TextsOf(s));
    SetUpSeed(p, s, 64, 48);
    const Comparison c = Compare(p, 5, 6000, s.name);
    EXPECT_EQ(c.disagree, 0) << s.name;
    EXPECT_LE(c.worstDepth, 1e-6) << s.name;
  }
}

// Rays along the Steiner Roman surface's double line, where a crossing is often found
// between a sample and a middle lying next to the surface, so that |F| at one end of the
// bracket is already tiny: the refinement's few probes cannot halve it, and only the
// narrowed bracket tells a zero from a pole. (One such ray left a hole at 640x480.)
TEST(ShadedPicture, CrossingsNextToASampleAreNotTakenForPoles) {
  for (const Seed& s : SeedsWithoutRandom()) {
    if (s.name != "Steiner Roman") continue;
    ShadedPlot p(TextsOf(s));
    SetUpSeed(p, s, 640, 480);
    ASSERT_EQ(p.PreparePlot(), 0);
    std::vector<double> du, dv;
    // The 2x2 rays of the pixels around the picture's centre column, near the top, where
    // the two sheets meet at the double line: the reference samples finely enough to see
    // the thin wedge between them.
    for (int r = 60; r < 100; ++r)
      for (double c : {319.25, 319.75, 320.25, 320.75})
        for (double oy : {-0.25, 0.25}) {
          du.push_back(c);
          dv.push_back(480 - r + oy);
        }
    const Comparison c = Compare(p, du, dv, 40000, s.name);
    EXPECT_EQ(c.disagree, 0);
    EXPECT_LE(c.worstDepth, 1e-6);
    return;
  }
  FAIL() << "no Steiner Roman among the seeds";
}

TEST(ShadedPicture, IsTheSameOnAnyThreadCount) {
  std::vector<Seed> seeds = SeedsWithoutRandom();
  ASSERT_FALSE(seeds.empty());
  for (std::size_t k = 0; k < seeds.size(); k += 4) {
    std::vector<std::uint32_t> first;
    for (unsigned threads : {1u, 2u, 7u}) {
      ShadedPlot p(TextsOf(seeds[k]));
      SetUpSeed(p, seeds[k], 48, 36);
      ShadedImage image;
      ShadeOptions o;
      o.threads = threads;
      o.raysPerSide = 2;
      o.stripes = seeds[k].Dword("ShowColor") != 0;
      o.math = PlotMath::Fast;
      ASSERT_EQ(orvane::plot::ShadeSurface(p, o, image), 0) << seeds[k].name;
      if (first.empty())
        first = image.pixels;
      else
        EXPECT_EQ(image.pixels, first) << seeds[k].name << " on " << threads << " threads";
    }
  }
}

TEST(ShadedPicture, ProgressEndsAtTheTotalAndAStopFromItTakesEffect) {
  Texts t;
  t.f = "x^2+y^2+z^2-0.8";
  for (unsigned threads : {1u, 4u}) {
    ShadedPlot p(t);
    SetUpBox(p, 100, 80);
    ShadedImage image;
    ShadeOptions o;
    o.threads = threads;
    unsigned last = 0, total = 0, calls = 0;
    o.progress = [&](unsigned done, unsigned all) {
      EXPECT_GE(done, last);
      last = done;
      total = all;
      ++calls;
    };
    ASSERT_EQ(orvane::plot::ShadeSurface(p, o, image), 0);
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(last, total);

    ShadedPlot q(t);
    SetUpBox(q, 100, 80);
    bool stop = false;
    o.progress = [&](unsigned, unsigned) { stop = true; };
    o.stop = [&] { return stop; };
    EXPECT_EQ(orvane::plot::ShadeSurface(q, o, image), 1);
  }
}

TEST(ShadedPicture, RefusesWhatThePlotRefuses) {
  Texts t;
  t.f = "x+rand()";
  ShadedPlot p(t);
  SetUpBox(p, 40, 30);
  ShadedImage image;
  EXPECT_EQ(orvane::plot::ShadeSurface(p, ShadeOptions{}, image), 1);
  EXPECT_STREQ(p.PlotStatus, orvane::plot::kShadeStatusNoSampler);

  Texts s;
  s.f = "x";
  ShadedPlot q(s);
  SetUpBox(q, 40, 30);
  q.UseSpherical = 1;
  q.SphereRadius = 0;
  EXPECT_EQ(orvane::plot::ShadeSurface(q, ShadeOptions{}, image), 1);
  EXPECT_STREQ(q.PlotStatus, kPlotStatusEmptyRegion);
}

}  // namespace
