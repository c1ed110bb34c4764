#pragma once

#include <QWidget>

#include "app/command_target.h"

class COrvaneDoc;

// The view of every child window: the area in which one surface is plotted. For now it
// is an empty white area that shows the help pages of its menu; the plot commands come
// with the plotting view.
class COrvaneView : public QWidget, public CCmdTarget {
 public:
  explicit COrvaneView(COrvaneDoc& document, QWidget* parent = nullptr);

  COrvaneDoc& GetDocument() const { return document_; }

  // Called once the view's frame is in the MDI area: puts the frame at (0, 0) of the
  // area with an outer size of 300 x 300 pixels and repaints it.
  virtual void OnInitialUpdate();

  // The help pages (ID_HELP_INTRODUCTION to ID_HELP_SOURCE_CODE).
  bool OnCmdMsg(int command, bool execute) override;

  static constexpr int kInitialFrameSize = 300;

 private:
  COrvaneDoc& document_;
};
