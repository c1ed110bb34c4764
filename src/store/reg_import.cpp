/*
 * Turns the bytes of a .reg file into an ordered list of operations, then either carries them out
 * on the settings store or applies them to a tree in memory. The text is decoded, split into lines
 * and parsed to its end before the first operation runs, so an error on the last line still leaves
 * the store as it was. The latest key line decides whether the value lines below it become
 * operations or are merely checked. Value operations carry no key of their own, so the list has to
 * be replayed in order. An import runs inside one transaction, which is rolled back unless it
 * reaches its commit.
 */
#include "store/reg_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "store/reg_store.h"

namespace store {
namespace {

// Both headers lead to the same parsing. The encoding is chosen in Decode from the byte-order
// mark, not from the version named here.
constexpr std::string_view kVersion4 = "REGEDIT4";
constexpr std::string_view kVersion5 = "Windows Registry Editor Version 5.00";
// The store functions enumerate keys with 200-character buffers and stop at the first
// name that does not fit, so a longer name would hide every key listed after it.
constexpr std::size_t kMaxKeyNameLength = 199;

// The first error found, which ends the parse. The line counts from 1, and what holds the bare
// reason: ParseRegText puts "line N: " in front.
struct ParseError {
  int line;
  std::string what;
};

// Appends c as one to four UTF-8 bytes: U+00E9 becomes C3 A9 (0xE9 >> 6 is 3, the low six bits are
// 0x29). The caller must pass no surrogate and nothing above 0x10FFFF, since neither is checked
// here.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The file's text as 8-bit characters: UTF-16LE (after its mark) becomes UTF-8, a UTF-8
// mark is dropped, anything else is taken byte for byte.
bool Decode(std::string_view bytes, std::string& text, ParseError& error) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
    error = {1, "UTF-16 big-endian files are not supported; save the file as UTF-16LE or UTF-8"};
    return false;
  }
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    text.assign(bytes.substr(3));
    return true;
  }
  if (!(bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE)) {
    text.assign(bytes);
    return true;
  }
  // Counted while decoding because the text is not yet split into lines, so that an encoding error
  // can name its line too.
  int line = 1;
  text.clear();
  // Starts behind the two bytes of the mark and takes one 16-bit unit per turn; a surrogate pair
  // moves i on by two more.
  for (std::size_t i = 2; i < bytes.size(); i += 2) {
    if (i + 1 >= bytes.size()) {
      error = {line, "the file ends in the middle of a UTF-16 character"};
      return false;
    }
    std::uint32_t c = byte(i) | byte(i + 1) << 8;
    // A high surrogate is joined with the unit after it only when both bytes of that unit are
    // there. If the pair is not complete, c stays a surrogate and the check below refuses it.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      std::uint32_t low = byte(i + 2) | byte(i + 3) << 8;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half gives ten bits: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // largest pair gives 0x10FFFF, the upper limit AppendUtf8 relies on.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      error = {line, "invalid UTF-16 text (a lone surrogate)"};
      return false;
    }
    if (c == '\n') ++line;
    AppendUtf8(text, c);
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Nothing but blanks and an optional comment may follow a value.
bool OnlyCommentLeft(std::string_view rest) {
  rest = TrimBlanksLeft(TrimLine(rest));
  // Only ';' opens a comment after a value or key; '#' does so at the start of a line, which the
  // line loops test themselves.
  return rest.empty() || rest.front() == ';';
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(std::string_view s, std::size_t& pos, std::string& out, std::string& what) {
  out.clear();
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      // A backslash as the last character has nothing to escape, so it ends as a missing closing
      // quote. The same happens to "a\" because its last quote is taken as escaped.
      if (pos + 1 >= s.size()) break;
      char e = s[++pos];
      if (e != '\\' && e != '"') {
        what = std::string("unknown escape \\") + e +
               " in a quoted text (only \\\\ and \\\" are known)";
        return false;
      }
      out += e;
    } else {
      out += c;
    }
  }
  what = "missing closing quote";
  return false;
}

enum class OpKind { CreateKey, DeleteKey, SetValue, DeleteValue };

// One step of the file, owning its strings and bytes so that it outlives the decoded text. For
// value operations path stays empty: they belong to the key of the nearest CreateKey before them.
struct Op {
  OpKind kind;
  std::string path;  // below HKEY_LOCAL_MACHINE, for the key operations
  std::string name;  // value name
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;
};

