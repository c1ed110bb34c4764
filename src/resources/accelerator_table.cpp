/*
 * Maps key chords to command numbers for the main table, and gives an empty span for any other
 * table number.
 */
#include "resources/accelerator_table.h"

#include "resources/resource.h"

namespace {

using namespace AccelModifier;

// Chords may share a command: Ctrl+Z and Alt+Backspace both send ID_EDIT_UNDO. Each chord stands
// here once. Static storage keeps the returned span valid.
constexpr Accelerator kMainAccelerators[] = {
    {'N', Control, ID_FILE_NEW},
    {'O', Control, ID_FILE_OPEN},
    {'S', Control, ID_FILE_SAVE},
    {'Z', Control, ID_EDIT_UNDO},
    {'X', Control, ID_EDIT_CUT},
    {'C', Control, ID_EDIT_COPY},
    {'V', Control, ID_EDIT_PASTE},
    {AccelKey::Backspace, Alt, ID_EDIT_UNDO},
    {AccelKey::Delete, Shift, ID_EDIT_CUT},
    {AccelKey::Insert, Control, ID_EDIT_COPY},
    {AccelKey::Insert, Shift, ID_EDIT_PASTE},
    {AccelKey::F6, None, ID_NEXT_PANE},
    {AccelKey::F6, Shift, ID_PREV_PANE},
    {'K', Control, ID_OPTIONS_CONSTANTS},
    {AccelKey::F5, None, ID_OPTIONS_DRAW_PLOT},
    {'Y', Control, ID_EDIT_REDO},
    {'G', Control, ID_FILE_GALLERY},
};

}  // namespace

std::span<const Accelerator> FindAcceleratorTable(int id) {
  if (id == IDR_MAINFRAME) return kMainAccelerators;
  return {};
}
