// The resources as data: every template lies inside its dialog with unique numbers,
// the menus and accelerators name known commands, the strings and icons exist.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "resources/accelerator_table.h"
#include "resources/dialog_templates.h"
#include "resources/icons.h"
#include "resources/menu_template.h"
#include "resources/resource.h"
#include "resources/string_table.h"
#include "resources/version_info.h"

TEST(DialogTemplates, ControlsLieInsideWithUniqueNumbers) {
  std::set<int> dialogs;
  for (const DialogTemplate& d : AllDialogTemplates()) {
    SCOPED_TRACE(d.caption);
    EXPECT_TRUE(dialogs.insert(d.id).second) << "dialog number repeats";
    // Compares addresses, so the lookup has to hand back the entry of this same table, not a copy
    // of it.
    EXPECT_EQ(FindDialogTemplate(d.id), &d);
    EXPECT_STREQ(d.faceName, "MS Sans Serif");
    EXPECT_EQ(d.pointSize, 8);
    std::set<int> ids;
    bool ok = false;
    for (const ControlTemplate& c : d.controls) {
      SCOPED_TRACE(c.text);
      ASSERT_NE(c.text, nullptr);
      // Controls may share IDC_STATIC, so only the other numbers must be unique. The set is new
      // for each dialog, which lets two dialogs both use IDOK.
      if (c.id != IDC_STATIC) {
        EXPECT_TRUE(ids.insert(c.id).second) << "control " << c.id;
      }
      // Latches once one control has both the number and the kind; an IDOK button of another kind
      // does not count.
      ok = ok || (c.id == IDOK && c.kind == ControlKind::DefaultPushButton);
      EXPECT_GE(c.x, 0);
      EXPECT_GE(c.y, 0);
      // Touching the edge is allowed: in a dialog 200 units wide, a control at 150 may be 50 wide
      // but not 51.
      EXPECT_LE(c.x + c.cx, d.cx);
      // A drop-down list's height is that of its dropped list, which may leave the dialog.
      if (c.kind != ControlKind::DropDownList) {
        EXPECT_LE(c.y + c.cy, d.cy);
      }
    }
    EXPECT_TRUE(ok) << "every dialog has a default OK button numbered 1";
  }
  // Pins the exact set, so a dialog added or removed has to be entered here as well; 138 lies in a
  // gap and must give null.
  const int expected[] = {100, 130, 131, 132, 133, 134, 135, 136, 137, 139, 141};
  EXPECT_EQ(dialogs, std::set<int>(std::begin(expected), std::end(expected)));
  EXPECT_EQ(FindDialogTemplate(138), nullptr);
}

