/*
 * Shows the surface library as a list of icons and fills them in from a worker thread. Refresh
 * reads the library, puts a blank icon in the list for each surface and hands the renderer a fresh
 * queue; the worker draws one job at a time and posts each result to the window's thread, where
 * Arrived puts it on its item. A generation number, raised by each Refresh, ties the two sides
 * together: the worker abandons jobs of an older one and the window ignores their results. The
 * queue, styles, size and options are shared under the renderer's mutex, while the widgets are
 * touched on the window's thread alone.
 */
#include "app/gallery_wnd.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "common/text.h"
#include "dialogs/message_box.h"
#include "settings/picture_style.h"
#include "settings/plot_parameters.h"
#include "settings/seed_library.h"
#include "settings/surface_library.h"
#include "view/preview_render.h"
#include "view/shaded_render.h"
#include "view/view_plot.h"

namespace {

// Messages, each with what shows it.
// Delete in the context menu (the dialog's Delete asks the same).
constexpr char kMsgDelete[] = "Delete %s surface?";
// Restore Built-in in the context menu.
constexpr char kMsgRestore[] = "Restore %s as shipped? Your changes to it are lost.";

// Replaces the first %s only, so Torus in kMsgDelete gives "Delete Torus surface?". The pattern
// must contain a %s: without one, find returns npos and replace throws std::out_of_range.
std::string Fill(const char* pattern, const std::string& name) {
  std::string text = pattern;
  text.replace(text.find("%s"), 2, name);
  return text;
}

QColor Background(const PlotParameters& p) {
  // Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
  const std::uint32_t c = p.BackgroundColor;  // 0x00BBGGRR
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

// The surface name is kept under this role on each item; clicks, the menu and Item read it from
// there, not from the label.
constexpr int kNameRole = Qt::UserRole;

}  // namespace

// The thumbnail thread: draws the queue front first; the window reorders the queue as
// its view scrolls. A new generation (Refresh) drops what is queued and stops the
// thumbnail being drawn; results of an older generation are dropped by the window.
class GalleryRenderer {
 public:
  using Delivered = std::function<void(const std::string& name, const QImage& image,
                                       const std::string& status, unsigned long generation)>;

  explicit GalleryRenderer(Delivered delivered) : delivered_(std::move(delivered)) {
    // Started in the constructor's body, when every member is initialized, because Run uses the
    // mutex, the condition and the queue at once.
    thread_ = std::thread([this] { Run(); });
  }
  ~GalleryRenderer() {
    {
      // Raising the generation makes stale() true, so a thumbnail in progress is given up instead
      // of finished. The lock is released before the join, since the worker needs the mutex to see
      // either change.
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
      ++generation_;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Everything queued goes; these are drawn in this order.
  void Start(unsigned long generation, std::vector<std::pair<std::string, PlotParameters>> jobs,
             std::map<std::string, PictureStyle> styles, QSize size,
             const PlotEngineOptions& engine) {
    {
      // Everything a job depends on changes under one lock, so the worker cannot draw a new job
      // with the styles, size or generation of the previous set.
      std::lock_guard<std::mutex> lock(mutex_);
      generation_ = generation;
      queue_.assign(jobs.begin(), jobs.end());
      styles_ = std::move(styles);
      size_ = size;
      engine_ = engine;
    }
    wake_.notify_all();
  }
  // Moves these names to the front of the queue, in this order.
  void Prefer(const std::vector<std::string>& names) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Walked backwards because each job found is pushed to the front: with A B C D queued,
    // preferring C, D moves D first and then C, which leaves C D A B.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      auto it = std::find_if(queue_.begin(), queue_.end(),
                             [&](const auto& job) { return job.first == *name; });
      // A name already drawn, or being drawn now, is no longer queued and is passed over.
      if (it == queue_.end()) continue;
      auto job = std::move(*it);
      queue_.erase(it);
      queue_.push_front(std::move(job));
    }
  }

