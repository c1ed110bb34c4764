/*
 * Lets mesh tests state a solid as formula text. SamplersOf compiles the text once, and the
 * factory it returns gives each sampler a copy of the compiled equation; the Box overloads set the
 * region's limits.
 */
#pragma once

#include <memory>
#include <string>

#include "expression/equation.h"
#include "mesh/solid_region.h"

// F from a compiled equation, evaluated in batches, with an optional clip function.
class EquationSampler : public SurfaceSampler {
 public:
  // The copy matters because evaluation changes the equation's own state, such as its user
  // constants.
  EquationSampler(const CEquation& equation, std::function<int(double, double, double)> clip)
      : equation_(std::make_unique<CEquation>(equation)), clip_(std::move(clip)) {}
  void Values(const double* x, const double* y, const double* z, double* out,
              std::size_t n) override {
    equation_->EvaluateBatch(x, y, z, out, n);
  }
  bool HasClipFunction() const override { return static_cast<bool>(clip_); }
  // Call only when HasClipFunction is true: an empty std::function throws.
  int ClipValue(double x, double y, double z) override { return clip_(x, y, z); }

 private:
  std::unique_ptr<CEquation> equation_;
  std::function<int(double, double, double)> clip_;
};

// Samplers of F = f; the equation must compile.
inline SamplerFactory SamplersOf(const std::string& f,
                                 std::function<int(double, double, double)> clip = {}) {
  auto equation = std::make_shared<CEquation>();
  // Text that fails to compile gives an empty factory, which throws std::bad_function_call when
  // called.
  if (equation->LoadProgram(f.c_str(), "0", "0", "0", "0", "0", "0", "0", "0") != 0) return {};
  // Copies of the factory share this one equation, which is only copied from.
  return [equation, clip]() -> std::unique_ptr<SurfaceSampler> {
    return std::make_unique<EquationSampler>(*equation, clip);
  };
}

inline MeshRegion Box(double lo, double hi) {
  MeshRegion r;
  r.xMin = r.yMin = r.zMin = lo;
  r.xMax = r.yMax = r.zMax = hi;
  return r;
}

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
