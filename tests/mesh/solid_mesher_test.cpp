#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "mesh/mesh_check.h"
#include "mesh/solid_mesher.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The Euler number is 2 for each closed surface less 2 for each handle: 2 for a sphere, 0 for a
// torus, -2 for genus two and 4 for two separate spheres.
struct SurfaceCase {
  const char* name;
  const char* f;
  MeshRegion region;
  long long euler;
  double volume;  // 0: not checked
  double volumeTolerance;
};

// Passing status hands the result text to the caller and skips the success check, which the test
// of refused input needs. Without it a non-empty status fails the test, but the mesh is still
// returned.
SolidMesh Mesh(const char* f, const MeshRegion& region, MeshOptions options = {},
               const char** status = nullptr) {
  SolidMesh mesh;
  const char* s = BuildSolidMesh(region, options, SamplersOf(f), mesh);
  if (status != nullptr) {
    *status = s;
  } else {
    EXPECT_STREQ(s, "") << f;
  }
  return mesh;
}

void ExpectClosed(const MeshFacts& facts, const char* what) {
  EXPECT_TRUE(facts.closed) << what << ": " << facts.openEdges << " open edges, " << facts.badEdges
                            << " edges not shared by two triangles the opposite way, "
                            << facts.degenerate << " degenerate triangles";
  EXPECT_EQ(facts.degenerateAsFloat, 0u) << what;
}

TEST(SolidMesher, SurfacesHaveTheirTopologyAndVolume) {
  const double torusVolume = 2 * kPi * kPi * 1.0 * 0.4 * 0.4;
  const SurfaceCase cases[] = {
      {"sphere", "x^2+y^2+z^2-1", Box(-1.2, 1.2), 2, 4 * kPi / 3, 0.01},
      {"sphere touching the box", "x^2+y^2+z^2-1", Box(-1, 1), 2, 4 * kPi / 3, 0.01},
      {"torus", "(sqrt(x^2+y^2)-1)^2+z^2-0.16", Box(-1.5, 1.5), 0, torusVolume, 0.01},
      {"genus two", "(x*(x-1)^2*(x-2)+y^2)^2+z^2-0.01", Box(-0.3, 2.3, -1, 1, -0.3, 0.3), -2, 0, 0},
      {"two spheres", "min((x-1)^2+y^2+z^2, (x+1)^2+y^2+z^2)-0.25", Box(-2, 2), 4,
       2 * 4 * kPi / 3 * 0.125, 0.02},
      {"cube cut by the box", "max(max(abs(x),abs(y)),abs(z))-0.5", Box(-0.25, 1), 2, 0.421875,
       0.02},
      {"box-clipped gyroid", "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)", Box(-kPi, kPi), 0,
       0.5 * 8 * kPi * kPi * kPi, 0.01},
  };
  for (const SurfaceCase& c : cases) {
    const SolidMesh mesh = Mesh(c.f, c.region);
    const MeshFacts facts = CheckMesh(mesh);
    ExpectClosed(facts, c.name);
    if (std::string(c.name) != "box-clipped gyroid") {
      EXPECT_EQ(facts.euler, c.euler) << c.name;
    }
    EXPECT_GT(facts.volume, 0) << c.name << ": normals point inward";
    if (c.volume > 0) {
      EXPECT_NEAR(facts.volume, c.volume, c.volume * c.volumeTolerance) << c.name;
    }
  }
}

MeshFacts Facts(const char* f, const MeshRegion& region, MeshOptions options = {}) {
  const MeshFacts facts = CheckMesh(Mesh(f, region, options));
  ExpectClosed(facts, f);
  EXPECT_GT(facts.volume, 0) << f;
  return facts;
}

// The lens where the unit ball and a ball of radius 1 about (1, 0, 0) meet.
constexpr double kLens = 5 * kPi / 12;

