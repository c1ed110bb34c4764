#pragma once

#include <string>

#include "app/command_target.h"

class CChildFrame;

// The document of one view. It carries no data: one exists only because every child
// window pairs a document with its view. It reads and writes nothing (the plot belongs
// to the view), so closing it never asks.
class COrvaneDoc : public CCmdTarget {
 public:
  COrvaneDoc() = default;

  // Prepares a new, empty document; always succeeds.
  bool OnNewDocument();

  const std::string& GetTitle() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

  // The frame that shows this document; set once by the frame that owns it.
  void SetFrame(CChildFrame* frame) { frame_ = frame; }
  CChildFrame* Frame() const { return frame_; }

  // Closes the frame, and with it this document and its view, without asking.
  void OnCloseDocument();

  // Handles Close View (ID_FILE_CLOSE).
  bool OnCmdMsg(int command, bool execute) override;

 private:
  std::string title_;
  CChildFrame* frame_ = nullptr;
};
