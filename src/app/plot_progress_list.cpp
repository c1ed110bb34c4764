/*
 * Shows the running plots as separate rows or as one compact row, and keeps the two in step. Add
 * and Remove change rows_, and they and each resize go through Arrange, which picks the form and
 * then has UpdateSummary refill the compact row. The rows themselves hold the state: their bars
 * give the counts, and an enabled Cancel button means the plot can still be stopped. Stops from
 * the menu and from "Cancel all" click that same button.
 */
#include "app/plot_progress_list.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

#include "app/plot_progress.h"

namespace {

// "Orvane3: 12/50 planes", "big.orvplot: opening, 40%", "Orvane3: starting",
// "Orvane3: stopping".
QString Describe(const CPlotProgress& row) {
  const QProgressBar* bar = row.Bar();
  // A maximum of 0 is the busy bar of a plot whose planes are not known yet. The disabled button
  // is tested last, so "stopping" wins over both other texts.
  QString state = bar->maximum() == 0 ? QStringLiteral("starting") : bar->text();
  if (!row.CancelButton()->isEnabled()) state = QStringLiteral("stopping");
  return row.Title() + QStringLiteral(": ") + state;
}

// Clicking the row's own button runs whatever is connected to it; a plot already stopping is not
// asked twice.
void Stop(CPlotProgress* row) {
  if (row->CancelButton()->isEnabled()) row->CancelButton()->click();
}

}  // namespace

CPlotProgressList::CPlotProgressList(QWidget* parent)
    : QWidget(parent),
      layout_(new QHBoxLayout(this)),
      compactRow_(new QWidget(this)),
      summary_(new QLabel(compactRow_)),
      summaryBar_(new QProgressBar(compactRow_)),
      list_(new QToolButton(compactRow_)),
      menu_(new QMenu(list_)),
      cancelAll_(new QPushButton(QStringLiteral("Cancel all"), compactRow_)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->addWidget(compactRow_);
  layout_->addStretch(1);
  auto* row = new QHBoxLayout(compactRow_);
  row->setContentsMargins(4, 0, 4, 0);
  row->addWidget(summary_);
  row->addWidget(summaryBar_);
  row->addWidget(list_);
  row->addWidget(cancelAll_);
  summaryBar_->setMinimumWidth(160);
  summaryBar_->setFormat(QStringLiteral("%v/%m planes"));
  summaryBar_->setTextVisible(true);
  list_->setText(QStringLiteral("Plots"));
  list_->setToolTip(QStringLiteral("The running plots; choose one to stop it"));
  list_->setPopupMode(QToolButton::InstantPopup);
  list_->setMenu(menu_);
  list_->setFocusPolicy(Qt::NoFocus);
  cancelAll_->setToolTip(QStringLiteral("Stop every running plot"));
  cancelAll_->setFocusPolicy(Qt::NoFocus);  // the views keep the keyboard
  connect(menu_, &QMenu::aboutToShow, this, [this] { FillMenu(); });
  connect(cancelAll_, &QPushButton::clicked, this, [this] {
    // Stopping may end a plot (and delete its row) before the loop gets to the next.
    const std::vector<CPlotProgress*> rows = rows_;
    // Walks the copy but looks each row up in rows_ first, since a deleted row has left that list
    // and its pointer must not be followed.
    for (CPlotProgress* r : rows)
      if (std::find(rows_.begin(), rows_.end(), r) != rows_.end()) Stop(r);
    UpdateSummary();
  });
  compactRow_->hide();
  // The status bar gives the list its width; what fits is decided here.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CPlotProgressList::Add(CPlotProgress* progress) {
  rows_.push_back(progress);
  // Goes in just before the closing stretch: with the compact row and the stretch in place the
  // count is 2, so the first plot lands at index 1.
  layout_->insertWidget(layout_->count() - 1, progress);
  // By the time destroyed is emitted the row is no longer a whole CPlotProgress, so Remove uses
  // the pointer just for comparison.
  connect(progress, &QObject::destroyed, this, [this, progress] { Remove(progress); });
  connect(progress->Bar(), &QProgressBar::valueChanged, this, [this] { UpdateSummary(); });
  connect(progress->CancelButton(), &QPushButton::clicked, this, [this] { UpdateSummary(); });
  Arrange();
}

void CPlotProgressList::Remove(CPlotProgress* progress) {
  rows_.erase(std::remove(rows_.begin(), rows_.end(), progress), rows_.end());
  Arrange();
}

void CPlotProgressList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

void CPlotProgressList::Arrange() {
  int needed = 0;
  // Size hints count for hidden rows too, so the list can return from the compact form when it
  // gets wider.
  for (const CPlotProgress* r : rows_) needed += r->sizeHint().width() + layout_->spacing();
  // A single row is never compacted. Three rows of 300 with a spacing of 6 need 918, so they are
  // compacted at a width of 900 and shown singly at 918.
  compact_ = rows_.size() > 1 && needed > width();
  for (CPlotProgress* r : rows_) r->setVisible(!compact_);
  compactRow_->setVisible(compact_);
  UpdateSummary();
}

void CPlotProgressList::UpdateSummary() {
  if (!compact_) return;
  long long done = 0, total = 0;
  bool known = true;
  bool stoppable = false;
  for (const CPlotProgress* r : rows_) {
    // One plot with an unknown total is enough to make the common bar busy.
    known = known && r->Bar()->maximum() > 0;
    // QProgressBar's value is -1 while it is reset, which must not lower the sum. Plots at 12 of
    // 50 and 30 of 100 add up to 42 of 150.
    done += r->Bar()->value() > 0 ? r->Bar()->value() : 0;
    total += r->Bar()->maximum();
    stoppable = stoppable || r->CancelButton()->isEnabled();
  }
  summary_->setText(QStringLiteral("%1 plots running").arg(rows_.size()));
  if (!known || total <= 0) {
    summaryBar_->setRange(0, 0);  // busy until every plot knows its planes
  } else {
    const int max = static_cast<int>(std::min<long long>(total, 1LL << 30));
    summaryBar_->setRange(0, max);
    summaryBar_->setValue(static_cast<int>(std::min<long long>(done, max)));
  }
  cancelAll_->setEnabled(stoppable);
}

void CPlotProgressList::FillMenu() {
  menu_->clear();
  for (CPlotProgress* r : rows_) {
    QAction* action = menu_->addAction(Describe(*r));
    action->setEnabled(r->CancelButton()->isEnabled());
    // The row may be deleted while the menu is open; the guarded pointer is then null and the
    // choice does nothing.
    QPointer<CPlotProgress> row(r);
    connect(action, &QAction::triggered, this, [row] {
      if (row) Stop(row);
    });
  }
}
