#pragma once

#include <span>

// A menu bar as data: popups in order, each with its items in order.
struct MenuItemTemplate {
  const char* text;  // "&" marks the mnemonic; "\t" separates the shortcut shown at the right
  int command;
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
