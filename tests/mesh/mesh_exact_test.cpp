// Randomised meshes checked by CGAL with exact predicates: for any field, side, shell,
// region and clipping, and any number of cells, the mesh is a closed, oriented
// 2-manifold without duplicate triangles or self-intersections that bounds a volume.
// ORVANE_MESH_TRIALS=N runs N trials instead of the default (ORVANE_MESH_SEED=S starts
// from another seed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "mesh/mesh_check.h"
#include "mesh/solid_mesher.h"
#include "tests/mesh/exact_mesh_check.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.12f)", v);
  return text;
}

struct Trial {
  std::string what;
  std::string f;
  MeshRegion region;
  MeshOptions options;
  std::function<int(double, double, double)> clip;
};

// One random trial: a box of random shape and place, cells from 2 to 200 along its longest
// side (the other sides kept short enough for the test's time), a field of one of several
// kinds with features down to a fraction of a cell, either side, a shell or not, and a
// region of a sphere or a clipping shape now and then.
Trial RandomTrial(std::mt19937_64& random) {
  auto uniform = [&](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  };
  auto pick = [&](int n) {
    return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random));
  };
  Trial trial;
  const unsigned cells = std::uniform_int_distribution<unsigned>(2, 200)(random);
  const double longest = uniform(0.5, 8);
  const double h = longest / cells;
  // At most about 60000 cells in all.
  const double across = std::min(1.0, std::sqrt(60000.0 / cells) / cells);
  double lo[3], hi[3];
  const int longAxis = pick(3);
  for (int a = 0; a < 3; ++a) {
    const double side = a == longAxis ? longest : longest * uniform(std::min(0.2, across), across);
    lo[a] = uniform(-2, 2) * longest;
    hi[a] = lo[a] + std::max(side, 2 * h);
  }
  trial.region = Box(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
  trial.options.cells = cells;
  double c[3];
  for (int a = 0; a < 3; ++a) c[a] = uniform(lo[a], hi[a]);
  const std::string X = "(x-" + Num(c[0]) + ")", Y = "(y-" + Num(c[1]) + ")",
                    Z = "(z-" + Num(c[2]) + ")";
  double n[3], norm = 0;
  for (double& v : n) {
    v = pick(3) == 0 ? 0 : uniform(-1, 1);
    norm += v * v;
  }
  if (norm == 0) n[pick(3)] = norm = 1;
  for (double& v : n) v /= std::sqrt(norm);
  const std::string plane =
      "(" + Num(n[0]) + "*" + X + "+" + Num(n[1]) + "*" + Y + "+" + Num(n[2]) + "*" + Z + ")";
  const std::string radius = "sqrt(" + X + "^2+" + Y + "^2+" + Z + "^2)";
  const double thin = uniform(0.05, 2.5) * h;  // a half thickness, from a twentieth of a cell
  switch (pick(6)) {
    case 0: {
      trial.what = "waves";
      for (int k = 0; k < 3; ++k) {
        const double wave = 2 * kPi / (uniform(2, 40) * h);
        trial.f += "+" + Num(uniform(0.2, 1)) + "*sin(" + Num(wave * uniform(-1, 1)) + "*x+" +
                   Num(wave * uniform(-1, 1)) + "*y+" + Num(wave * uniform(-1, 1)) + "*z+" +
                   Num(uniform(0, 6)) + ")";
      }
      trial.f += "+" + Num(uniform(-0.5, 0.5));
      break;
    }
    case 1:
      trial.what = "thin plate";
      trial.f = "abs(" + plane + ")-" + Num(thin);
      break;
    case 2:
      trial.what = "thin spherical shell";
      trial.f = "abs(" + radius + "-" + Num(uniform(1, 30) * h) + ")-" + Num(thin);
      break;
    case 3:
      trial.what = "quadric";
      trial.f = Num(uniform(-1, 1)) + "*" + X + "^2+" + Num(uniform(-1, 1)) + "*" + Y + "^2+" +
                Num(uniform(-1, 1)) + "*" + Z + "^2+" + Num(uniform(-1, 1)) + "*" + X + "*" + Y +
                "-" + Num(uniform(0, 20) * h * h);
      break;
    case 4:
      trial.what = "touching balls";
      trial.f = "min(" + radius + ",sqrt((x-" + Num(c[0] + n[0] * 2 * uniform(2, 10) * h) +
                ")^2+(y-" + Num(c[1] + n[1] * 2 * uniform(2, 10) * h) + ")^2+(z-" +
                Num(c[2] + n[2] * 2 * uniform(2, 10) * h) + ")^2))-" + Num(uniform(2, 10) * h);
      break;
    default:
      trial.what = "shell of a plane";
      trial.f = plane;
      trial.options.shape.thickness = 2 * thin;
      break;
  }
  if (trial.options.shape.thickness == 0 && pick(4) == 0)
    trial.options.shape.thickness = 2 * thin, trial.what += ", as a shell";
  if (pick(2) == 0) trial.options.shape.side = MeshSolid::Positive, trial.what += ", positive";
  switch (pick(8)) {
    case 0:
      trial.region.sphere = true;
      trial.region.cx = c[0], trial.region.cy = c[1], trial.region.cz = c[2];
      trial.region.radius = uniform(1, 0.5 * cells) * h;
      trial.what += ", sphere region";
      break;
    case 1:
    case 2:
      trial.region.clipMode = pick(2) == 0 ? 2 : 3;
      trial.region.cx = c[0], trial.region.cy = c[1], trial.region.cz = c[2];
      trial.region.radius = uniform(1, 0.6 * cells) * h;
      trial.region.invertClip = pick(2) == 0;
      trial.what += trial.region.clipMode == 2 ? ", box clip" : ", sphere clip";
      break;
    case 3: {
      trial.region.clipMode = 1;
      trial.region.invertClip = pick(2) == 0;
      const double d = uniform(-0.3, 0.3) * longest;
      trial.clip = [n, c, d](double x, double y, double z) {
        return n[0] * (x - c[0]) + n[1] * (y - c[1]) + n[2] * (z - c[2]) < d ? 1 : 0;
      };
      trial.what += ", clip function";
      break;
    }
    default:
      break;
  }
  trial.options.threads = 1 + static_cast<unsigned>(pick(4));
  return trial;
}

