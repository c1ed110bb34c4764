/*
 * Measures the template's font once, in the constructor, and scales dialog units by the result;
 * DialogFont registers the substitute families before it builds that font.
 */
#include "dialogs/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>
#include <cmath>

#include "dialogs/dialog_template.h"

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  const long long n = static_cast<long long>(a) * b;
  // Adding c to the doubled product does the rounding and needs c > 0: 7 * 6 / 4 gives (84 + 4) /
  // 8 = 11, and -7 gives -11.
  const long long q = (2 * std::llabs(n) + c) / (2LL * c);
  return static_cast<int>(n < 0 ? -q : q);
}

void RegisterSubstitutes() {
  static const bool done = [] {
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                    QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    return true;
  }();
  (void)done;
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // width / 26 is twice the average letter width: 338 gives 13, then 7.
  baseX_ = (width / 26 + 1) / 2;
  baseY_ = metrics.height();
  if (baseX_ < 1) baseX_ = 1;
  if (baseY_ < 1) baseY_ = 1;
}

int DialogUnits::X(int units) const { return MulDiv(units, baseX_, 4); }

int DialogUnits::Y(int units) const { return MulDiv(units, baseY_, 8); }

QRect DialogUnits::Rect(int x, int y, int cx, int cy) const {
  // Size is rounded apart from position: with baseX_ 6, x = 1 and cx = 1 end at 2 + 2 = 4, though
  // X(2) is 3.
  return QRect(X(x), Y(y), X(cx), Y(cy));
}

QFont DialogFont(const DialogTemplate& dialog) {
  RegisterSubstitutes();
  QFont font(QString::fromUtf8(dialog.faceName));
  font.setPointSize(dialog.pointSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}
