/*
 * Trims, folds and compares text byte by byte, without consulting a locale, and prints doubles.
 * The trimming functions return views into the caller's characters, so a result lives only as long
 * as the text behind it, while FoldCase and ShortestRealText return strings of their own.
 */
#include "common/text.h"

#include <charconv>

namespace {

char FoldChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string_view TrimBlanksLeft(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  text = TrimBlanksLeft(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimLine(std::string_view text) {
  // Blanks and carriage returns leave the end in one loop, so a mix of them goes as well: "a \r "
  // becomes "a".
  text = TrimBlanksLeft(text);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

std::string ShortestRealText(double value) {
  // 64 characters hold the longest shortest form of any double, so to_chars cannot fail.
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}
