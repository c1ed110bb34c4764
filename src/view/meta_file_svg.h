#pragma once

#include <QByteArray>
#include <QSize>

#include <string>

#include "view/svg_stream.h"

// The picture of the plot metafile at path as an SVG drawing of a client area of the
// given size (replayed as a repaint draws it, on a white ground), at 96 dots per inch so
// that viewers show it at its pixel size. An empty array when the file cannot be read
// or is no metafile.
QByteArray MetaFileSvg(const std::string& path, QSize size);

// The same drawing, written to out piece by piece as the metafile is replayed: nothing
// of it is held in memory, however large the picture. Returns 0; or 1, having written
// nothing, when the file cannot be read or is no metafile.
// underlay, when given, is a shaded picture put under the lines as an embedded PNG;
// lines false leaves the lines out (a shaded picture alone).
int WriteMetaFileSvg(const std::string& path, QSize size, const SvgStreamDevice::Sink& out,
                     const QImage* underlay = nullptr, bool lines = true);
