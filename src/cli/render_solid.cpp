/*
 * Turns the plotted surface into a mesh and section sheets in memory, then writes them out.
 * ComputeSolid touches no output, so a refusal or a stop during the long computation leaves every
 * file alone; WriteSolid later takes the same SolidOutputs and must be given the same options.
 * Mesh files go first, then the SVG and DXF sheets, and the first failure returns at once, leaving
 * the outputs committed before it in place.
 */
#include "cli/render_solid.h"

#include <ostream>

#include "cli/refusal_text.h"
#include "cli/stop_signals.h"
#include "common/exit_codes.h"
#include "common/text.h"
#include "expression/equation.h"
#include "mesh/mesh_check.h"
#include "mesh/mesh_files.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

namespace render_job {

int ComputeSolid(const RenderOptions& options, const PlotParameters& p, const CEquation& equation,
                 bool progress, SolidOutputs& solid, std::ostream& err) {
  // The plot gets a copy of its own, as equation is const here.
  CViewPlot plot(new CEquation(equation));
  SetUpViewPlot(plot, p, options.width, options.height, "");
  const MeshRegion region = RegionOfPlot(plot);
  const PlotMath math = options.engine.math;
  // Holds plot by reference, so plot must outlive both builds below. Each call makes a new
  // sampler.
  const SamplerFactory samplers = [&plot, math] { return plot.CreateSampler(math); };
  SolidShape shape;
  shape.side = options.meshSolid;
  shape.thickness = options.meshThickness;
  // Turns a builder's non-empty status into a message and an exit code: 130 for a stop, 2 for the
  // rest. The leading newline keeps the message off the progress line.
  auto refused = [&](const char* status, const char* advice) {
    if (progress) err << "\n";
    if (status == kMeshStatusStopped || status == kSectionStatusStopped) {
      err << "orvane-render: stopped; nothing was written\n";
      return kExitInterrupted;
    }
    err << "orvane-render: " << status << advice << "; nothing was written\n";
    return kExitError;
  };
  if (options.WantsMesh()) {
    MeshOptions mo;
    mo.cells = options.meshCells;
    mo.shape = shape;
    mo.threads = options.engine.threads;
    mo.prune = options.engine.prune;
    MeshControl control;
    // The signal handler sets this flag only while a StopSignals is held, so the caller must hold
    // one for a stop to reach the mesher.
    control.stop = &gStopFlag;
    if (progress)
      control.progress = [&err](unsigned done, unsigned total) {
        ShowCount(err, done, total, "layers");
      };
    const char* status = BuildSolidMesh(region, mo, samplers, solid.mesh, control);
    // An empty status is success. With too many triangles the message ends "(give fewer
    // --mesh-cells); nothing was written".
    if (status[0] != '\0')
      return refused(status, status == kMeshStatusTooManyTriangles ? " (give fewer --mesh-cells)"
                             : status == kMeshStatusNoSurface
                                 ? " (check the region, --mesh-solid and --mesh-thickness)"
                                 : "");
    // Thin parts only warn, with or without progress; the mesh is kept.
    if (const std::string thin = ThinPartsWarning(solid.mesh, mo.cells); !thin.empty()) {
      if (progress) err << "\n";
      err << "orvane-render: warning: " << thin << "\n";
    }
    if (progress) {
      // The check serves this report alone: a mesh that is not closed is named so, but the run
      // goes on.
      const MeshFacts facts = CheckMesh(solid.mesh);
      err << "\nmesh: " << facts.triangles << " triangles, " << facts.vertices << " vertices, "
          << (facts.closed ? "closed" : "NOT closed") << ", Euler characteristic " << facts.euler
          << ", volume " << ShortNumber(facts.volume) << "\n";
    }
  }
  if (options.WantsSheets()) {
    // Kept in solid because WriteSolid needs the same geometry. The sheets come from the region
    // and the samplers, not from the mesh, so they can be asked for without one.
    solid.geometry = SheetGeometryOfPlot(plot, options.sectionsAxis);
    SectionOptions so;
    so.cells = options.meshCells;
    so.shape = shape;
    so.threads = options.engine.threads;
    SectionControl control;
    control.stop = &gStopFlag;
    if (progress)
      control.progress = [&err](unsigned done, unsigned total) {
        ShowCount(err, done, total, "sheets");
      };
    const char* status =
        BuildSectionSheets(solid.geometry, region, so, samplers, solid.sheets, control);
    if (status[0] != '\0') return refused(status, "");
    if (progress) err << "\n";
  }
  return kExitOk;
}

int WriteSolid(const RenderOptions& options, Outputs& outputs, const SolidOutputs& solid,
               const std::string& title, std::ostream& err) {
  // Pairs each option with its output and format; the order here is the order of writing.
  const struct {
    const std::string* name;
    OutputFile* file;
    MeshFormat format;
  } meshes[] = {{&options.stlFile, &outputs.stl, MeshFormat::Stl},
                {&options.objFile, &outputs.obj, MeshFormat::Obj},
                {&options.plyFile, &outputs.ply, MeshFormat::Ply},
                {&options.threeMfFile, &outputs.threeMf, MeshFormat::ThreeMf}};
  auto stopped = [&] {
    err << "orvane-render: stopped; the outputs not yet written were left as they were\n";
    return kExitInterrupted;
  };
  for (const auto& m : meshes) {
    if (m.name->empty()) continue;
    if (gStopSignal != 0) return stopped();
    OutputFile* file = m.file;
    // The callback refuses data once a stop signal has come, so a large mesh need not be written
    // to its end.
    const std::string problem = WriteMesh(
        solid.mesh, m.format, title,
        [file](const void* d, std::size_t n) { return gStopSignal == 0 && file->Write(d, n); },
        options.meshScale);
    // Tested before problem, since a stop makes the callback fail as a write error would. The
    // part-written file is abandoned instead of committed.
    if (gStopSignal != 0) {
      file->Abandon();
      return stopped();
    }
    // These two are not failed writes, so the file holds no reason for Commit to report; the
    // message has to be printed here.
    if (problem == kMeshFileFloatCollapse || problem == kMeshFileTooLarge) {
      file->Abandon();
      err << "orvane-render: cannot write " << *m.name << ": " << problem << "\n";
      return kExitError;
    }
    // A failed write: the file keeps the reason and Commit reports it.
    if (int rc = Committed(*file, *m.name, err); rc != kExitOk) return rc;
  }
  if (!options.sectionsSvgFile.empty()) {
    OutputFile* file = &outputs.sections;
    // No result is looked at: a write error stays with the file until Committed turns it into an
    // exit code.
    WriteSectionsSvg(solid.sheets, solid.geometry, options.sheetScale, title,
                     [file](const void* d, std::size_t n) { return file->Write(d, n); });
    if (int rc = Committed(*file, options.sectionsSvgFile, err); rc != kExitOk) return rc;
  }
  if (!options.sectionsDxfFile.empty()) {
    OutputFile* file = &outputs.sectionsDxf;
    WriteSectionsDxf(solid.sheets, solid.geometry, options.sheetScale, title,
                     [file](const void* d, std::size_t n) { return file->Write(d, n); });
    if (int rc = Committed(*file, options.sectionsDxfFile, err); rc != kExitOk) return rc;
  }
  return kExitOk;
}

}  // namespace render_job
