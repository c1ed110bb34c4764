#include "resources/string_table.h"

#include "resources/resource.h"

namespace {

struct StringEntry {
  int id;
  const char* text;
};

constexpr StringEntry kStrings[] = {
    {IDR_MAINFRAME, "Orvane"},
    {IDR_ORVANETYPE, "\nOrvane\nOrvane\n\n\nOrvane.Document\nOrvane Document"},
    {IDS_AFX_APP_TITLE, "Orvane"},
};

}  // namespace

const char* LoadResourceString(int id) {
  for (const auto& s : kStrings) {
    if (s.id == id) return s.text;
  }
  return nullptr;
}