// What happens to value lines under the latest key line. None means no key line has come yet,
// which makes a value an error. Under Skip (outside the allowed key) and Deleted (after [-key])
// values are still parsed, so their mistakes are reported, but they give no operation.
enum class Target { None, Write, Skip, Deleted };

// Holds the state of one parse; use a new one for each text, since the vectors are appended to and
// not cleared.
struct Parser {
  // Views into the text given to Parse, valid only as long as that text. ParseRegText keeps the
  // text in a local variable, so after it returns only ops and skipped, which own their strings,
  // may be used.
  std::vector<std::string_view> lines;
  std::vector<std::string> allowed;  // names of the allowed key, folded
  std::vector<Op> ops;
  std::vector<std::string> skipped;
  Target target = Target::None;

  // Turns the zero-based index into a line number counted from 1. It returns false so that a
  // caller can report and leave in one statement.
  bool Fail(ParseError& error, std::size_t index, std::string what) {
    error = {static_cast<int>(index + 1), std::move(what)};
    return false;
  }

  // Compares whole names, not characters: with Software\X allowed, software\x\Sub is inside, while
  // Software\XY and the parent Software are not. With no allowed names every key is inside.
  bool Inside(const std::vector<std::string>& names) const {
    if (names.size() < allowed.size()) return false;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
      if (FoldCase(names[i]) != allowed[i]) return false;
    }
    return true;
  }

  // Handles [key] and [-key]: checks the line, then either adds a key operation or notes the key
  // as skipped, and sets target for the value lines that follow. The order of checks matters: the
  // root and the allowed key come before the depth and length limits, so a key that is skipped
  // anyway cannot fail the file by being too deep or too long.
  bool KeyLine(std::size_t index, std::string_view line, ParseError& error) {
    std::size_t close = line.rfind(']');
    if (close == std::string_view::npos)
      return Fail(error, index, "expected ']' at the end of the key name");
    if (!OnlyCommentLeft(line.substr(close + 1)))
      return Fail(error, index, "unexpected text after the ']' of the key name");
    std::string_view body = line.substr(1, close - 1);
    bool del = !body.empty() && body.front() == '-';
    if (del) body.remove_prefix(1);
    // Taken after the '-' is removed, so a skipped [-HKCU\X] is listed as HKCU\X.
    std::string full(body);
    std::size_t slash = body.find('\\');
    std::string root = FoldCase(body.substr(0, slash));
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : body.substr(slash + 1);
    if (root.empty()) return Fail(error, index, "missing key name between '[' and ']'");
    // Another known root is skipped, since exported files may hold several. A root that is not
    // known at all is an error, so that a misspelt name does not silently lose its values.
    if (root != "HKEY_LOCAL_MACHINE" && root != "HKLM") {
      static const char* kOtherRoots[] = {"HKEY_CURRENT_USER",
                                          "HKEY_CLASSES_ROOT",
                                          "HKEY_USERS",
                                          "HKEY_CURRENT_CONFIG",
                                          "HKEY_DYN_DATA",
                                          "HKCU",
                                          "HKCR",
                                          "HKU",
                                          "HKCC"};
      for (const char* r : kOtherRoots) {
        if (root == r) {
          skipped.push_back(full);
          target = Target::Skip;
          return true;
        }
      }
      return Fail(error, index,
                  "unknown root key \"" + std::string(body.substr(0, slash)) +
                      "\" (expected HKEY_LOCAL_MACHINE)");
    }
    // One trailing backslash is accepted, as in [HKLM\Software\]. Without this SplitKeyPath would
    // find an empty last name and refuse the line.
    if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    std::vector<std::string> names;
    if (!SplitKeyPath(std::string(rest), names))
      return Fail(error, index, "empty key name in the key path");
    if (!Inside(names)) {
      skipped.push_back(full);
      target = Target::Skip;
      return true;
    }
    // A deeper key is refused: no path of ours comes near it, and each of its key lines
    // in an export would hold the whole path. Deleting one ([-key]) works at any depth.
    if (!del && names.size() > kMaxKeyDepth)
      return Fail(error, index,
                  "the key HKEY_LOCAL_MACHINE\\" + std::string(rest.substr(0, 60)) + "... is " +
                      std::to_string(names.size()) + " levels deep; at most " +
                      std::to_string(kMaxKeyDepth) + " are allowed");
    // The size is in bytes of the decoded text, so a letter that UTF-8 writes in two bytes counts
    // twice. Deletions are exempt, so an overlong key that is already in the store can still be
    // removed.
    for (const std::string& n : names) {
      if (!del && n.size() > kMaxKeyNameLength)
        return Fail(error, index,
                    "the key name \"" + n.substr(0, 20) + "...\" has " + std::to_string(n.size()) +
                        " characters; at most " + std::to_string(kMaxKeyNameLength) +
                        " can be listed");
    }
    // The path is stored without its root, as CreateKey and DeleteTree expect it relative to
    // kRootKey.
    ops.push_back(
        Op{del ? OpKind::DeleteKey : OpKind::CreateKey, std::string(rest), {}, kRegNone, {}});
    target = del ? Target::Deleted : Target::Write;
    return true;
  }

  // Parses a byte list that may go on over lines ending in '\'; index moves to its last
  // line. Each piece may end in a ';' comment (after its backslash too), blank and comment
  // lines may stand between the pieces, and every piece after the first must start with
  // a hex byte (that message names the piece's line; a bad byte names the value's line).
  // The pieces are then joined as they stand and split at the commas.
  bool HexList(std::size_t& index, std::string_view first, std::vector<std::uint8_t>& data,
               ParseError& error) {
    std::vector<std::size_t> pieces;  // the line index of each piece, for messages
    std::string list;
    std::string_view part = first;
    for (;;) {
      std::size_t comment = part.find(';');
      if (comment != std::string_view::npos) part = part.substr(0, comment);
      part = TrimLine(part);
      const bool more = !part.empty() && part.back() == '\\';
      if (more) part = TrimLine(part.substr(0, part.size() - 1));
      // Catches a backslash too many: without this check the next value line would be joined to
      // the list and reported as a bad byte of the wrong value, if at all.
      if (!pieces.empty() && (part.empty() || HexDigit(part.front()) < 0))
        return Fail(error, index,
                    "expected a hex byte at the start of the continued hex list, got \"" +
                        std::string(part.substr(0, 8)) + "\"");
      pieces.push_back(index);
      // No separator is added, so "01,02,\" followed by "03" gives 01,02,03, and a byte cut in
      // two, "0\" and then "1", becomes the single byte 01.
      list += part;
      if (!more) break;
      // Blank lines (and lines of a comment only) between the pieces are passed over.
      do {
        if (++index >= lines.size())
          return Fail(error, pieces.front(),
                      "the file ends inside a hex value continued with '\\'");
        part = TrimLine(lines[index]);
      } while (part.empty() || part.front() == ';' || part.front() == '#');
    }
    std::string_view all = list;
    data.clear();
    // hex: with nothing after it is a valid value of zero bytes.
    if (all.empty()) return true;
    std::size_t pos = 0;
    // The bound includes the size itself: after a trailing comma pos equals the size, and one more
    // turn with an empty token is needed to recognise it. "01,02," gives two bytes, while "01,,02"
    // and a lone "," are refused.
    while (pos <= all.size()) {
      std::size_t comma = all.find(',', pos);
      std::string_view token = TrimLine(
          all.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
      bool last = comma == std::string_view::npos;
      if (token.empty() && last && !data.empty()) break;  // a trailing comma
      if (token.empty() || token.size() > 2 || HexDigit(token[0]) < 0 ||
          (token.size() == 2 && HexDigit(token[1]) < 0))
        return Fail(error, pieces.front(),
                    "bad hex byte \"" + std::string(token) + "\" (expected two hex digits)");
      int v = HexDigit(token[0]);
      if (token.size() == 2) v = v * 16 + HexDigit(token[1]);
      data.push_back(static_cast<std::uint8_t>(v));
      if (last) break;
      pos = comma + 1;
    }
    return true;
  }

  // Parses one name=data line into an operation. The index is the loop variable of Parse: HexList
  // moves it over the continuation lines, which would otherwise be read again as lines of their
  // own.
  bool ValueLine(std::size_t& index, std::string_view line, ParseError& error) {
    std::size_t start = index;
    std::string name;
    std::size_t pos = 0;
    // For '@' the name stays empty, which is how the default value is stored.
    if (line.front() == '@') {
      pos = 1;
    } else {
      std::string what;
      if (!ReadQuoted(line, pos, name, what))
        return Fail(error, index, what + " in the value name");
    }
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '=')
      return Fail(error, index, "expected '=' after the value name");
    std::string_view data = TrimBlanksLeft(line.substr(pos + 1));
    // Tested before the data is looked at, so a value ahead of the first key is reported as such
    // even if its data is malformed too.
    if (target == Target::None) return Fail(error, index, "a value before the first [key] line");
    Op op{OpKind::SetValue, {}, name, kRegNone, {}};
    if (!data.empty() && data.front() == '-') {
      if (!OnlyCommentLeft(data.substr(1))) return Fail(error, index, "unexpected text after '-'");
      op.kind = OpKind::DeleteValue;
    } else if (!data.empty() && data.front() == '"') {
      std::string text;
      std::string what;
      std::size_t p = 0;
      if (!ReadQuoted(data, p, text, what)) return Fail(error, index, what + " in the value");
      if (!OnlyCommentLeft(data.substr(p)))
        return Fail(error, index, "unexpected text after the closing quote");
      op.type = kRegSz;
      // The terminating zero is part of the stored data: "ab" is kept as the three bytes 61 62 00,
      // and "" as a single zero.
      op.data.assign(text.begin(), text.end());
      op.data.push_back(0);
    } else if (FoldCase(data.substr(0, 6)) == "DWORD:") {
      std::string_view digits = data.substr(6);
      std::size_t n = 0;
      std::uint32_t v = 0;
      // Runs over all the digits before the count is checked, so nine digits are refused rather
      // than cut to eight. What v wraps to in that case is never used.
      while (n < digits.size() && HexDigit(digits[n]) >= 0)
        v = v * 16 + static_cast<std::uint32_t>(HexDigit(digits[n++]));
      if (n == 0 || n > 8 || !OnlyCommentLeft(digits.substr(n)))
        return Fail(error, index, "dword: needs 1 to 8 hexadecimal digits");
      op.type = kRegDword;
      // Lowest byte first, whatever the machine's own byte order: dword:1f is stored as 1F 00 00
      // 00.
      op.data = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                 static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    } else if (FoldCase(data.substr(0, 4)) == "HEX:" || FoldCase(data.substr(0, 4)) == "HEX(") {
      // Where the byte list starts: 4 is just behind "hex:". For hex(7): the parenthesis closes at
      // 5 and the colon stands at 6, so the list starts at 7.
      std::size_t colon = 4;
      op.type = kRegBinary;
      if (data[3] == '(') {
        std::size_t closeParen = data.find(')');
        std::string_view n = closeParen == std::string_view::npos ? std::string_view()
                                                                  : data.substr(4, closeParen - 4);
        std::uint64_t type = 0;
        // When there is no ')' n is empty, and the test stops before closeParen + 1 is used as an
        // index. At most eight digits keep the type within 32 bits.
        bool good = !n.empty() && n.size() <= 8 && closeParen + 1 < data.size() &&
                    data[closeParen + 1] == ':';
        for (char c : n) {
          if (HexDigit(c) < 0)
            good = false;
          else
            type = type * 16 + static_cast<std::uint64_t>(HexDigit(c));
        }
        if (!good) return Fail(error, index, "expected hex(n): with n in hexadecimal");
        op.type = static_cast<std::uint32_t>(type);
        colon = closeParen + 2;
      }
      if (!HexList(index, data.substr(colon), op.data, error)) return false;
    } else {
      return Fail(error, start,
                  "unknown value type (expected \"text\", dword:, hex:, hex(n): or -)");
    }
    // Reached only after the whole value was parsed, so a malformed value fails the file even
    // under a skipped or deleted key.
    if (target == Target::Write) ops.push_back(std::move(op));
    return true;
  }

  // Splits the text at LF and sends each line to KeyLine or ValueLine. Blank lines and comments
  // are passed over but keep their place in lines, so an index is always the line number less one.
  bool Parse(const std::string& text, ParseError& error) {
    std::string_view all = text;
    while (!all.empty()) {
      std::size_t nl = all.find('\n');
      lines.push_back(all.substr(0, nl));
      // A last line without a line end is kept; a final LF adds no empty line after it.
      if (nl == std::string_view::npos) break;
      all.remove_prefix(nl + 1);
    }
    // The header must match exactly, upper and lower case included, and must be the first line: a
    // comment or blank line before it is refused. An empty file fails here as well.
    std::string_view header = lines.empty() ? std::string_view() : TrimLine(lines[0]);
    if (header != kVersion4 && header != kVersion5)
      return Fail(error, 0,
                  "not a registry file (the first line must be REGEDIT4 or Windows Registry Editor "
                  "Version 5.00)");
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::string_view line = TrimLine(lines[i]);
      if (line.empty() || line.front() == ';' || line.front() == '#') continue;
      if (line.front() == '[') {
        if (!KeyLine(i, line, error)) return false;
      } else if (line.front() == '"' || line.front() == '@') {
        if (!ValueLine(i, line, error)) return false;
      } else {
        return Fail(error, i, "expected a [key] line, a \"name\"=value line or a comment (; or #)");
      }
    }
    return true;
  }
};

