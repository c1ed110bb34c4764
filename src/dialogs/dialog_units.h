#pragma once

#include <QFont>
#include <QRect>

struct DialogTemplate;

// Converts dialog units to pixels with the metrics of a dialog's font, as dialog
// templates are laid out: one horizontal unit is a quarter of the font's average
// character width (taken over "A".."Z" and "a".."z" and rounded to whole pixels), one
// vertical unit an eighth of the font's height. Results are rounded to the nearest pixel.
class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  int BaseX() const { return baseX_; }
  int BaseY() const { return baseY_; }
  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int cx, int cy) const;

 private:
  int baseX_;
  int baseY_;
};

// The font a template names, at its point size. "MS Sans Serif" becomes the first of
// Liberation Sans, Arimo, Nimbus Sans (all with Arial's widths, whose texts measured in
// their own dialog units come closest to the templates' widths) and DejaVu Sans.
QFont DialogFont(const DialogTemplate& dialog);