TEST(SolidMesher, ClippingAndInversionCutTheSolid) {
  const char* ball = "x^2+y^2+z^2-1";
  MeshRegion sphereClip = Box(-1.2, 1.2);
  sphereClip.cx = 1;
  sphereClip.radius = 1;
  sphereClip.clipMode = 3;
  struct Case {
    const char* name;
    MeshRegion region;
    // Left empty where the region alone does the cutting; otherwise a non-zero answer marks the
    // points to keep, unless invertClip swaps the two sides.
    std::function<int(double, double, double)> clip;
    long long euler;
    double volume;
  };
  MeshRegion inverted = sphereClip;
  inverted.invertClip = true;
  MeshRegion function = Box(-1.2, 1.2);
  function.clipMode = 1;
  MeshRegion functionInverted = function;
  functionInverted.invertClip = true;
  MeshRegion sphereRegion = Box(-5, 5);
  sphereRegion.sphere = true;
  sphereRegion.cx = 1;
  sphereRegion.radius = 1;
  const auto halfSpace = [](double x, double, double) { return x < 0.5 ? 1 : 0; };
  // A cap of height h on the unit ball holds pi h^2 (3 - h) / 3. Here h = 0.5 gives about 0.654,
  // half of kLens, since the lens is two such caps back to back.
  const double cap = kPi * 0.5 * 0.5 * (3 - 0.5) / 3;  // the unit ball beyond x = 0.5
  const Case cases[] = {
      {"sphere clip", sphereClip, {}, 2, kLens},
      {"inverted sphere clip", inverted, {}, 2, 4 * kPi / 3 - kLens},
      {"clip function", function, halfSpace, 2, 4 * kPi / 3 - cap},
      {"inverted clip function", functionInverted, halfSpace, 2, cap},
      {"sphere region", sphereRegion, {}, 2, kLens},
  };
  for (const Case& c : cases) {
    SolidMesh mesh;
    ASSERT_STREQ(BuildSolidMesh(c.region, {}, SamplersOf(ball, c.clip), mesh), "") << c.name;
    const MeshFacts facts = CheckMesh(mesh);
    ExpectClosed(facts, c.name);
    EXPECT_EQ(facts.euler, c.euler) << c.name;
    EXPECT_NEAR(facts.volume, c.volume, 0.02 * c.volume) << c.name;
  }
}

TEST(SolidMesher, PositiveSideIsTheComplementInTheRegion) {
  MeshOptions options;
  options.shape.side = MeshSolid::Positive;
  // The box less the ball: the box's outside and the sphere inside, genus 0 twice.
  const MeshFacts facts = Facts("x^2+y^2+z^2-1", Box(-1.5, 1.5), options);
  EXPECT_EQ(facts.euler, 4);
  EXPECT_NEAR(facts.volume, 27 - 4 * kPi / 3, 0.01 * (27 - 4 * kPi / 3));
}

TEST(SolidMesher, ThicknessMakesAShellAroundTheSurface) {
  MeshOptions options;
  // Half the thickness goes to each side, measured as |F| over the length of its gradient, which
  // is 2r for this F. That puts the radii near 0.905 and 1.105 and the volume near 2.55.
  options.shape.thickness = 0.2;
  // |r^2 - 1| < 0.1 * 2r: r from sqrt(1.01) - 0.1 to sqrt(1.01) + 0.1.
  const double inner = std::sqrt(1.01) - 0.1, outer = std::sqrt(1.01) + 0.1;
  const double volume = 4 * kPi / 3 * (outer * outer * outer - inner * inner * inner);
  options.cells = 96;
  MeshFacts facts = Facts("x^2+y^2+z^2-1", Box(-1.3, 1.3), options);
  EXPECT_EQ(facts.euler, 4);
  EXPECT_NEAR(facts.volume, volume, 0.02 * volume);
  // A plane becomes a slab of the thickness, whatever the scale of F.
  facts = Facts("10*z", Box(-1, 1), options);
  EXPECT_EQ(facts.euler, 2);
  // The gradient of 10*z has length 10, so |10z| < 0.1 * 10 leaves |z| < 0.1: a slab of 2 by 2 by
  // 0.2. A bound on F alone would give |z| < 0.01.
  EXPECT_NEAR(facts.volume, 4 * 0.2, 0.01 * 0.8);
  // A box-clipped gyroid sheet is closed.
  options.cells = 64;
  Facts("sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)", Box(-kPi, kPi), options);
}

