// BuildSolidMesh: the grid of the region, the workers that mesh its slabs, and the join
// of the slabs into one mesh. How the mesher works and its invariants: mesher.h.

#include "mesh/solid_mesher.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "common/parallel.h"
#include "mesh/mesher.h"

namespace solid_mesher {

const char* Mesher::Pass(std::vector<Worker>& workers, const std::vector<unsigned>& list,
                         bool first, const MeshControl& control) {
  // Each slab of the list on the next free worker, which prepares its buffers on its first
  // slab. This thread polls the stop request (a slab in hand then stops between its
  // layers) and reports each new count of slabs done; a stop asked for by the last report
  // still counts.
  const auto slabCount = static_cast<unsigned>(slabs_.size());
  std::atomic<bool> outOfMemory{false};
  std::atomic<unsigned> done{0};
  for (const Slab& slab : slabs_) done += slab.done ? 1 : 0;
  const char* status = "";
  orvane::LoopControl loop;
  loop.stop = &abandon_;
  loop.poll = [&] {
    if (control.stop != nullptr && control.stop->load() && !abandon_) {
      abandon_ = true;
      status = kMeshStatusStopped;
    }
  };
  unsigned reported = 0;
  loop.progress = [&](std::size_t, std::size_t) {
    const unsigned now = done.load();
    if (control.progress && !abandon_ && now != reported)
      control.progress(reported = now, slabCount);
  };
  orvane::ParallelFor(
      list.size(), static_cast<unsigned>(workers.size()),
      [&](std::size_t k, unsigned t) {
        Worker& w = workers[t];
        const unsigned index = list[k];
        try {
          if (!w.prepared) Prepare(w);
          w.prepared = true;
          bool built = false;
          if (counting_)
            CountSlab(w, index);
          else
            built = MeshSlab(w, index);
          Slab& slab = slabs_[index];
          if (built) {
            slab.done = true;
            w.vertexHint = slab.vertices.size();
            w.triangleHint = slab.triangles.size();
            if (first) triangles_ += slab.triangles.size() / 3;
            ++done;
          }
        } catch (const std::bad_alloc&) {
          outOfMemory = true;
          abandon_ = true;
        }
      },
      loop);
  loop.poll();  // a stop asked for by the last report
  if (status[0] == '\0' && triangles_ > options_.maxTriangles) status = kMeshStatusTooManyTriangles;
  if (outOfMemory) status = kMeshStatusNoMemory;
  return status;
}

// The slabs are built while the triangles they hold stay within a quarter of the limit.
// Past that, the slabs not built yet are only counted, so that a mesh over the limit is
// refused holding no more than that quarter; when the count stays within the limit,
// they are built in a second pass. Any slab gives the same vertices and triangles in
// either pass.
const char* Mesher::Run(const SamplerFactory& samplers, unsigned threads, SolidMesh& mesh,
                        const MeshControl& control) {
  threads = std::min<unsigned>(threads, static_cast<unsigned>(slabs_.size()));
  std::vector<Worker> workers(threads);
  for (Worker& w : workers) {
    w.sampler = samplers ? samplers() : nullptr;
    if (!w.sampler) return kMeshStatusNoSampler;
    w.field = std::make_unique<SolidField>(*w.sampler, options_.shape, step_);
    w.region = std::make_unique<RegionTest>(region_, *w.sampler);
  }
  const auto slabCount = static_cast<unsigned>(slabs_.size());
  std::vector<unsigned> list(slabCount);
  for (unsigned s = 0; s < slabCount; ++s) list[s] = s;
  budget_ = options_.maxTriangles / 4;
  const char* status = Pass(workers, list, true, control);
  if (status[0] != '\0') return status;
  if (counting_) {
    list.clear();
    for (unsigned s = 0; s < slabCount; ++s)
      if (!slabs_[s].done) list.push_back(s);
    counting_ = false;
    budget_ = std::numeric_limits<std::uint64_t>::max();
    status = Pass(workers, list, false, control);
    if (status[0] != '\0') return status;
  }

  // Join the slabs: each slab's first layer is the slab before's last, so its first
  // `shared` vertices are dropped for those. Offsets first, then the copies in parallel.
  std::vector<std::uint64_t> vertexAt(slabCount + 1, 0), triangleAt(slabCount + 1, 0);
  ThinSpots thin;
  for (unsigned s = 0; s < slabCount; ++s) {
    const Slab& slab = slabs_[s];
    if (s > 0 && slabs_[s - 1].lastLayer.size() != slab.shared)
      return kMeshStatusNotJoined;  // both slabs sample the shared layer alike: never
    vertexAt[s + 1] = vertexAt[s] + slab.vertices.size() / 3 - (s > 0 ? slab.shared : 0);
    triangleAt[s + 1] = triangleAt[s] + slab.triangles.size();
    mesh.surfaceVertices += slab.surfaceVertices - (s > 0 ? slab.sharedSurfaceVertices : 0);
    thin.count += slab.thin.count;
    for (int b = 0; b < kThinBins; ++b) thin.thickness[b] += slab.thin.thickness[b];
  }
  mesh.thinSpots = thin.count;
  // The thickness of the thinnest tenth of them.
  for (std::uint64_t seen = 0, b = 0; b < kThinBins && thin.count > 0; ++b) {
    seen += thin.thickness[b];
    if (10 * seen >= thin.count) {
      mesh.thinCells = static_cast<double>(b + 1) / kThinBinsPerCell;
      break;
    }
  }
  if (vertexAt[slabCount] > std::numeric_limits<std::uint32_t>::max())
    return kMeshStatusTooManyTriangles;
  try {
    mesh.vertices.resize(3 * vertexAt[slabCount]);
    mesh.triangles.resize(triangleAt[slabCount]);
  } catch (const std::bad_alloc&) {
    return kMeshStatusNoMemory;
  }
  orvane::ParallelFor(slabCount, threads, [&](std::size_t index, unsigned) {
    const auto s = static_cast<unsigned>(index);
    const Slab& slab = slabs_[s];
    const std::uint32_t shared = s > 0 ? slab.shared : 0;
    const auto offset = static_cast<std::uint32_t>(vertexAt[s]);
    std::copy(slab.vertices.begin() + 3 * std::ptrdiff_t{shared}, slab.vertices.end(),
              mesh.vertices.begin() + static_cast<std::ptrdiff_t>(3 * vertexAt[s]));
    const std::vector<std::uint32_t>* before = s > 0 ? &slabs_[s - 1].lastLayer : nullptr;
    const std::uint32_t beforeOffset = s > 0 ? static_cast<std::uint32_t>(vertexAt[s - 1]) : 0;
    const std::uint32_t beforeShared = s > 1 ? slabs_[s - 1].shared : 0;
    std::uint32_t* out = mesh.triangles.data() + triangleAt[s];
    for (const std::uint32_t id : slab.triangles)
      *out++ = id < shared ? beforeOffset + (*before)[id] - beforeShared : offset + id - shared;
  });
  return "";
}

}  // namespace solid_mesher

