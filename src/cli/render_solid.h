#pragma once

// The mesh files and the sheets of an orvane-render run (--stl, --obj, --ply, --3mf,
// --sections-svg, --sections-dxf).
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/render_options.h"
#include "cli/render_outputs.h"
#include "mesh/section_sheets.h"
#include "mesh/solid_mesher.h"
#include "settings/plot_parameters.h"

class CEquation;

namespace render_job {

// The mesh and the sheets of a run, computed before anything is written.
struct SolidOutputs {
  SolidMesh mesh;
  SheetGeometry geometry;
  std::vector<SectionSheet> sheets;
};

// Computes the mesh and the sheets asked for, with the plotter of the picture set up for
// the same surface (its region, clipping and samplers). Returns 0, 2 with a message, or
// 130 when stopped.
int ComputeSolid(const RenderOptions& options, const PlotParameters& p, const CEquation& equation,
                 bool progress, SolidOutputs& solid, std::ostream& err);

// Writes the mesh files and the sheets of solid.
int WriteSolid(const RenderOptions& options, Outputs& outputs, const SolidOutputs& solid,
               const std::string& title, std::ostream& err);

}  // namespace render_job
