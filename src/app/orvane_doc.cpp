/*
 * Routes Close View to the document's frame and declines every other command.
 */
#include "app/orvane_doc.h"

#include "app/child_frame.h"
#include "resources/resource.h"

bool COrvaneDoc::OnNewDocument() {
  title_.clear();
  return true;
}

void COrvaneDoc::OnCloseDocument() {
  if (frame_ != nullptr) frame_->close();
}

bool COrvaneDoc::OnCmdMsg(int command, bool execute) {
  if (command != ID_FILE_CLOSE) return false;
  // With execute false the command is still claimed, but nothing closes.
  if (execute) OnCloseDocument();
  return true;
}