TEST(Menus, CommandsAreKnownAndMnemonicsUnique) {
  // A menu command outside this set fails the test, so a new one must be added here; a number
  // listed but used by no menu passes.
  const std::set<int> known = {ID_OPTIONS_DRAW_PLOT,
                               ID_OPTIONS_RESIZE_WINDOW,
                               ID_OPTIONS_CONSTANTS,
                               ID_FILE_EXPORT,
                               ID_FILE_EXPORT_ANIMATION,
                               ID_OPTIONS_SMOOTH_LINES,
                               ID_HELP_INTRODUCTION,
                               ID_HELP_GETTING_STARTED,
                               ID_HELP_TIPS,
                               ID_HELP_HIDDEN_LINE,
                               ID_HELP_PLOT_PARAMETERS,
                               ID_HELP_SOURCE_CODE,
                               ID_FILE_NEW,
                               ID_FILE_OPEN,
                               ID_FILE_SAVE,
                               ID_FILE_CLOSE,
                               ID_FILE_MRU_FILE1,
                               ID_EDIT_COPY,
                               ID_EDIT_UNDO,
                               ID_EDIT_REDO,
                               ID_EDIT_RESTORE_BUILTIN,
                               ID_FILE_GALLERY,
                               ID_WINDOW_TILE_HORZ,
                               ID_WINDOW_CASCADE,
                               ID_WINDOW_FIRST_VIEW,
                               ID_APP_ABOUT,
                               ID_APP_EXIT,
                               ID_OPTIONS_STYLE_SECTIONS,
                               ID_OPTIONS_STYLE_SHADED,
                               ID_OPTIONS_STYLE_BOTH,
                               ID_OPTIONS_CUT_FACES};
  for (int id : {IDR_MAINFRAME, IDR_ORVANETYPE}) {
    const MenuTemplate* menu = FindMenuTemplate(id);
    ASSERT_NE(menu, nullptr);
    // Every popup is reached with Alt and a letter of its own.
    std::set<char> popups;
    for (const PopupTemplate& popup : menu->popups) {
      const std::string text = popup.text;
      const size_t amp = text.find('&');
      ASSERT_NE(amp, std::string::npos) << text;
      // Folding to lower case makes "&File" and "&format" collide on 'f', and the insert then
      // reports a repeat.
      EXPECT_TRUE(popups.insert(static_cast<char>(std::tolower(text[amp + 1]))).second) << text;
    }
    for (const PopupTemplate& popup : menu->popups) {
      // Starts empty for each popup, since a letter only has to be unique among the items of one
      // popup.
      std::set<char> mnemonics;
      for (const MenuItemTemplate& item : popup.items) {
        SCOPED_TRACE(item.text);
        // Separators leave before the command check; the window list leaves only after it, so its
        // command must still be known.
        if (item.kind == MenuItemKind::Separator) continue;
        EXPECT_TRUE(known.count(item.command));
        // The window list carries the numbers of its entries as mnemonics; "Recent Files"
        // has a letter of its own, as every command has.
        if (item.kind == MenuItemKind::WindowList) continue;
        const std::string text = item.text;
        const size_t amp = text.find('&');
        ASSERT_NE(amp, std::string::npos);
        EXPECT_TRUE(mnemonics.insert(static_cast<char>(std::tolower(text[amp + 1]))).second);
      }
    }
  }
  // 130 is the number of a dialog, and the menu lookup must not answer for it.
  EXPECT_EQ(FindMenuTemplate(130), nullptr);
}

TEST(Accelerators, SeventeenKeysEachOnce) {
  const auto table = FindAcceleratorTable(IDR_MAINFRAME);
  ASSERT_EQ(table.size(), 17u);
  // The key and its modifiers count together, so one key may appear twice with different
  // modifiers.
  std::set<std::pair<int, unsigned>> keys;
  for (const Accelerator& a : table) {
    EXPECT_TRUE(keys.insert({a.key, a.modifiers}).second) << a.key;
  }
  EXPECT_TRUE(FindAcceleratorTable(IDR_ORVANETYPE).empty());
}

TEST(Strings, ShellStringsAndVersion) {
  EXPECT_STREQ(LoadResourceString(IDR_MAINFRAME), "Orvane");
  EXPECT_STREQ(LoadResourceString(IDS_AFX_APP_TITLE), "Orvane");
  // Seven fields split by newlines, of which the first, fourth and fifth are empty; dropping an
  // empty one would shift the fields after it.
  EXPECT_STREQ(LoadResourceString(IDR_ORVANETYPE),
               "\nOrvane\nOrvane\n\n\nOrvane.Document\nOrvane Document");
  EXPECT_EQ(LoadResourceString(1), nullptr);
  const VersionInfo& v = ProgramVersion();
  EXPECT_EQ(v.fileVersion[0], 3);
  EXPECT_EQ(v.fileVersion[3], 1);
  EXPECT_EQ(v.productVersion[0], 3);
  EXPECT_STREQ(v.productName, "Orvane Application");
}

TEST(Icons, DrawnAtEverySizeWithTransparentCorners) {
  for (int id : {IDR_MAINFRAME, IDR_ORVANETYPE}) {
    for (int size : {16, 32, 256}) {
      // The sizes stay below 1000, so the last three digits of the trace are the size.
      SCOPED_TRACE(id * 1000 + size);
      const QImage icon = RenderIcon(id, size);
      ASSERT_EQ(icon.size(), QSize(size, size));
      EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
      EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
      // More than a flat fill: the cross sections bring several colours.
      std::set<QRgb> colours;
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) colours.insert(icon.pixel(x, y));
      }
      // The transparent corner counts as a colour too; the smallest icon has to pass 20 with its
      // 256 pixels.
      EXPECT_GT(colours.size(), 20u);
    }
  }
  // An unknown number and a size of zero both give a null image.
  EXPECT_TRUE(RenderIcon(130, 32).isNull());
  EXPECT_TRUE(RenderIcon(IDR_MAINFRAME, 0).isNull());
}
