#pragma once

#include <QImage>

// Draws icon 128 (the program) or 129 (a plot view) as a square image of size x size
// pixels with a transparent background. Any other number gives a null image. The
// drawing is vector work scaled to the size, so every size is sharp; lines stay at
// least about one pixel wide at the small sizes.
QImage RenderIcon(int id, int size);
