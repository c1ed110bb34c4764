#include "dialogs/drop_down_list.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <algorithm>

CDropDownList::CDropDownList(QWidget* parent) : QComboBox(parent) {
  // Styles that open a list over the box (Fusion among them) size it to all its entries
  // and ignore maxVisibleItems: a library of 44 surfaces would open 880 pixels tall. Turned
  // off, the list drops below the box with a scroll bar, as a dialog's drop-down list does.
  setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}

void CDropDownList::SetDroppedHeight(int pixels) {
  droppedHeight_ = std::max(0, pixels);
  const int row = std::max(1, fontMetrics().height() + 2);
  setMaxVisibleItems(std::max(1, droppedHeight_ / row));
}

void CDropDownList::showPopup() {
  for (const auto& handler : dropDownHandlers_) handler();
  if (droppedHeight_ > 0 && count() > 0) {
    // The rows of the list are as high as the view draws them, known only now.
    const int row = std::max(1, view()->sizeHintForRow(0));
    setMaxVisibleItems(std::max(1, droppedHeight_ / row));
  }
  QComboBox::showPopup();
  if (droppedHeight_ <= 0) return;
  // The frame around the rows comes on top of them: trim the list to the dropped height,
  // keeping the edge next to the box in place.
  QWidget* popup = view()->window();
  if (popup == window() || popup->height() <= droppedHeight_) return;
  const int row = std::max(1, view()->sizeHintForRow(0));
  const int chrome = popup->height() - view()->viewport()->height();
  const int rows = std::max(1, (droppedHeight_ - chrome) / row);
  const int height = chrome + rows * row;
  QRect geometry = popup->geometry();
  const bool below = geometry.top() >= mapToGlobal(QPoint(0, 0)).y();
  if (below) {
    geometry.setHeight(height);
  } else {
    geometry.setTop(geometry.bottom() + 1 - height);
  }
  popup->setGeometry(geometry);
  view()->scrollTo(view()->currentIndex());
}
