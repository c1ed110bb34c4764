#pragma once

#include <QComboBox>
#include <functional>
#include <utility>
#include <vector>

// The widget of a drop-down list control. Besides QComboBox it tells when its list is
// about to open, before the entries are shown, so a handler can refill them first, and
// its list opens below the box no taller than the template's dropped height, scrolling
// when the entries need more room.
class CDropDownList : public QComboBox {
 public:
  explicit CDropDownList(QWidget* parent = nullptr);

  void AddDropDownHandler(std::function<void()> handler) {
    dropDownHandlers_.push_back(std::move(handler));
  }

  // Height in pixels that the opened list may take at most (frame included); at least one
  // entry is shown whatever it says.
  void SetDroppedHeight(int pixels);
  int DroppedHeight() const { return droppedHeight_; }

  void showPopup() override;

 private:
  std::vector<std::function<void()>> dropDownHandlers_;
  int droppedHeight_ = 0;  // 0: as QComboBox would open it
};
