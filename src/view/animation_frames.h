#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <string>

#include "plot/plot_engine.h"
#include "settings/picture_style.h"
#include "settings/plot_parameters.h"
#include "view/shaded_render.h"

// The frames of an animation, shared by orvane-render's turntables (--turn, --animate)
// and the program's File / Export Animation: what each frame draws, and its picture in a
// picture style, so that both make the same frames of the same record.

// What moves from frame to frame: the surface turns about the z axis, one constant runs
// through a range, or both.
struct AnimationMotion {
  unsigned frames = 1;
  bool turning = true;
  double turnDegrees = 360;      // over all the frames: a whole turn ends a step before frame 0
  int constant = -1;             // 0 for C1 to 7 for C8; -1 when no constant moves
  std::string fromText, toText;  // the constant's range, as the user typed it
};

// The degrees frame k adds to the record's Z Rotate: turnDegrees * k / frames, from the
// record's angle and not by repeated addition, so that frame k is the same whatever came
// before it. 0 when the motion does not turn.
double FrameTurn(const AnimationMotion& motion, unsigned k);

// The text of the moving constant in frame k: the double nearest to the exact decimal
// from + k * (to - from) / (frames - 1) (DecimalStep), as ConstantText writes it; from
// itself for a single frame. value gets the number. "" when a text is no number or the
// value needs more digits than an equation's number may have.
std::string FrameConstantText(const AnimationMotion& motion, unsigned k, double* value = nullptr);

// The field of constant i (0 for C1); nullptr outside 0 to 7.
std::string PlotParameters::*ConstantField(int i);

// The record frame k draws: p turned by FrameTurn and with the constant's text. Returns
// "" or why the frame cannot be drawn (an angle beyond the limits, a value without a text).
std::string FrameRecord(const PlotParameters& p, const AnimationMotion& motion, unsigned k,
                        PlotParameters& frame);

// The picture of style over the sections already drawn in sections (the section picture
// of p at size on its own background), exactly as the views, the gallery and
// orvane-render draw it (ComposeStyle): for Shaded the shading with the axes over it when
// p shows them, for Both the section lines over the shading. Returns 0 with picture and
// the underlay of an SVG in shading (the shading alone for Both, the whole picture for
// Shaded); 1 when stopped (status "") or refused (status says why).
// ShadeOverSections' status when the shading was made but the lines could not be drawn.
inline constexpr char kLinesNotDrawn[] =
    "the lines cannot be drawn over the shading (not enough memory?)";
int ShadeOverSections(const PlotParameters& p, QSize size, PictureStyle style,
                      const ShadedRenderOptions& options, const QImage& sections, QImage& picture,
                      QImage& shading, std::string& status);

// One frame's picture in a style, the section picture drawn as the view draws it
// (SetUpViewPlot, the engine options) and then shaded when the style shades.
struct FramePictureOptions {
  PictureStyle style = PictureStyle::Sections;
  ShadedRenderOptions shading;  // engine, rays, cut faces and stop are used for both steps
  std::function<void(unsigned, unsigned)> planeDone;  // planes drawn of the sections
};

// Returns 0 with the picture (RGB32) of size; 1 when stopped (status "") or refused (status
// says why: the compiler's message, the plot's refusal, no memory).
int RenderFramePicture(const PlotParameters& p, QSize size, const FramePictureOptions& options,
                       QImage& picture, std::string& status);
