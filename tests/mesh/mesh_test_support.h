/*
 * Turns an equation given as text into the samplers a mesher asks for, and supplies regions and a
 * bounded wait for the mesh tests. The text is compiled once, and each call of the resulting
 * factory builds a sampler around its own copy of the equation. A counting variant wraps those
 * samplers and adds up the evaluated points in one shared atomic, which tests read to compare the
 * work done or to see how far the workers have come.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "expression/equation.h"
#include "expression/interval/interval_evaluator.h"
#include "mesh/solid_region.h"

// F from a compiled equation, evaluated in batches, with an optional clip function and
// the equation's interval bounds (for pruning).
class EquationSampler : public SurfaceSampler {
 public:
  EquationSampler(const CEquation& equation, std::function<int(double, double, double)> clip)
      : equation_(std::make_unique<CEquation>(equation)), clip_(std::move(clip)) {
    // Bound to the sampler's own copy, not to the argument, which may be gone before the sampler
    // is.
    bounds_.Bind(*equation_);
  }
  void Values(const double* x, const double* y, const double* z, double* out,
              std::size_t n) override {
    equation_->EvaluateBatch(x, y, z, out, n);
  }
  bool HasClipFunction() const override { return static_cast<bool>(clip_); }
  // Call this only when HasClipFunction() is true: an empty std::function throws when called.
  int ClipValue(double x, double y, double z) override { return clip_(x, y, z); }
  bool BoxSigns(const double* xLo, const double* xHi, const double* yLo, const double* yHi,
                const double* zLo, const double* zHi, std::size_t n, signed char* sign) override {
    // Without usable bounds the signs are left unwritten, and false tells the caller not to read
    // them.
    if (!bounds_.Bounded()) return false;
    bounds_.Signs(IntervalEvaluator::Boxes{xLo, xHi, yLo, yHi, zLo, zHi}, n, sign);
    return true;
  }

 private:
  std::unique_ptr<CEquation> equation_;
  std::function<int(double, double, double)> clip_;
  IntervalEvaluator bounds_;
};

// Samplers of F = f; the equation must compile.
inline SamplerFactory SamplersOf(const std::string& f,
                                 std::function<int(double, double, double)> clip = {}) {
  auto equation = std::make_shared<CEquation>();
  // An equation that does not compile gives an empty factory, which must not be called.
  if (equation->LoadProgram(f.c_str(), "0", "0", "0", "0", "0", "0", "0", "0") != 0) return {};
  return [equation, clip]() -> std::unique_ptr<SurfaceSampler> {
    return std::make_unique<EquationSampler>(*equation, clip);
  };
}

// Samplers of F = f that count, all threads together, the points they evaluate.
struct CountedSamplers {
  SamplerFactory factory;
  // Shared with the factory and its samplers, so the count stays valid whichever of them is
  // destroyed first.
  std::shared_ptr<std::atomic<std::uint64_t>> points;
};

inline CountedSamplers CountedSamplersOf(const std::string& f) {
  class Counted : public SurfaceSampler {
   public:
    Counted(std::unique_ptr<SurfaceSampler> inner, std::shared_ptr<std::atomic<std::uint64_t>> n)
        : inner_(std::move(inner)), n_(std::move(n)) {}
    // Adds a whole batch at once, after evaluating it; samplers on several threads add to the same
    // atomic.
    void Values(const double* x, const double* y, const double* z, double* out,
                std::size_t n) override {
      inner_->Values(x, y, z, out, n);
      *n_ += n;
    }
    bool BoxSigns(const double* xLo, const double* xHi, const double* yLo, const double* yHi,
                  const double* zLo, const double* zHi, std::size_t n, signed char* sign) override {
      // Passed on without counting, so a block settled by its bounds alone adds no points and
      // pruning shows as a lower total.
      return inner_->BoxSigns(xLo, xHi, yLo, yHi, zLo, zHi, n, sign);
    }

   private:
    std::unique_ptr<SurfaceSampler> inner_;
    std::shared_ptr<std::atomic<std::uint64_t>> n_;
  };
  CountedSamplers c;
  c.points = std::make_shared<std::atomic<std::uint64_t>>(0);
  // The equation is compiled here, once, when the capture is initialised, not at each call.
  c.factory = [inner = SamplersOf(f), n = c.points]() -> std::unique_ptr<SurfaceSampler> {
    return std::make_unique<Counted>(inner(), n);
  };
  return c;
}

// Waits until ready() holds, for at most a minute (the work it waits for takes well under
// a second on a quiet machine); returns whether it came.
inline bool WaitUntil(const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The condition is tested before the deadline, so one that already holds returns without
  // sleeping. It runs repeatedly on the calling thread, so state that other threads change must be
  // read atomically.
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The same range on all three axes; the other fields keep their defaults, for the caller to set a
// sphere or clipping afterwards.
inline MeshRegion Box(double lo, double hi) {
  MeshRegion r;
  r.xMin = r.yMin = r.zMin = lo;
  r.xMax = r.yMax = r.zMax = hi;
  return r;
}

// The arguments go in pairs by axis, low then high: Box(-1, 1, -0.5, 0.5, -1, 1) is narrower in y
// only. Their order is not checked.
inline MeshRegion Box(double x0, double x1, double y0, double y1, double z0, double z1) {
  MeshRegion r;
  r.xMin = x0;
  r.xMax = x1;
  r.yMin = y0;
  r.yMax = y1;
  r.zMin = z0;
  r.zMax = z1;
  return r;
}
