#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plot/crossing_refiner.h"
#include "plot/plot_engine.h"
#include "plot/region_math.h"
#include "plot/shaded_picture.h"

class CSurfacePlot;

// The rays of the shaded picture (shaded_picture.h says how they are traced): the frame
// they are traced in, one ray's state, and the tracer that takes a batch of rays to
// their hits with one sampler. Used by shaded_picture.cpp on each of its threads.
//
// The tracer runs every ray of a batch as a small state machine, in rounds: in a round
// each ray that is not done goes as far as it can and then asks for at most three values
// of F and one interval bound; the round evaluates everything asked in one call to the
// sampler's Values() and one to its BoxSigns(), and hands the answers back. So F is
// evaluated in long batches however differently the rays go, and a ray costs nothing
// once it is done.
//
// Along a ray, the samples are taken in slabs of kSlabSamples. A slab is first bounded
// over the whole batch's rays, then over groups of neighbouring rays (consecutive in the
// batch), then over the ray's own segment; a segment that cannot be proven is halved,
// down to one step between two samples, which is then sampled. A proven segment is
// stepped over: none of its samples can change sign. A sampled step whose two ends have
// one sign is searched for a zero they both miss (a sheet thinner than a step) by
// halving, where the bounds cannot prove one sign, up to kMaxCheckDepth times. The hits
// are those of a ray that takes every sample and searches every step: each proof only
// skips what holds no zero, so a ray's hit depends on its (u, v) alone.
namespace orvane::plot::shade {

// Everything a ray needs of the plotter, copied once so that threads read no plotter.
struct RayFrame {
  double r[3][3];
  double uMin, vMin, uStep, vStep;
  double wMin, wMax, dw;
  unsigned steps;
  int height;       // device rows of the window: pixel row r is device row height - r
  ClipRegion clip;  // the plot's region test
  double size;      // the region's extent, for the tolerances
};

RayFrame MakeFrame(const CSurfacePlot& p);

// One ray being traced: u and v are set by the caller, hit is the result; the rest is
// the tracer's.
struct Ray {
  double u = 0, v = 0;
  ShadeHit hit;

  double origin[3] = {0, 0, 0};  // u r0 + v r1, the world point of depth 0
  std::uint32_t group = 0;       // its group in the finest level
  std::uint8_t phase = 0;        // the state machine's (shade_tracer.cpp)
  bool started = false;          // a sample has been taken: k, f, known and in hold
  bool in = false;               // sample k lies in the region, unless inStale
  bool inStale = false;          // in is not yet known for sample k
  bool known = true;             // f is F at sample k, not only its sign (after a proven segment)
  unsigned k = 0;                // the last sample taken
  double f = 0;
  unsigned slab = 0;              // the slab being traced
  unsigned target = 0;            // the end sample of the segment being proven
  unsigned size = 0;              // its length in steps, a power of two (less at the end)
  std::int8_t* answer = nullptr;  // where its bound comes
  unsigned plainTo = 0;           // steps ending up to here lie in a proven segment: not searched
  // The step being handled: from sample k0 (value f0, known0) to the new sample k1.
  double f0 = 0, f1 = 0;
  bool known0 = true, in0 = false;
  double wb = 0;  // the region's bound within the step
  // The hidden-zero search of a step: its pieces in stacks_ from pieces (front on top),
  // the piece being looked at, and where the search began (its value maybe only a sign).
  std::uint8_t pieces = 0;
  double pw0 = 0, pf0 = 0, pw1 = 0, pf1 = 0;
  int pdepth = 0;
  double searchW = 0;
  bool searchKnown = true;
  // The refinement of a crossing between w0 and w1.
  EdgeBracket bracket;
  bool polishing = false;
  bool poleCheck = false;  // the refinement saw no shrinking |F|: judged after polishing
  int polishSteps = 0;
  double w0 = 0, w1 = 0, probe = 0;
  double probes[3] = {0, 0, 0};  // the depths of a polishing round, front to back
  int probeCount = 0;
  double lo = 0, hi = 0, flo = 0, fhi = 0;
  // Answers of the last round.
  double value[3] = {0, 0, 0};
  std::int8_t sign = 0;
};

class RayTracer {
 public:
  RayTracer(const RayFrame& frame, SurfaceSampler& sampler, bool cutFaces);