// Decodes and parses a .reg text, keeping only keys under allowedKey. Returns false
// with "line N: what" in message when the text cannot be read.
bool ParseRegText(std::string_view bytes, const std::string& allowedKey, Parser& parser,
                  std::string& message) {
  std::string text;
  ParseError error{0, {}};
  std::vector<std::string> allowed;
  SplitKeyPath(allowedKey, allowed);
  // Folded once here, because Inside folds only the names from the file.
  for (const std::string& a : allowed) parser.allowed.push_back(FoldCase(a));
  // Either step fills in error when it fails, and Parse is not run on text that Decode gave up on.
  if (Decode(bytes, text, error) && parser.Parse(text, error)) return true;
  message = "line " + std::to_string(error.line) + ": " + error.what;
  return false;
}

}  // namespace

// Parses first and opens the transaction second, so a malformed file never takes the store's write
// lock. On failure ok stays false and message says why.
RegImportResult ImportRegText(std::string_view bytes, const std::string& allowedKey) {
  RegImportResult result;
  Parser parser;
  if (!ParseRegText(bytes, allowedKey, parser, result.message)) return result;
  result.skipped = parser.skipped;
  // The store functions called below open transactions of their own, which nest in this one as
  // savepoints. Leaving the function without Commit rolls everything back, including the steps
  // that had succeeded.
  RegTransaction t;
  // Busy, read-only or unusable: the store's own message, which says nothing was changed.
  if (!t.ok()) {
    result.message = t.Problem();
    return result;
  }
  // Set by CreateKey before any value operation uses it: the parser adds values only while target
  // is Write, and a [-key] line ends that state. A value therefore never reaches a key deleted by
  // the line above it.
  RegKeyId key = kNoKey;
  std::string keyPath;
  for (const Op& op : parser.ops) {
    // Remembers the latest key for the error message, since a value operation has no path to show.
    if (op.kind != OpKind::SetValue && op.kind != OpKind::DeleteValue) keyPath = op.path;
    bool ok = true;
    switch (op.kind) {
      case OpKind::CreateKey:
        // Creates the missing parents as well, and gives the id of the existing key if there is
        // one; it is counted in keys either way.
        ok = CreateKey(kRootKey, op.path, key);
        ++result.keys;
        break;
      case OpKind::DeleteKey:
        // Deleting a key that does not exist succeeds and is counted, so importing the same file
        // twice works.
        ok = DeleteTree(kRootKey, op.path);
        ++result.deletions;
        break;
      case OpKind::SetValue:
        ok = SetValue(key, op.name, op.type, op.data.data(), op.data.size());
        ++result.values;
        break;
      case OpKind::DeleteValue:
        DeleteValue(key, op.name);  // a value that is not there is already deleted
        ++result.deletions;
        break;
    }
    if (!ok) {
      // Clears the counts and the skipped list, since the rollback makes them untrue.
      result = RegImportResult();
      result.message = "cannot write HKEY_LOCAL_MACHINE\\" + keyPath +
                       " to the settings store; nothing was imported";
      return result;
    }
  }
  if (!t.Commit()) {
    result = RegImportResult();
    result.message = t.Problem();
    return result;
  }
  result.ok = true;
  return result;
}