// A field that changes sign within nearly every cell at this coarse grid, so that every
// cube case, the ambiguous faces among them, comes up many times: both sides stay closed
// and oriented, and together they fill the box. The field is made positive near the
// box's faces, where F = 0 meeting a face would be cut off within a twentieth of a cell;
// what both sides then miss is the rounding of the box's edges.
TEST(SolidMesher, EveryCaseStaysClosedAndBothSidesFillTheBox) {
  // The waves add up to at most 2.1. The last term grows from 0 at 0.8 to 50 * 0.2 = 10 at the
  // faces, so F is positive from about 0.842 outward and the negative solid stays clear of the
  // box's faces.
  const char* noise =
      "sin(37*x+11*y)*cos(29*y-13*z)+sin(31*z+7*x)*cos(23*x)+0.1*sin(41*y)"
      "+50*max(0,max(max(abs(x),abs(y)),abs(z))-0.8)";
  MeshOptions negative, positive;
  negative.cells = positive.cells = 24;
  positive.shape.side = MeshSolid::Positive;
  const MeshFacts a = Facts(noise, Box(-1, 1), negative);
  const MeshFacts b = Facts(noise, Box(-1, 1), positive);
  EXPECT_GT(a.triangles, 10000u);
  EXPECT_NEAR(a.volume + b.volume, 8, 1e-3);
}

TEST(SolidMesher, SameMeshOnAnyNumberOfThreads) {
  MeshOptions one, many;
  one.cells = many.cells = 40;
  one.threads = 1;
  many.threads = 7;
  const char* f = "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)";
  const SolidMesh a = Mesh(f, Box(-3, 3), one), b = Mesh(f, Box(-3, 3), many);
  // Exact equality, with no tolerance: the order and numbering of vertices and triangles must not
  // depend on how the threads share the work.
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.triangles, b.triangles);
  EXPECT_EQ(a.cells[0], 40u);
}

// Pruning skips the blocks whose sign F's bounds prove, and the mesh stays the same, bit
// for bit: both sides, both math modes, clipping and a sphere region, surfaces with
// poles and flat parts, grids whose rows are no multiple of four or of a block.
TEST(SolidMesher, PruningGivesTheSameMesh) {
  MeshRegion ball = Box(-5, 5);
  ball.sphere = true;
  ball.cx = 0.5;
  ball.radius = 3;
  MeshRegion clipped = Box(-1.3, 1.3);
  clipped.cx = 1;
  clipped.radius = 1;
  clipped.clipMode = 3;
  struct Case {
    const char* f;
    MeshRegion region;
    unsigned cells;
    bool prunes;  // some blocks are proven at this grid
  };
  const Case cases[] = {
      {"x^2+y^2+z^2-1", Box(-1.3, 1.3), 61, true},
      {"(sqrt(x^2+y^2)-1)^2+z^2-0.16", Box(-1.5, 1.5, -1.5, 1.5, -0.5, 0.5), 90, true},
      {"sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)", Box(-4, 4), 47, false},
      {"x^2+y^2+z^2-4", ball, 50, true},
      {"x^2+y^2+z^2-1", clipped, 33, false},
      {"1/(x^2+y^2+z^2-1)-2+floor(z*3)/10", Box(-1.5, 1.5), 40, true},
      {"max(abs(x), abs(y))-1+z*0", Box(-2, 2), 37, true},
  };
  for (const Case& c : cases) {
    for (const MathMode math : {MathMode::Exact, MathMode::Fast}) {
      for (const MeshSolid side : {MeshSolid::Negative, MeshSolid::Positive}) {
        auto equation = std::make_shared<CEquation>();
        ASSERT_EQ(equation->LoadProgram(c.f, "0", "0", "0", "0", "0", "0", "0", "0"), 0) << c.f;
        BatchOptions batch;
        batch.math = math;
        equation->SetBatchOptions(batch);
        std::uint64_t values[2] = {0, 0};
        SolidMesh meshes[2];
        for (int prune = 0; prune < 2; ++prune) {
          auto count = std::make_shared<std::atomic<std::uint64_t>>(0);
          class Counted : public EquationSampler {
           public:
            Counted(const CEquation& e, std::shared_ptr<std::atomic<std::uint64_t>> n)
                : EquationSampler(e, {}), n_(std::move(n)) {}
            void Values(const double* x, const double* y, const double* z, double* out,
                        std::size_t n) override {
              EquationSampler::Values(x, y, z, out, n);
              *n_ += n;
            }

           private:
            std::shared_ptr<std::atomic<std::uint64_t>> n_;
          };
          MeshOptions options;
          options.cells = c.cells;
          options.shape.side = side;
          options.prune = prune == 1;
          options.threads = 3;
          ASSERT_STREQ(BuildSolidMesh(
                           c.region, options,
                           [&]() -> std::unique_ptr<SurfaceSampler> {
                             return std::make_unique<Counted>(*equation, count);
                           },
                           meshes[prune]),
                       "")
              << c.f;
          values[prune] = *count;
        }
        const std::string what = std::string(c.f) + (math == MathMode::Exact ? " exact" : " fast") +
                                 (side == MeshSolid::Negative ? " F < 0" : " F >= 0");
        EXPECT_EQ(meshes[0].vertices, meshes[1].vertices) << what;
        EXPECT_EQ(meshes[0].triangles, meshes[1].triangles) << what;
        if (c.prunes) {
          EXPECT_LT(values[1], values[0]) << what;
        }
      }
    }
  }
}