unsigned FromEnvironment(const char* name, unsigned otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<unsigned>(std::strtoul(text, nullptr, 10))
                                          : otherwise;
}

// The trials in four shards, so that ctest runs them side by side.
constexpr unsigned kShards = 4;
class RandomMeshes : public testing::TestWithParam<unsigned> {};

TEST_P(RandomMeshes, AreClosedManifoldsWithoutSelfIntersections) {
  const unsigned trials = FromEnvironment("ORVANE_MESH_TRIALS", 64);
  const unsigned seed = FromEnvironment("ORVANE_MESH_SEED", 35);
  unsigned meshed = 0, tried = 0;
  for (unsigned t = GetParam(); t < trials; t += kShards) {
    ++tried;
    std::mt19937_64 random(seed * 1000003ull + t);
    const Trial trial = RandomTrial(random);
    SolidMesh mesh;
    const char* status =
        BuildSolidMesh(trial.region, trial.options, SamplersOf(trial.f, trial.clip), mesh);
    const std::string what = "trial " + std::to_string(t) + " of seed " + std::to_string(seed) +
                             " (" + trial.what + ", " + std::to_string(trial.options.cells) +
                             " cells): " + trial.f;
    if (std::string(status) == kMeshStatusNoSurface) continue;
    ASSERT_STREQ(status, "") << what;
    ++meshed;
    const ExactMeshReport exact = ExactCheck(mesh.vertices, mesh.triangles);
    EXPECT_TRUE(exact.Sound()) << what << "\n  " << exact.Describe();
    const MeshFacts facts = CheckMesh(mesh);
    EXPECT_TRUE(facts.closed && facts.degenerateAsFloat == 0) << what;
    // Rounded to single precision, as STL stores it, still sound.
    std::vector<double> rounded(mesh.vertices.begin(), mesh.vertices.end());
    for (double& v : rounded) v = static_cast<float>(v);
    const ExactMeshReport asFloat = ExactCheck(rounded, mesh.triangles);
    EXPECT_TRUE(asFloat.Sound()) << what << " as float\n  " << asFloat.Describe();
  }
  EXPECT_GE(meshed, tried / 2);
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomMeshes, testing::Range(0u, kShards));

