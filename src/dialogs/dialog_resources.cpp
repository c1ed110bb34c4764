#include "dialogs/dialog_resources.h"

namespace {

// Written once at start-up by the user-interface thread, before any dialog exists, and
// only read afterwards.
DialogResources installed;

}  // namespace

void SetDialogResources(const DialogResources& resources) { installed = resources; }

const DialogTemplate* FindInstalledTemplate(int id) {
  return installed.findTemplate != nullptr ? installed.findTemplate(id) : nullptr;
}

QImage RenderInstalledIcon(int id, int size) {
  return installed.renderIcon != nullptr ? installed.renderIcon(id, size) : QImage();
}