 private:
  void Run() {
    for (;;) {
      std::pair<std::string, PlotParameters> job;
      unsigned long generation = 0;
      QSize size;
      PlotEngineOptions engine;
      // The style stays Sections for a name that has no entry in styles_.
      PictureStyle style = PictureStyle::Sections;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        if (ending_) return;
        // The job and its settings are taken out under the lock and drawn without it, so Start and
        // Prefer do not wait for a whole thumbnail.
        job = std::move(queue_.front());
        queue_.pop_front();
        if (auto it = styles_.find(job.first); it != styles_.end()) style = it->second;
        generation = generation_;
        size = size_;
        engine = engine_;
      }
      // Locks the mutex itself, which is not recursive, so it must be called only after the block
      // above has released it.
      const auto stale = [this, generation] {
        std::lock_guard<std::mutex> lock(mutex_);
        return generation != generation_;
      };
      // The engine options the views draw with; level 0 at this small size.
      PreviewPicture picture = RenderPreview(
          job.second, size, 0, stale, [&engine](CViewPlot& plot) { plot.EngineOptions = engine; });
      // An abandoned drawing may have stopped halfway; it is dropped here, and the loop goes on
      // with the queue of the newer generation.
      if (stale()) continue;
      if (picture.Result == 0 && Shades(style))
        Shade(job.second, size, engine, style, stale, picture);
      if (stale()) continue;
      // The status text is passed on only for a failure; a drawn thumbnail delivers an empty one.
      delivered_(job.first, picture.Image, picture.Result == 0 ? "" : picture.Status, generation);
    }
  }

  // The thumbnail in the surface's shaded style, one ray a pixel; the sections stay when
  // the shading cannot be made.
  static void Shade(const PlotParameters& p, QSize size, const PlotEngineOptions& engine,
                    PictureStyle style, const std::function<bool()>& stale,
                    PreviewPicture& picture) {
    // Works on the picture the sections were already drawn into. picture.Image is replaced only at
    // the very end, so a refused shading or a null composition leaves it as it was.
    ShadedRenderOptions options;
    options.engine = engine;
    options.raysPerSide = 1;
    options.stop = stale;
    QImage shading;
    std::string status;
    if (RenderShaded(p, size.width(), size.height(), options, shading, status) != 0) return;
    QImage composed = ComposeStyle(p, style, engine, shading, picture.Image, stale);
    if (!composed.isNull()) picture.Image = std::move(composed);
  }

  Delivered delivered_;
  std::map<std::string, PictureStyle> styles_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::string, PlotParameters>> queue_;
  unsigned long generation_ = 0;
  QSize size_;
  PlotEngineOptions engine_ = kProgramEngineOptions;
  bool ending_ = false;
  std::thread thread_;
};

CGalleryWnd::CGalleryWnd(QWidget* parent)
    : QWidget(parent, Qt::Window), list_(new QListWidget(this)) {
  setWindowTitle(QStringLiteral("Gallery"));
  setObjectName(QStringLiteral("Gallery"));
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(
      QStringLiteral("Click a surface to open it in a new window; the right button edits, "
                     "restores or deletes it."),
      this);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  layout->addWidget(list_);
  list_->setViewMode(QListView::IconMode);
  list_->setIconSize(QSize(kThumbWidth, kThumbHeight));
  // Each cell leaves room around the icon for the label: 180 + 24 = 204 wide and 135 + 40 = 175
  // high.
  list_->setGridSize(QSize(kThumbWidth + 24, kThumbHeight + 40));
  list_->setResizeMode(QListView::Adjust);
  list_->setMovement(QListView::Static);
  list_->setUniformItemSizes(true);
  list_->setWordWrap(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setAccessibleName(QStringLiteral("Surfaces"));
  // A click opens, and so does Enter (or a double click, where the style activates so):
  // whichever comes second within a double click's time opens nothing more.
  const auto open = [this](QListWidgetItem* item) {
    const std::string name = item->data(kNameRole).toString().toStdString();
    // sinceOpened_ is invalid until the first opening, so the first click passes. A suppressed
    // repeat does not restart the clock: the time counts from the click that opened. Another
    // surface opens without delay.
    if (name == lastOpened_ && sinceOpened_.isValid() &&
        sinceOpened_.elapsed() < QApplication::doubleClickInterval())
      return;
    lastOpened_ = name;
    sinceOpened_.start();
    if (OpenSurface) OpenSurface(name);
  };
  connect(list_, &QListWidget::itemClicked, this, open);
  connect(list_, &QListWidget::itemActivated, this, open);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowMenu(at); });
  // Each scroll step restarts this timer, so the queue is reordered once, 50 ms after the last
  // step, and not for every value the scroll bar passes through.
  prioritizeTimer_.setSingleShot(true);
  prioritizeTimer_.setInterval(50);
  connect(&prioritizeTimer_, &QTimer::timeout, this, [this] { Prioritize(); });
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { prioritizeTimer_.start(); });

  // The pointer is tested inside the posted call, on the window's thread, where the window is also
  // destroyed. Posting to qApp means the worker never has to reach into the window.
  QPointer<CGalleryWnd> self(this);
  renderer_ = std::make_unique<GalleryRenderer>([self](const std::string& name, const QImage& image,
                                                       const std::string& status,
                                                       unsigned long generation) {
    // On the thumbnail thread: to the window's thread, dropped should it be gone.
    QMetaObject::invokeMethod(
        qApp,
        [self, name, image, status, generation] {
          if (self) self->Arrived(name, image, status, generation);
        },
        Qt::QueuedConnection);
  });
  // Room for about four columns and three rows: 4 * 204 + 40 = 856 by 3 * 175 + 70 = 595.
  resize(4 * (kThumbWidth + 24) + 40, 3 * (kThumbHeight + 40) + 70);
}

