#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "options/engine_options.h"

class QListWidget;
class QListWidgetItem;
class GalleryRenderer;

// A window of thumbnails of the whole surface library, one per stored surface in the
// library's order, each drawn small with the fast engine on a thread of its own, the ones
// in sight first (scrolling or resizing puts the newly visible ones at the front of the
// queue). A click opens the surface in a new view (OpenSurface); the right button offers
// Edit (EditSurface), Restore Built-in (for surfaces of the shipped library) and Delete.
// The window reads the library when it is shown and after each of its own changes;
// Refresh reads it again on demand.
class CGalleryWnd : public QWidget {
 public:
  explicit CGalleryWnd(QWidget* parent = nullptr);
  // Stops the thumbnail thread and waits for it.
  ~CGalleryWnd() override;

  // Lists the library again and draws every thumbnail anew.
  void Refresh();

  QListWidget* List() const { return list_; }
  // The item of a surface, or null.
  QListWidgetItem* Item(const std::string& name) const;
  // Thumbnails drawn (or refused) since the last Refresh, and whether all are.
  int ThumbnailsDone() const { return done_; }
  bool AllDrawn() const { return done_ == static_cast<int>(names_.size()); }
  // The names in the order they were asked of the thread since the last Refresh.
  const std::vector<std::string>& DrawOrder() const { return drawOrder_; }

  // The three actions of the context menu, by surface name (also for tests).
  void EditItem(const std::string& name);
  void RestoreItem(const std::string& name);
  void DeleteItem(const std::string& name);

  // The engine options the thumbnails are drawn with (the program's, smooth lines as
  // chosen); a change takes effect at the next Refresh.
  PlotEngineOptions EngineOptions = kProgramEngineOptions;

  std::function<void(const std::string&)> OpenSurface;
  std::function<void(const std::string&)> EditSurface;
  // Called when the window has closed (Esc, or its frame's close button).
  std::function<void()> Closed;

  // The size of a thumbnail in the window's own units.
  static constexpr int kThumbWidth = 180;
  static constexpr int kThumbHeight = 135;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Esc closes the window, as a dialog's does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ShowMenu(const QPoint& at);
  void Prioritize();
  void Arrived(const std::string& name, const QImage& image, const std::string& status,
               unsigned long generation);

  QListWidget* list_;
  std::unique_ptr<GalleryRenderer> renderer_;
  std::vector<std::string> names_;
  std::vector<std::string> drawOrder_;
  int done_ = 0;
  unsigned long generation_ = 0;
  QTimer prioritizeTimer_;
  std::string lastOpened_;
  QElapsedTimer sinceOpened_;
};