namespace {

// The bytes of a .reg file; "" or why not (as ImportRegFile's messages say it).
std::string ReadRegBytes(const std::string& file, std::string& bytes) {
  auto fail = [&](const std::string& why) { return "cannot read " + file + ": " + why; };
  if (file.empty()) return "no file name given";
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  // Asks the open descriptor rather than the path, so the type and size belong to the very file
  // that is read, even if the name is given to another one meanwhile.
  if (fstat(fd, &st) != 0) {
    // Saved first because close may change errno.
    const int error = errno;
    close(fd);
    return fail(std::strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return fail(S_ISDIR(st.st_mode) ? "is a directory, not a .reg file"
                                    : "is not a regular file (a device, pipe or socket)");
  }
  // Refuses a file that is too large before reading any of it; exactly kMaxRegFileBytes is still
  // accepted.
  if (st.st_size > static_cast<off_t>(kMaxRegFileBytes)) {
    close(fd);
    return fail("the file has " + std::to_string(st.st_size) +
                " bytes; a .reg file may have at most " + std::to_string(kMaxRegFileBytes) +
                " (16 MiB)");
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no failure; the same read is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return fail(std::strerror(error));
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxRegFileBytes) {
      close(fd);
      return fail("the file grew beyond " + std::to_string(kMaxRegFileBytes) +
                  " bytes (16 MiB), the limit for a .reg file");
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return "";
}

// Compares without regard to case, as the store does with its folded names; used for value names
// as well as key paths.
bool SamePath(const std::string& a, const std::string& b) { return FoldCase(a) == FoldCase(b); }

// Whether path is key or lies below it.
bool AtOrBelow(const std::string& path, const std::string& key) {
  if (path.size() < key.size() || !SamePath(path.substr(0, key.size()), key)) return false;
  // The character after the common part must be a backslash, so a\b\c lies below a\b but a\bc does
  // not.
  return path.size() == key.size() || path[key.size()] == '\\';
}

}  // namespace

RegImportResult ImportRegFile(const std::string& file, const std::string& allowedKey) {
  RegImportResult result;
  std::string bytes;
  result.message = ReadRegBytes(file, bytes);
  if (!result.message.empty()) return result;
  return ImportRegText(bytes, allowedKey);
}

// Replays the same operations as ImportRegText on a vector instead of the store. Only keys that
// have a key line are listed: parents that an import would create on the way do not appear.
RegFileContents ReadRegText(std::string_view bytes, const std::string& allowedKey) {
  RegFileContents contents;
  Parser parser;
  if (!ParseRegText(bytes, allowedKey, parser, contents.message)) return contents;
  // Points into contents.keys, so it holds only until that vector changes. It is set anew after an
  // insertion and cleared before an erasure.
  RegFileKey* key = nullptr;
  for (const Op& op : parser.ops) {
    switch (op.kind) {
      case OpKind::CreateKey: {
        key = nullptr;
        for (RegFileKey& k : contents.keys)
          if (SamePath(k.path, op.path)) key = &k;
        // A key that is named again continues its first entry, keeping that entry's place and
        // spelling.
        if (key == nullptr) {
          contents.keys.push_back({op.path, {}});
          key = &contents.keys.back();
        }
        break;
      }
      case OpKind::DeleteKey:
        key = nullptr;
        std::erase_if(contents.keys,
                      [&](const RegFileKey& k) { return AtOrBelow(k.path, op.path); });
        break;
      case OpKind::SetValue:
      case OpKind::DeleteValue: {
        if (key == nullptr) break;
        // A repeated name, in any case, replaces the earlier value and moves to the end: A=1, B=2,
        // a=3 leaves B, then a=3. For a deletion this is the whole step.
        std::erase_if(key->values, [&](const RegValue& v) { return SamePath(v.name, op.name); });
        if (op.kind == OpKind::SetValue) key->values.push_back({op.name, op.type, op.data});
        break;
      }
    }
  }
  contents.ok = true;
  return contents;
}

RegFileContents ReadRegFile(const std::string& file, const std::string& allowedKey) {
  RegFileContents contents;
  std::string bytes;
  contents.message = ReadRegBytes(file, bytes);
  if (!contents.message.empty()) return contents;
  return ReadRegText(bytes, allowedKey);
}

}  // namespace store
