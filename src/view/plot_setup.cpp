/*
 * Copies a surface record into a plotter, partly through setters and partly straight into its
 * fields, without attaching a target or starting the plot.
 */
#include "view/plot_setup.h"

#include <cmath>

#include "settings/plot_parameters.h"
#include "view/view_plot.h"

void SetUpViewPlot(CViewPlot& plot, const PlotParameters& p, int width, int height,
                   const std::string& metaFile) {
  plot.SetRanges(p.XMin, p.XMax, p.YMin, p.YMax, p.ZMin, p.ZMax);
  plot.SetViewAngles(p.XYTilt, p.ZRotate);
  plot.SetPlanes(p.nZPlanes, static_cast<int>(p.RemoveHidden));
  plot.SetWindow(0, 0, width, height, p.PlotScale);
  plot.ColorMode = static_cast<int>(p.ShowColor);
  plot.SetMetaFileName(metaFile);
  plot.SetAxisOptions(static_cast<int>(p.ShowAxis), nullptr);
  // Only the magnitude counts: -2.5 gives a radius of 2.5.
  plot.SphereRadius = std::fabs(p.SphereRadius);
  plot.BackColor = static_cast<int>(p.BackgroundColor);
  plot.DrawColor = static_cast<int>(p.LineColor);
  plot.SphereXCenter = p.SphereXCenter;
  plot.SphereYCenter = p.SphereYCenter;
  plot.SphereZCenter = p.SphereZCenter;
  plot.UseSpherical = p.UseSpherical != 0 ? 1 : 0;
  // With a mode above 3 both clip fields keep the values the plotter already had, so InvertClip is
  // not taken over alone.
  if (p.ClipMode <= 3) {
    plot.ClipMode = static_cast<int>(p.ClipMode);
    plot.InvertClip = static_cast<int>(p.InvertClip);
  }
}
