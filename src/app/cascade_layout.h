#pragma once

#include <QRect>
#include <QSize>
#include <vector>

// The places of count frames cascaded over an area of size area, the first at the top
// left and each next one step down and right, all of one size: as large as the area
// leaves once the steps are taken, but never under half the area (nor under minimum,
// where the area has room for it and one step). When the frames of that size and step
// would reach past the area, the cascade starts again at the top left. Empty for
// count <= 0 or an empty area.
std::vector<QRect> CascadeLayout(QSize area, int count, int step, QSize minimum);
