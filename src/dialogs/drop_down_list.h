#pragma once

#include <QComboBox>
#include <functional>
#include <utility>
#include <vector>

// The widget of a drop-down list control. Besides QComboBox it tells when its list is
// about to open, before the entries are shown, so a handler can refill them first.
class CDropDownList : public QComboBox {
 public:
  explicit CDropDownList(QWidget* parent = nullptr) : QComboBox(parent) {}

  void AddDropDownHandler(std::function<void()> handler) {
    dropDownHandlers_.push_back(std::move(handler));
  }

  void showPopup() override {
    for (const auto& handler : dropDownHandlers_) handler();
    QComboBox::showPopup();
  }

 private:
  std::vector<std::function<void()>> dropDownHandlers_;
};
