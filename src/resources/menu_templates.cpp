/*
 * Holds the two menu bars as constant tables and finds one by its resource number. Each bar is
 * built in layers: arrays of items, an array of popups whose spans point at them, and an entry in
 * kMenus that points at the popups. The spans own nothing, so the arrays need static storage, and
 * each is defined before the table that refers to it.
 */
#include <array>

#include "resources/menu_template.h"
#include "resources/resource.h"

namespace {

using Kind = MenuItemKind;

// 128: shown while no view is open.
constexpr MenuItemTemplate kMainFile[] = {
    {"&Open...", ID_FILE_OPEN},
    {"&Gallery...", ID_FILE_GALLERY},
    {"Recent &Files", ID_FILE_MRU_FILE1, Kind::RecentFiles},
    {"", 0, Kind::Separator},
    {"E&xit", ID_APP_EXIT},
};
constexpr MenuItemTemplate kMainOptions[] = {
    {"&New View", ID_FILE_NEW},
    {"&Smooth lines", ID_OPTIONS_SMOOTH_LINES},
    {"E&xit", ID_APP_EXIT},
};
constexpr MenuItemTemplate kMainHelp[] = {
    {"&About Orvane...", ID_APP_ABOUT},
};
constexpr PopupTemplate kMainPopups[] = {
    {"&File", kMainFile},
    {"&Options", kMainOptions},
    {"&Help", kMainHelp},
};

// 129: shown while a view is active. "Optons" is the popup's name as users know it.
constexpr MenuItemTemplate kViewFile[] = {
    {"&Open...", ID_FILE_OPEN},       {"Save &As...", ID_FILE_SAVE},
    {"&Export...", ID_FILE_EXPORT},   {"Export A&nimation...", ID_FILE_EXPORT_ANIMATION},
    {"&Gallery...", ID_FILE_GALLERY}, {"Recent &Files", ID_FILE_MRU_FILE1, Kind::RecentFiles},
    {"", 0, Kind::Separator},         {"E&xit", ID_APP_EXIT},
};
// The mnemonics D, R, O, S, T, H, I, F, N, C and X differ within this popup; a new item needs a
// free letter to keep its key unambiguous.
constexpr MenuItemTemplate kViewOptions[] = {
    {"&Draw Plot", ID_OPTIONS_DRAW_PLOT},
    {"&Resize Window", ID_OPTIONS_RESIZE_WINDOW},
    {"C&onstants\tCtrl+K", ID_OPTIONS_CONSTANTS},
    {"&Smooth lines", ID_OPTIONS_SMOOTH_LINES},
    {"", 0, Kind::Separator},
    {"Sec&tions", ID_OPTIONS_STYLE_SECTIONS},
    {"S&haded", ID_OPTIONS_STYLE_SHADED},
    {"Shaded w&ith Sections", ID_OPTIONS_STYLE_BOTH},
    {"Cut &Faces", ID_OPTIONS_CUT_FACES},
    {"", 0, Kind::Separator},
    {"&New View", ID_FILE_NEW},
    {"&Close View", ID_FILE_CLOSE},
    {"E&xit", ID_APP_EXIT},
};
constexpr MenuItemTemplate kViewEdit[] = {
    {"&Undo", ID_EDIT_UNDO},
    {"&Redo", ID_EDIT_REDO},
    {"&Copy\tCtrl+C", ID_EDIT_COPY},
    {"Restore &Built-in", ID_EDIT_RESTORE_BUILTIN},
};
// The last item is only a placeholder: its command is the number of the first listed view, so the
// second view gets 65281.
constexpr MenuItemTemplate kViewWindow[] = {
    {"&Tile", ID_WINDOW_TILE_HORZ},
    {"&Cascade", ID_WINDOW_CASCADE},
    {"", ID_WINDOW_FIRST_VIEW, Kind::WindowList},
};
constexpr MenuItemTemplate kViewHelp[] = {
    {"&About Orvane...", ID_APP_ABOUT},
    {"&Introduction...", ID_HELP_INTRODUCTION},
    {"&Getting Started ...", ID_HELP_GETTING_STARTED},
    {"&Tips ...", ID_HELP_TIPS},
    {"&Hidden Line Removal ...", ID_HELP_HIDDEN_LINE},
    {"&Plot Parameters ...", ID_HELP_PLOT_PARAMETERS},
    {"&Source Code ...", ID_HELP_SOURCE_CODE},
};
constexpr PopupTemplate kViewPopups[] = {
    {"&File", kViewFile},     {"&Optons", kViewOptions}, {"&Edit", kViewEdit},
    {"&Window", kViewWindow}, {"&Help", kViewHelp},
};

// The array takes its length from its entries, so the search below needs no change when a menu is
// added.
constexpr std::array kMenus{
    MenuTemplate{IDR_MAINFRAME, kMainPopups},
    MenuTemplate{IDR_ORVANETYPE, kViewPopups},
};

}  // namespace

const MenuTemplate* FindMenuTemplate(int id) {
  // The reference matters: the address returned has to be that of the table entry, not of a loop
  // copy.
  for (const auto& m : kMenus) {
    if (m.id == id) return &m;
  }
  return nullptr;
}
