#pragma once

#include <QWidget>
#include <vector>

class CPlotProgress;
class QHBoxLayout;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

// The running plots in the main window's status bar, every one of them cancellable
// however many run. While their rows (title, planes, Cancel) fit side by side in the
// width, each shows its own row. Otherwise one compact row stands for all of them:
// "7 plots running", a bar of all their planes together, a "Plots" button whose menu
// lists each plot with its planes (choosing one stops that plot) and "Cancel all".
class CPlotProgressList : public QWidget {
 public:
  explicit CPlotProgressList(QWidget* parent = nullptr);

  // Takes the row of a plot that has started; it leaves the list when it is deleted (its
  // view deletes it when the plot ends).
  void Add(CPlotProgress* progress);

  int Count() const { return static_cast<int>(rows_.size()); }
  bool Compact() const { return compact_; }
  QLabel* Summary() const { return summary_; }
  QProgressBar* SummaryBar() const { return summaryBar_; }
  QToolButton* ListButton() const { return list_; }
  QPushButton* CancelAllButton() const { return cancelAll_; }
  // Fills the list button's menu as it is about to open (also for tests).
  void FillMenu();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Remove(CPlotProgress* progress);
  // Each row or the compact row, by what fits in the width now.
  void Arrange();
  void UpdateSummary();

  std::vector<CPlotProgress*> rows_;
  QHBoxLayout* layout_;
  QWidget* compactRow_;
  QLabel* summary_;
  QProgressBar* summaryBar_;
  QToolButton* list_;
  QMenu* menu_;
  QPushButton* cancelAll_;
  bool compact_ = false;
};