using solid_mesher::Mesher;

const char* BuildSolidMesh(const MeshRegion& region, const MeshOptions& options,
                           const SamplerFactory& samplers, SolidMesh& mesh,
                           const MeshControl& control) {
  mesh = SolidMesh{};
  if (options.cells < kMinMeshCells || options.cells > kMaxMeshCells ||
      !(options.shape.thickness >= 0 && options.shape.thickness <= kMaxMeshThickness))
    return kMeshStatusBadOptions;
  double lo[3], hi[3];
  if (region.sphere) {
    const double c[3] = {region.cx, region.cy, region.cz};
    for (int a = 0; a < 3; ++a) {
      lo[a] = c[a] - region.radius;
      hi[a] = c[a] + region.radius;
    }
  } else {
    lo[0] = region.xMin, hi[0] = region.xMax;
    lo[1] = region.yMin, hi[1] = region.yMax;
    lo[2] = region.zMin, hi[2] = region.zMax;
  }
  double side[3], longest = 0;
  for (int a = 0; a < 3; ++a) {
    side[a] = hi[a] - lo[a];
    if (!std::isfinite(lo[a]) || !std::isfinite(hi[a]) || !std::isfinite(side[a]) || !(side[a] > 0))
      return kMeshStatusBadRegion;
    longest = std::max(longest, side[a]);
  }
  unsigned n[3];
  double step[3];
  for (int a = 0; a < 3; ++a) {
    const double cells = side[a] / (longest / options.cells);
    n[a] = static_cast<unsigned>(std::clamp(std::ceil(cells - 1e-9), 1.0, double(options.cells)));
    step[a] = side[a] / n[a];
    if (!(step[a] > 0) || lo[a] + step[a] == lo[a]) return kMeshStatusBadRegion;
  }
  const unsigned threads = orvane::ThreadCount(options.threads);

  const char* status = "";
  try {
    Mesher mesher(region, options, lo, n, step);
    status = mesher.Run(samplers, threads, mesh, control);
  } catch (const std::bad_alloc&) {
    status = kMeshStatusNoMemory;
  }
  // A solid that fills the region meshes as the region itself (no vertex on F = 0).
  if (status[0] == '\0' && mesh.triangles.empty()) status = kMeshStatusNoSurface;
  if (status[0] != '\0') {
    mesh = SolidMesh{};
    return status;
  }
  for (int a = 0; a < 3; ++a) {
    mesh.cells[a] = n[a];
    mesh.step[a] = step[a];
  }
  return "";
}

std::string ThinPartsWarning(const SolidMesh& mesh, unsigned cells) {
  // Where a clipping shape grazes a shell it leaves slivers: about 1 % of the surface's
  // vertices for the gyroid's shells in its sphere; solids truly too thin for the grid
  // give 15 % and more.
  if (mesh.thinSpots < 8 || 20 * mesh.thinSpots < mesh.surfaceVertices) return "";
  char text[320];
  // Two cells across the thinnest tenth of the places.
  const double needed = std::ceil(cells * 2 / std::max(mesh.thinCells, 0.05));
  const int n = std::snprintf(
      text, sizeof text,
      "parts of the solid are thinner than two cells (%llu places, the thinnest about %.2g "
      "cells): they may be missing or fall apart; ",
      static_cast<unsigned long long>(mesh.thinSpots), mesh.thinCells);
  std::string warning(text, static_cast<std::size_t>(std::max(n, 0)));
  if (needed <= kMaxMeshCells) {
    std::snprintf(text, sizeof text, "about %.0f cells along the longest side would hold them",
                  needed);
    warning += text;
  } else {
    std::snprintf(text, sizeof text,
                  "more than %u cells would be needed: make them thicker or the region smaller",
                  kMaxMeshCells);
    warning += text;
  }
  return warning;
}
