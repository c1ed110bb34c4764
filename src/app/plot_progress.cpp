/*
 * Builds the row for one running plot and turns the plot's counts into the state of a bar. The bar
 * starts in Qt's busy mode, range 0 to 0, and leaves it at the first SetProgress with a known
 * total. A click only calls the handler given; SetStopping is a separate call, and nothing here
 * enables the button again.
 */
#include "app/plot_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

CPlotProgress::CPlotProgress(const QString& title, std::function<void()> stop, QWidget* parent)
    : QWidget(parent),
      title_(new QLabel(title, this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->addWidget(title_);
  layout->addWidget(bar_);
  layout->addWidget(cancel_);
  bar_->setMinimumWidth(160);
  bar_->setRange(0, 0);  // busy until the number of planes is known
  bar_->setFormat(QStringLiteral("%v/%m planes"));
  bar_->setTextVisible(true);
  cancel_->setToolTip(QStringLiteral("Stop this plot (Esc in its window)"));
  cancel_->setFocusPolicy(Qt::NoFocus);  // the view keeps the keyboard
  connect(cancel_, &QPushButton::clicked, this, [stop = std::move(stop)] {
    if (stop) stop();
  });
}

QString CPlotProgress::Title() const { return title_->text(); }

void CPlotProgress::SetProgress(unsigned done, unsigned total) {
  if (total == 0) return;
  // Capped at 2^30 to fit the bar's int, and done is then capped at that maximum.
  const int max = static_cast<int>(std::min<unsigned>(total, 1u << 30));
  if (bar_->maximum() != max) bar_->setRange(0, max);
  bar_->setValue(static_cast<int>(std::min<unsigned>(done, static_cast<unsigned>(max))));
}

void CPlotProgress::SetFormat(const QString& format) { bar_->setFormat(format); }

void CPlotProgress::SetStopping() {
  cancel_->setEnabled(false);
  cancel_->setText(QStringLiteral("Stopping"));
}