// Joins the worker before any other member is destroyed. Results posted by then find self null.
CGalleryWnd::~CGalleryWnd() { renderer_.reset(); }

void CGalleryWnd::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CGalleryWnd::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Reported only once the close is accepted, so a refused close leaves the owner's view of the
  // window unchanged.
  if (event->isAccepted() && Closed) Closed();
}

void CGalleryWnd::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

void CGalleryWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Delayed like scrolling: the list has settled into its new columns by the time the visible
  // items are looked up.
  prioritizeTimer_.start();
}

void CGalleryWnd::Refresh() {
  std::vector<std::string> names;
  ListSurfaces(names);
  names_ = names;
  drawOrder_.clear();
  done_ = 0;
  // From here on, results of the earlier generation still waiting in the event queue fail the test
  // in Arrived and cannot count towards the new done_.
  ++generation_;
  // Remembered by name, because clear() deletes the items; a surface that is gone simply leaves
  // nothing selected.
  const QString selected = list_->currentItem() != nullptr
                               ? list_->currentItem()->data(kNameRole).toString()
                               : QString();
  list_->clear();
  // Thumbnails are drawn in device pixels: at a ratio of 2, 180 by 135 becomes 360 by 270.
  const QSize device = QSize(kThumbWidth, kThumbHeight) * devicePixelRatioF();
  std::vector<std::pair<std::string, PlotParameters>> jobs;
  std::map<std::string, PictureStyle> styles;
  for (const std::string& name : names) {
    PlotParameters p;
    ReadSurface(name, p);
    styles[name] = ReadPictureStyle(name);
    // Until its thumbnail arrives, an item shows the surface's own background colour.
    QPixmap blank(device);
    blank.fill(Background(p));
    blank.setDevicePixelRatio(devicePixelRatioF());
    // Giving list_ as the parent appends the item, so item i and jobs[i] belong to the same
    // surface; the ordering below relies on that.
    auto* item = new QListWidgetItem(QIcon(blank), QString::fromStdString(name), list_);
    item->setData(kNameRole, QString::fromStdString(name));
    item->setToolTip(QString::fromStdString(p.PlotEquation));
    if (QString::fromStdString(name) == selected) list_->setCurrentItem(item);
    jobs.emplace_back(name, p);
  }
  // In sight first: the rows on the screen now, then the rest in the library's order.
  list_->doItemsLayout();
  std::vector<std::pair<std::string, PlotParameters>> ordered;
  // The layout was forced just above, as the item rectangles are needed now. Pass 0 takes the
  // items in sight and pass 1 the others: of twelve items with 4 to 7 in sight, the order is 4 to
  // 7, 0 to 3, 8 to 11.
  const QRect shown = list_->viewport()->rect();
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < list_->count(); ++i) {
      const bool visible = list_->visualItemRect(list_->item(i)).intersects(shown);
      if (visible == (pass == 0)) ordered.push_back(jobs[static_cast<size_t>(i)]);
    }
  // Copied before ordered is moved into the renderer.
  for (const auto& job : ordered) drawOrder_.push_back(job.first);
  renderer_->Start(generation_, std::move(ordered), std::move(styles), device, EngineOptions);
}

