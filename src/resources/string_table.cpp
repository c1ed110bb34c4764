/*
 * Maps resource numbers to fixed texts through a linear search, and checks the document template
 * string against DocStringIndex while compiling.
 */
#include "resources/string_table.h"

#include <algorithm>
#include <string_view>

#include "resources/resource.h"

namespace {

struct StringEntry {
  int id;
  const char* text;
};

// The document template string: its parts, separated by "\n", in DocStringIndex order.
constexpr std::string_view kDocumentTemplate =
    "\nOrvane\nOrvane\n\n\nOrvane.Document\nOrvane Document";
// Seven parts need six separators, and RegFileTypeName, the last index, is 6. Empty parts still
// count, so their "\n" must stay.
static_assert(std::count(kDocumentTemplate.begin(), kDocumentTemplate.end(), '\n') ==
                  static_cast<int>(DocStringIndex::RegFileTypeName),
              "the document template string has one part for each DocStringIndex");

constexpr StringEntry kStrings[] = {
    {IDR_MAINFRAME, "Orvane"},
    {IDR_ORVANETYPE, kDocumentTemplate.data()},
    {IDS_AFX_APP_TITLE, "Orvane"},
};

}  // namespace

const char* LoadResourceString(int id) {
  for (const auto& s : kStrings) {
    if (s.id == id) return s.text;
  }
  return nullptr;
}