TEST(SolidMesher, VerticesOnTheSurfaceLieOnIt) {
  const SolidMesh mesh = Mesh("x^2+y^2+z^2-1", Box(-1.2, 1.2));
  // The ball lies wholly inside the box, so no vertex may come from a box face. The distance test
  // below suits surface vertices only, hence the assertion first.
  ASSERT_EQ(mesh.surfaceVertices, mesh.VertexCount());
  double worst = 0;
  for (std::size_t i = 0; i < mesh.VertexCount(); ++i) {
    const double* p = &mesh.vertices[3 * i];
    worst = std::max(worst, std::fabs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 1));
  }
  // Within a thousandth of a cell: only vertices kept off an edge's end stray.
  EXPECT_LT(worst, 2.4 / 128 * 1e-3);
}

// An equation solid in the whole region meshes the region itself: the box, or the ball of
// a sphere region, closed, with no vertex on F = 0 (the box edges cut off by a twentieth
// of a cell).
TEST(SolidMesher, SolidEverywhereMeshesTheRegion) {
  MeshRegion ball = Box(-1, 1);
  ball.sphere = true;
  ball.radius = 1;
  const struct {
    MeshRegion region;
    long long euler;
    double volume, tolerance;
  } cases[] = {{Box(-1, 2, -1, 1, 0, 1), 2, 6, 1e-4}, {ball, 2, 4 * kPi / 3, 0.01}};
  for (const auto& c : cases) {
    MeshOptions options;
    options.cells = 32;
    const SolidMesh mesh = Mesh("-1", c.region, options);
    EXPECT_EQ(mesh.surfaceVertices, 0u);
    const MeshFacts facts = Facts("-1", c.region, options);
    EXPECT_EQ(facts.euler, c.euler);
    EXPECT_NEAR(facts.volume, c.volume, c.volume * c.tolerance);
    EXPECT_EQ(ThinPartsWarning(mesh, options.cells), "");
  }
}

