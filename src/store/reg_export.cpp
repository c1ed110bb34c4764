#include "store/reg_export.h"

#include <cstdio>
#include <functional>
#include <vector>

#include "common/temp_name.h"
#include "store/reg_store.h"

namespace store {
namespace {

constexpr const char* kNewline = "\r\n";
// regedit's line width for hex lists; longer lists go on over lines ending in '\'.
constexpr std::size_t kLineWidth = 80;

// Backslash and quote each get a backslash before them: C:\a"b comes out as "C:\\a\"b".
std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// "name"=hex(n):01,02,... wrapped as regedit wraps it.
std::string HexLine(const std::string& head, const std::vector<std::uint8_t>& data) {
  static const char* kDigits = "0123456789abcdef";
  std::string out = head;
  std::size_t width = head.size();
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::string byte{kDigits[data[i] >> 4], kDigits[data[i] & 15]};
    bool more = i + 1 < data.size();
    if (more) byte += ',';
    // Leaves room for the continuation backslash. After an 8-character head, 23 bytes of three
    // characters each bring width to 77; a 24th with more behind it would reach 80, above 78, so
    // it starts a new line indented by two. The last byte has no comma and stays on its line.
    if (width + byte.size() > kLineWidth - 2 && more) {
      out += std::string("\\") + kNewline + "  ";
      width = 2;
    }
    out += byte;
    width += byte.size();
  }
  return out;
}

std::string ValueLine(const RegValue& v) {
  std::string name = v.name.empty() ? "@" : Quote(v.name);
  // The quoted form stands for text with exactly one closing NUL, so a string without one, with
  // another inside, or with a line break goes out as hex bytes instead.
  if (v.type == kRegSz && !v.data.empty() && v.data.back() == 0) {
    std::string text(v.data.begin(), v.data.end() - 1);
    if (text.find('\0') == std::string::npos && !HasLineBreak(text))
      return name + "=" + Quote(text);
  }
  // The low byte is stored first: 01 02 00 00 prints as dword:00000201. Data of another size falls
  // through to hex.
  if (v.type == kRegDword && v.data.size() == 4) {
    char buf[16];
    unsigned long word =
        v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<unsigned long>(v.data[3]) << 24;
    std::snprintf(buf, sizeof buf, "dword:%08lx", word);
    return name + "=" + buf;
  }
  std::string head = name + "=";
  if (v.type == kRegBinary) {
    head += "hex:";
  } else {
    char buf[24];
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
    head += buf;
  }
  return HexLine(head, v.data);
}

// Receives the file's text piece by piece; false stops the export (a failed write).
using Sink = std::function<bool(const std::string&)>;

// Writes the key and everything below it, parents first, without recursion: a key tens
// of thousands of levels deep is written as any other (its text grows with the square of
// the depth, as every key line holds the whole path). Pieces go to out as each key is
// done, so the whole text is never held in memory at once.
bool WriteTree(RegKeyId top, const std::string& topName, RegExportResult& r, const Sink& out) {
  struct Pending {
    RegKeyId id;
    std::string name;
  };
  std::vector<Pending> pending{{top, topName}};
  std::vector<RegValue> values;
  std::vector<std::pair<RegKeyId, std::string>> subkeys;
  std::string piece;
  while (!pending.empty()) {
    const Pending at = std::move(pending.back());
    pending.pop_back();
    if (HasLineBreak(at.name)) {
      r.message = "the key name \"" + at.name +
                  "\" holds a line break and cannot be written to a .reg file";
      return false;
    }
    if (!ListValues(at.id, values) || !ListSubkeys(at.id, subkeys)) {
      r.message = "cannot read " + at.name + " from the settings store";
      return false;
    }
    piece = "[" + at.name + "]" + kNewline;
    ++r.keys;
    for (const RegValue& v : values) {
      if (HasLineBreak(v.name)) {
        r.message = "a value name of " + at.name +
                    " holds a line break and cannot be written to a .reg file";
        return false;
      }
      piece += ValueLine(v) + kNewline;
      ++r.values;
    }
    piece += kNewline;
    if (!out(piece)) return false;
    // The first subkey is written next: pushed last.
    for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it)
      pending.push_back({it->first, at.name + "\\" + it->second});
  }
  return true;
}

// Exports the key at keyPath to out, in one read transaction.
RegExportResult Export(const std::string& keyPath, const Sink& out) {
  RegExportResult r;
  // One transaction: a consistent picture even while another process writes.
  RegTransaction t(RegTransaction::kRead);
  RegKeyId id = kNoKey;
  std::string shown = "HKEY_LOCAL_MACHINE" + (keyPath.empty() ? std::string() : "\\" + keyPath);
  if (!t.ok() || !FindKey(kRootKey, keyPath, id)) {
    std::string problem = RegStoreProblem();
    r.message = problem.empty() ? "no key " + shown + " to export" : problem;
    return r;
  }
  // The key as the store spells it: walk down by the stored names.
  std::vector<std::string> names;
  SplitKeyPath(keyPath, names);
  std::string full = "HKEY_LOCAL_MACHINE";
  RegKeyId at = kRootKey;
  for (const std::string& n : names) {
    std::vector<std::pair<RegKeyId, std::string>> subkeys;
    RegKeyId next = kNoKey;
    FindKey(at, n, next);
    ListSubkeys(at, subkeys);
    for (const auto& [child, name] : subkeys) {
      if (child == next) full += "\\" + name;
    }
    at = next;
  }
  if (!out(std::string("REGEDIT4") + kNewline + kNewline) || !WriteTree(id, full, r, out)) return r;
  t.Commit();
  r.ok = true;
  return r;
}

}  // namespace

RegExportResult ExportRegText(const std::string& keyPath) {
  std::string text;
  RegExportResult r = Export(keyPath, [&text](const std::string& piece) {
    text += piece;
    return true;
  });
  if (r.ok) r.text = std::move(text);
  return r;
}

RegExportResult ExportRegFile(const std::string& file, const std::string& keyPath) {
  // Written beside the file and renamed over it: a failure leaves the old file whole, a
  // link keeps pointing where it did, and a name planted beside it is never followed.
  // The text is streamed into it as the keys are read.
  OutputFile out;
  std::string problem = out.Open(file);
  RegExportResult r;
  if (problem.empty()) {
    r = Export(keyPath, [&out](const std::string& piece) { return out.Write(piece); });
    if (!r.ok && r.message.empty()) problem = out.Commit();  // the write that failed
    if (!r.ok) {
      out.Abandon();
      if (r.message.empty()) r.message = "cannot write " + file + ": " + problem;
      return r;
    }
    problem = out.Commit();
  }
  if (!problem.empty()) {
    r.ok = false;
    r.message = "cannot write " + file + ": " + problem;
  }
  return r;
}

}  // namespace store
