#pragma once

#include <QIcon>

// Icon 128 (the program) or 129 (a plot view) at the usual sizes for window decorations.
// Needs a running QGuiApplication.
QIcon ResourceIcon(int id);