// Parts under two cells thick are told, with the cells that would hold them; solids the
// grid holds, and shells whose clipping leaves a few slivers, are not.
TEST(SolidMesher, WarnsOfPartsThinnerThanTwoCells) {
  struct Case {
    const char* f;
    MeshRegion region;
    unsigned cells;
    double thickness;
    const char* says;  // "" for no warning
  };
  MeshRegion gyroidBall = Box(-4, 4);
  gyroidBall.clipMode = 3;
  gyroidBall.radius = 4;
  const Case cases[] = {
      // A plate 0.02 thick at 64 cells of 2: 0.64 cells; 2 cells need about 200.
      {"abs(z-0.013)-0.01", Box(-1, 1), 64, 0, "about 2"},
      // The shell of the report: 0.008 thick, 0.5 cells at 128; beyond 1024 cells.
      {"abs(sqrt(x^2+y^2+z^2)-0.7)-0.004", Box(-1, 1), 128, 0, "more than 1024 cells"},
      {"x^2+y^2+z^2-1", Box(-1.2, 1.2), 128, 0, ""},
      // A shell of a plane 0.64 cells thick. (One of 1 to 2 cells is found only where the
      // grid puts a single sample across it.)
      {"z-0.013", Box(-1, 1), 64, 0.02, "cells along the longest side would hold them"},
      {"sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)", gyroidBall, 128, 0.3, ""},
  };
  for (const Case& c : cases) {
    MeshOptions options;
    options.cells = c.cells;
    options.shape.thickness = c.thickness;
    const SolidMesh mesh = Mesh(c.f, c.region, options);
    const std::string warning = ThinPartsWarning(mesh, c.cells);
    if (c.says[0] == '\0') {
      EXPECT_EQ(warning, "") << c.f;
    } else {
      EXPECT_NE(warning.find("thinner than two cells"), std::string::npos)
          << c.f << ": " << warning;
      EXPECT_NE(warning.find(c.says), std::string::npos) << c.f << ": " << warning;
    }
  }
}

TEST(SolidMesher, RefusesWhatItCannotMesh) {
  struct Case {
    const char* f;
    MeshRegion region;
    MeshOptions options;
    const char* status;
  };
  MeshOptions tooFine, negative, huge;
  tooFine.cells = 1025;
  negative.shape.thickness = -1;
  huge.maxTriangles = 1000;
  MeshRegion flat = Box(-1, 1);
  flat.zMax = flat.zMin;
  MeshRegion noBall = Box(-1, 1);
  noBall.sphere = true;
  noBall.radius = 0;
  const Case cases[] = {
      {"x^2+y^2+z^2-1", Box(2, 3), {}, kMeshStatusNoSurface},
      {"x^2+y^2+z^2+1", Box(-1, 1), {}, kMeshStatusNoSurface},  // nothing solid
      {"x^2+y^2+z^2-1", flat, {}, kMeshStatusBadRegion},
      {"x^2+y^2+z^2-1", noBall, {}, kMeshStatusBadRegion},
      {"x^2+y^2+z^2-1", Box(-1e308, 1e308), {}, kMeshStatusBadRegion},
      {"x^2+y^2+z^2-1", Box(-1, 1), tooFine, kMeshStatusBadOptions},
      {"x^2+y^2+z^2-1", Box(-1, 1), negative, kMeshStatusBadOptions},
      {"x^2+y^2+z^2-1", Box(-1.2, 1.2), huge, kMeshStatusTooManyTriangles},
  };
  for (const Case& c : cases) {
    const char* status = nullptr;
    const SolidMesh mesh = Mesh(c.f, c.region, c.options, &status);
    EXPECT_STREQ(status, c.status) << c.f;
    EXPECT_EQ(mesh.TriangleCount(), 0u) << c.f;
  }
  SolidMesh mesh;
  EXPECT_STREQ(BuildSolidMesh(
                   Box(-1, 1), {}, [] { return std::unique_ptr<SurfaceSampler>(); }, mesh),
               kMeshStatusNoSampler);
}

