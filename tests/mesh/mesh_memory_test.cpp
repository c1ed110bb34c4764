// The memory a mesh takes, counted by this program's own operator new: a mesh over the
// triangle limit is refused without holding the triangles up to the limit.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "mesh/solid_mesher.h"
#include "tests/mesh/mesh_test_support.h"

namespace {

std::atomic<std::size_t> live{0}, peak{0};

void* Allocate(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = live += malloc_usable_size(p);
  for (std::size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  return p;
}

void Free(void* p) {
  if (p == nullptr) return;
  live -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

// The most memory held at once while f runs, beyond what was held before.
template <class F>
std::size_t PeakOf(F&& f) {
  const std::size_t before = live;
  peak = before;
  f();
  return peak - before;
}

// Meshing the whole takes about 60 bytes a triangle at its peak (the slabs, then the mesh
// they are joined into). Refusing it at a limit of half its triangles used to take
// about 60 % of that, holding the slabs up to the limit; counting past a quarter of the
// limit takes a fifth of it.
TEST(MeshMemory, AMeshOverTheLimitIsRefusedWithoutHoldingIt) {
  const char* f = "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)";
  const MeshRegion region = Box(-24, 24);
  for (const unsigned threads : {1u, 4u}) {
    MeshOptions options;
    options.cells = 80;
    options.threads = threads;
    SolidMesh mesh;
    const std::size_t whole =
        PeakOf([&] { ASSERT_STREQ(BuildSolidMesh(region, options, SamplersOf(f), mesh), ""); });
    const std::size_t triangles = mesh.TriangleCount();
    ASSERT_GT(triangles, 400000u);
    EXPECT_GT(whole, triangles * 48) << threads;
    mesh = SolidMesh{};
    options.maxTriangles = triangles / 2;
    const std::size_t refused = PeakOf([&] {
      EXPECT_STREQ(BuildSolidMesh(region, options, SamplersOf(f), mesh),
                   kMeshStatusTooManyTriangles);
    });
    EXPECT_LT(refused, whole / 3) << threads << " threads: " << refused << " of " << whole
                                  << " bytes";
  }
}

}  // namespace
