/*
 * Gets a colour from Qt's dialog or an installed handler, and converts between 0x00BBGGRR and
 * QColor. ChooseColor looks at the one shared handler slot on each call, so a replacement counts
 * from the next choice.
 */
#include "settings_dialogs/color_dialog.h"

#include <QColorDialog>
#include <utility>

namespace {

ColorDialogHandler& Handler() {
  static ColorDialogHandler handler;
  return handler;
}

}  // namespace

bool ChooseColor(QWidget* owner, std::uint32_t& color) {
  if (Handler()) {
    // The handler works on a copy, so one that writes and then answers false leaves color
    // untouched.
    std::uint32_t chosen = color;
    if (!Handler()(chosen)) return false;
    color = chosen & 0x00FFFFFFu;
    return true;
  }
  const QColor picked = QColorDialog::getColor(ColorRefToQColor(color), owner);
  if (!picked.isValid()) return false;
  color = QColorToColorRef(picked);
  return true;
}

ColorDialogHandler SetColorDialogHandler(ColorDialogHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

// 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColorRefToQColor(std::uint32_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

std::uint32_t QColorToColorRef(const QColor& color) {
  const QColor rgb = color.toRgb();
  return static_cast<std::uint32_t>(rgb.red()) | (static_cast<std::uint32_t>(rgb.green()) << 8) |
         (static_cast<std::uint32_t>(rgb.blue()) << 16);
}