// Past a quarter of the triangle limit the mesher only counts the slabs it has not built,
// and builds them once the count is known: a mesh at the limit is the same, bit for bit,
// one triangle over it is refused, and a mesh far over it is refused before F is
// evaluated on the whole grid.
TEST(SolidMesher, CountsPastAQuarterOfTheLimit) {
  const char* f = "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)";
  for (const unsigned threads : {1u, 4u}) {
    MeshOptions options;
    options.cells = 48;
    options.threads = threads;
    const CountedSamplers whole = CountedSamplersOf(f);
    SolidMesh all;
    ASSERT_STREQ(BuildSolidMesh(Box(-6, 6), options, whole.factory, all), "");
    const std::uint64_t triangles = all.TriangleCount();
    ASSERT_GT(triangles, 40000u);
    options.maxTriangles = triangles;
    const CountedSamplers counted = CountedSamplersOf(f);
    SolidMesh again;
    ASSERT_STREQ(BuildSolidMesh(Box(-6, 6), options, counted.factory, again), "");
    EXPECT_GT(*counted.points, *whole.points) << threads;  // counted, then built
    EXPECT_EQ(again.vertices, all.vertices) << threads;
    EXPECT_EQ(again.triangles, all.triangles) << threads;
    EXPECT_EQ(again.surfaceVertices, all.surfaceVertices) << threads;
    EXPECT_EQ(again.thinSpots, all.thinSpots) << threads;
    EXPECT_EQ(again.thinCells, all.thinCells) << threads;

    options.maxTriangles = triangles - 1;
    EXPECT_STREQ(BuildSolidMesh(Box(-6, 6), options, SamplersOf(f), again),
                 kMeshStatusTooManyTriangles);
    EXPECT_EQ(again.TriangleCount(), 0u);

    options.maxTriangles = triangles / 20;
    const CountedSamplers early = CountedSamplersOf(f);
    EXPECT_STREQ(BuildSolidMesh(Box(-6, 6), options, early.factory, again),
                 kMeshStatusTooManyTriangles);
    EXPECT_LT(*early.points, *whole.points / 2) << threads;
  }
}

TEST(SolidMesher, ReportsProgressAndStops) {
  std::atomic<bool> stop{false};
  unsigned calls = 0, last = 0, total = 0;
  MeshControl control;
  control.stop = &stop;
  // The counters are plain variables, so this relies on the callback not being run by two threads
  // at the same time. The done count must rise with each call but may skip values.
  control.progress = [&](unsigned done, unsigned all) {
    ++calls;
    EXPECT_GT(done, last);
    last = done;
    total = all;
    if (done >= 3) stop = true;
  };
  MeshOptions options;
  options.threads = 2;
  SolidMesh mesh;
  EXPECT_STREQ(BuildSolidMesh(Box(-1.2, 1.2), options, SamplersOf("x^2+y^2+z^2-1"), mesh, control),
               kMeshStatusStopped);
  EXPECT_GE(last, 3u);
  // The done count rises from at least 1, so it reaches 3 by the third call at the latest; a
  // fourth call would mean progress was reported after the stop.
  EXPECT_LE(calls, 3u);
  EXPECT_EQ(total, 26u);  // 129 cube layers with the padding, 5 to a slab
  EXPECT_EQ(mesh.TriangleCount(), 0u);
}

// The workers all end while the waiting thread is still in its first progress report:
// the last count (done = total) is reported all the same, and a stop asked for by that
// last report takes effect. No speed of the workers or of the waiting thread is assumed.
TEST(SolidMesher, LastCountIsReportedWhenTheWorkersEndFirst) {
  MeshOptions options;
  options.threads = 2;
  const CountedSamplers whole = CountedSamplersOf("x^2+y^2+z^2-1");
  SolidMesh mesh;
  ASSERT_STREQ(BuildSolidMesh(Box(-1.2, 1.2), options, whole.factory, mesh), "");
  const std::uint64_t allPoints = *whole.points;
  const std::size_t triangles = mesh.TriangleCount();
  for (const bool stopAtTheEnd : {false, true}) {
    const CountedSamplers counted = CountedSamplersOf("x^2+y^2+z^2-1");
    std::atomic<bool> stop{false};
    unsigned calls = 0, last = 0, total = 0;
    MeshControl control;
    control.stop = &stop;
    control.progress = [&](unsigned done, unsigned all) {
      if (calls++ == 0) {
        EXPECT_TRUE(WaitUntil([&] { return *counted.points >= allPoints; }));
      }
      EXPECT_GT(done, last);
      last = done;
      total = all;
      if (stopAtTheEnd && done == all) stop = true;
    };
    const char* status = BuildSolidMesh(Box(-1.2, 1.2), options, counted.factory, mesh, control);
    EXPECT_EQ(total, 26u) << stopAtTheEnd;
    EXPECT_EQ(last, total) << stopAtTheEnd;
    EXPECT_STREQ(status, stopAtTheEnd ? kMeshStatusStopped : "");
    EXPECT_EQ(mesh.TriangleCount(), stopAtTheEnd ? 0u : triangles);
  }
}

}  // namespace
