#pragma once

#include <span>

// A menu bar as data: popups in order, each with its items in order.

// What an item is: a command, a separator line, or a place the frame fills as it opens
// the popup: the recent files (a submenu of commands command, command + 1, ...) or the
// numbered list of the open views (commands command, command + 1, ...).
enum class MenuItemKind { Command, Separator, RecentFiles, WindowList };

struct MenuItemTemplate {
  // "&" marks the mnemonic; "\t" separates the shortcut shown at the right. The frame
  // adds "\t" and the first key of the command in the accelerator table to items
  // without one ("&Draw Plot" shows "&Draw Plot\tF5").
  const char* text;
  int command;
  MenuItemKind kind = MenuItemKind::Command;
};

struct PopupTemplate {
  const char* text;
  std::span<const MenuItemTemplate> items;
};

struct MenuTemplate {
  int id;
  std::span<const PopupTemplate> popups;
};

// Menu 128 (no view open) or 129 (a view active); nullptr for any other number.
const MenuTemplate* FindMenuTemplate(int id);
