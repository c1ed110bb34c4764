#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress of one view's plot, for the main window's status bar: the view's title,
// a bar of the planes done out of all ("12/50 planes") and a Cancel button, which calls
// the stop handler. An open of a saved plot shows its progress the same way, with a
// format of its own ("opening, 40%").
class CPlotProgress : public QWidget {
 public:
  CPlotProgress(const QString& title, std::function<void()> stop, QWidget* parent = nullptr);

  // total 0: the number of planes is not known yet.
  void SetProgress(unsigned done, unsigned total);
  // The bar's text, with QProgressBar's %v, %m and %p; "%v/%m planes" unless set.
  void SetFormat(const QString& format);
  // After the stop was asked for: the button is disabled and says so.
  void SetStopping();

  QString Title() const;
  QProgressBar* Bar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QLabel* title_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};