// The four reports of the fault: a solid about one cell thin, where two cubes each put a
// triangle flat on the ambiguous face between them.
TEST(ExactMeshCheck, OneCellThinSolidsHaveNoDuplicateTriangles) {
  struct Case {
    const char* f;
    MeshRegion region;
    unsigned cells;
    MeshSolid side;
    double thickness;
  };
  MeshRegion ball = Box(-10, 10);
  ball.sphere = true;
  ball.radius = 8.5;
  MeshRegion thinBall = ball;
  thinBall.radius = 8.05;
  MeshRegion gyroid = Box(-4, 4);
  gyroid.sphere = true;
  gyroid.radius = 4;
  gyroid.clipMode = 3;
  MeshRegion saddle = Box(-2, 2, -2, 2, -3, 3);
  saddle.clipMode = 2;
  const Case cases[] = {
      {"x^2+y^2+z^2-64", ball, 17, MeshSolid::Positive, 0},
      {"x^2+y^2+z^2-64", thinBall, 128, MeshSolid::Positive, 0},
      {"sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)", gyroid, 32, MeshSolid::Negative, 0.3},
      {"z-(x^3-3*x*y^2)/4", saddle, 64, MeshSolid::Negative, 0.1},
  };
  for (const Case& c : cases) {
    MeshOptions options;
    options.cells = c.cells;
    options.shape.side = c.side;
    options.shape.thickness = c.thickness;
    SolidMesh mesh;
    ASSERT_STREQ(BuildSolidMesh(c.region, options, SamplersOf(c.f), mesh), "") << c.f;
    const ExactMeshReport exact = ExactCheck(mesh.vertices, mesh.triangles);
    EXPECT_TRUE(exact.Sound()) << c.f << " at " << c.cells << " cells: " << exact.Describe();
  }
}

// Cells of 6.7e-4 some 15 units from the origin, where a thousandth of a cell is under a
// float step: two vertices a thousandth of a cell from one grid corner, on two of its
// edges, used to round to one point as STL stores them (seed 23, trial 1210 of the random
// meshes). Vertices keep four float steps from the ends of their edges.
TEST(ExactMeshCheck, FarFromTheOriginStaysSoundAsFloat) {
  MeshRegion ball = Box(12.65, 13.61);
  ball.sphere = true;
  ball.cx = 13.127759810365598;
  ball.cy = -4.4678697188176351;
  ball.cz = 15.150378884045425;
  ball.radius = 0.065771744989699038;
  MeshOptions options;
  options.cells = 196;
  options.shape.side = MeshSolid::Positive;
  options.shape.thickness = 0.093259104793679284;
  SolidMesh mesh;
  ASSERT_STREQ(BuildSolidMesh(ball, options,
                              SamplersOf("((-0.560289900015)*(x-(13.127759810366))+"
                                         "(0.156149615895)*(y-(-4.467869718818))+"
                                         "(0.813444850864)*(z-(15.150378884045)))"),
                              mesh),
               "");
  EXPECT_EQ(CheckMesh(mesh).degenerateAsFloat, 0u);
  std::vector<double> rounded(mesh.vertices.begin(), mesh.vertices.end());
  for (double& v : rounded) v = static_cast<float>(v);
  const ExactMeshReport asFloat = ExactCheck(rounded, mesh.triangles);
  EXPECT_TRUE(asFloat.Sound()) << asFloat.Describe();
}

}  // namespace