void CGalleryWnd::Prioritize() {
  // Names are gathered in list order, which Prefer keeps. Only the waiting jobs move; drawOrder_
  // still tells the order given at the Refresh.
  const QRect shown = list_->viewport()->rect();
  std::vector<std::string> visible;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->visualItemRect(list_->item(i)).intersects(shown))
      visible.push_back(list_->item(i)->data(kNameRole).toString().toStdString());
  renderer_->Prefer(visible);
}

QListWidgetItem* CGalleryWnd::Item(const std::string& name) const {
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->data(kNameRole).toString().toStdString() == name) return list_->item(i);
  return nullptr;
}

void CGalleryWnd::Arrived(const std::string& name, const QImage& image, const std::string& status,
                          unsigned long generation) {
  if (generation != generation_) return;
  // Counted for refused thumbnails too, and before the item is looked up, so that AllDrawn can
  // become true whatever the outcome of each job.
  ++done_;
  QListWidgetItem* item = Item(name);
  if (item == nullptr) return;
  if (!image.isNull()) {
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    item->setIcon(QIcon(pixmap));
    return;
  }
  // Refused: the reason where the picture would be.
  QPixmap pixmap(QSize(kThumbWidth, kThumbHeight) * devicePixelRatioF());
  // Set before painting, so the painter works in the window's units: the text gets 168 by 123 of
  // the 180 by 135, with a margin of 6.
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setPen(Qt::darkRed);
  painter.drawText(QRect(6, 6, kThumbWidth - 12, kThumbHeight - 12), Qt::TextWordWrap,
                   QString::fromStdString(status));
  // Painting must have ended before the pixmap is handed to the icon.
  painter.end();
  item->setIcon(QIcon(pixmap));
  item->setToolTip(QString::fromStdString(status));
}

void CGalleryWnd::ShowMenu(const QPoint& at) {
  QListWidgetItem* item = list_->itemAt(at);
  if (item == nullptr) return;
  // A copy, because Restore and Delete refresh the list, which deletes the item.
  const std::string name = item->data(kNameRole).toString().toStdString();
  QMenu menu(this);
  QAction* edit = menu.addAction(QStringLiteral("&Edit..."));
  QAction* restore = menu.addAction(QStringLiteral("Restore &Built-in"));
  restore->setEnabled(ShippedLibrary().Has(name));
  QAction* remove = menu.addAction(QStringLiteral("&Delete"));
  // The position is relative to the viewport, as itemAt expects too. A dismissed menu returns
  // null, which matches none of the actions.
  QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(at));
  if (chosen == edit) EditItem(name);
  if (chosen == restore) RestoreItem(name);
  if (chosen == remove) DeleteItem(name);
}

void CGalleryWnd::EditItem(const std::string& name) {
  if (EditSurface) EditSurface(name);
}

void CGalleryWnd::RestoreItem(const std::string& name) {
  // The menu disables this action for surfaces not shipped, but the method can also be called
  // directly.
  if (!ShippedLibrary().Has(name)) return;
  if (AppMessageBox(Fill(kMsgRestore, name), MB_OKCANCEL) != IDOK) return;
  // An empty string means success. The list is refreshed after a failure as well, so it shows what
  // the library holds.
  const std::string problem = ShippedLibrary().Restore(name);
  if (!problem.empty()) AppMessageBox(problem, MB_ICONEXCLAMATION);
  Refresh();
}

void CGalleryWnd::DeleteItem(const std::string& name) {
  if (AppMessageBox(Fill(kMsgDelete, name), MB_OKCANCEL) != IDOK) return;
  // As the dialog's Delete: when the current surface goes, the next one in the list
  // becomes current.
  if (EqualNoCase(GetCurrentSurface(), name)) {
    std::string current = name;
    SetCurrentSurface(current, NextSurfaceAfterDelete(names_, name));
  }
  DeleteSurface(name);
  Refresh();
}