  // Traces rays[0..count) to their hits. Neighbouring rays should be neighbours in the
  // array: groups of them are bounded together.
  void Trace(Ray* rays, std::size_t count);
  std::uint64_t values() const { return values_; }

 private:
  // u r0 + v r1 + w r2, summed in that order: the world point of depth w.
  void World(const Ray& ray, double w, double& x, double& y, double& z) const {
    x = ray.origin[0] + w * f_.r[2][0];
    y = ray.origin[1] + w * f_.r[2][1];
    z = ray.origin[2] + w * f_.r[2][2];
  }
  double Depth(unsigned k) const { return k == f_.steps ? f_.wMax : f_.wMin + k * f_.dw; }
  unsigned SlabFirst(unsigned j) const;  // the first sample of slab j
  unsigned SlabLast(unsigned j) const;   // its last
  bool InRegionAt(const Ray& ray, double w);
  bool In(Ray& ray);  // whether sample k lies in the region

  // Asks F at depth w of the ray into ray.value[slot], or a proven sign into *sign.
  void AskValue(Ray& ray, int slot, double w);
  void AskBox(std::int8_t* sign, double u0, double u1, double v0, double v1, double w0, double w1);
  void AskSegment(Ray& ray, unsigned from, unsigned to);
  bool AskSample(Ray& ray);
  void RunRound();

  // The state machine of one ray, until it asks for something or is done.
  void Advance(Ray& ray, std::size_t index);
  bool SlabStart(Ray& ray, std::size_t index);
  bool SeekSegment(Ray& ray);
  bool Proven(Ray& ray);
  bool Sampled(Ray& ray);
  bool BoundFound(Ray& ray);
  bool NextSegment(Ray& ray);
  bool HiddenNext(Ray& ray);
  bool HiddenAnswered(Ray& ray);
  bool RefineNext(Ray& ray);
  void RefineAnswered(Ray& ray);

  bool CanStepOver(Ray& ray, int sign);
  void StepOver(Ray& ray, unsigned to, int sign);
  void Hit(Ray& ray, ShadeHit::Kind kind, double w, bool positiveSide);
  void StartCrossing(Ray& ray, double w0, double f0, double w1, double f1);
  void StartSearch(Ray& ray, double w0, double f0, bool known, double w1, double f1);
  bool Checks(const Ray& ray) const { return bounded_ && ray.k > ray.plainTo; }
  void Normals(Ray* rays, std::size_t count);

  const RayFrame& f_;
  double absR2_[3];  // |r2|, the depth axis's world extents
  SurfaceSampler& s_;
  bool cutFaces_;
  bool bounded_;
  unsigned slabs_ = 0;

  // The groups of neighbouring rays, level by level: group g of a level holds rays
  // [g size, (g + 1) size); its (u, v) hull, and its proven sign per slab.
  struct Level {
    std::size_t size;
    unsigned perSlab;  // entries per slab: 1, or for the finest level its parts too
    std::vector<double> u0, u1, v0, v1;
    std::vector<std::int8_t> signs;  // (group * slabs_ + slab) * perSlab + entry
  };
  std::vector<Level> levels_;
  // The last slab of the run of slabs from slab j that the whole batch's bounds prove of
  // one sign, the same sign.
  std::vector<unsigned> runEnd_;

  // The asks of a round.
  std::vector<double> x_, y_, z_, out_;
  std::vector<double*> valueTo_;
  std::vector<double> bx0_, bx1_, by0_, by1_, bz0_, bz1_;
  std::vector<std::int8_t*> signTo_;
  std::vector<signed char> sign8_;
  std::vector<std::uint32_t> active_;
  // The hidden-zero search pieces, kStack per ray.
  struct Piece {
    double w0, f0, w1, f1;
    int depth;
  };
  std::vector<Piece> stacks_;
  Ray* rays_ = nullptr;
  std::uint64_t values_ = 0;
};

}  // namespace orvane::plot::shade
