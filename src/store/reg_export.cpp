/*
 * Renders a key of the settings store with its values and subkeys as REGEDIT4 text, and can put
 * that text in a file. ExportRegText finds the key and spells its path as stored, then WriteKey
 * goes down the tree, appending to one shared RegExportResult. The first failure stops the whole
 * walk and leaves its message there; ExportRegFile opens the file only once the text is complete.
 */
#include "store/reg_export.h"

#include <cstdio>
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

// Depth first, each key's section before those of its subkeys. On false, r.message is set and
// r.text may hold part of the tree.
bool WriteKey(RegKeyId id, const std::string& fullName, RegExportResult& r) {
  if (HasLineBreak(fullName)) {
    r.message =
        "the key name \"" + fullName + "\" holds a line break and cannot be written to a .reg file";
    return false;
  }
  std::vector<RegValue> values;
  std::vector<std::pair<RegKeyId, std::string>> subkeys;
  if (!ListValues(id, values) || !ListSubkeys(id, subkeys)) {
    r.message = "cannot read " + fullName + " from the settings store";
    return false;
  }
  r.text += "[" + fullName + "]" + kNewline;
  ++r.keys;
  for (const RegValue& v : values) {
    if (HasLineBreak(v.name)) {
      r.message = "a value name of " + fullName +
                  " holds a line break and cannot be written to a .reg file";
      return false;
    }
    r.text += ValueLine(v) + kNewline;
    ++r.values;
  }
  r.text += kNewline;
  for (const auto& [child, name] : subkeys) {
    if (!WriteKey(child, fullName + "\\" + name, r)) return false;
  }
  return true;
}

}  // namespace

RegExportResult ExportRegText(const std::string& keyPath) {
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
  r.text = std::string("REGEDIT4") + kNewline + kNewline;
  // The key as the store spells it: walk down by the stored names.
  std::vector<std::string> names;
  SplitKeyPath(keyPath, names);
  std::string full = "HKEY_LOCAL_MACHINE";
  // Each level is matched by id, not by text, so full takes the stored name even where keyPath
  // spells it differently.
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
  if (!WriteKey(id, full, r)) {
    // Drops the sections written before the failure, so a caller never receives a partial export.
    r.text.clear();
    return r;
  }
  t.Commit();
  r.ok = true;
  return r;
}

RegExportResult ExportRegFile(const std::string& file, const std::string& keyPath) {
  RegExportResult r = ExportRegText(keyPath);
  if (!r.ok) return r;
  // Written beside the file and renamed over it: a failure leaves the old file whole, a
  // link keeps pointing where it did, and a name planted beside it is never followed.
  OutputFile out;
  std::string problem = out.Open(file);
  if (problem.empty()) {
    out.Write(r.text);
    problem = out.Commit();
  }
  if (!problem.empty()) {
    r.ok = false;
    r.message = "cannot write " + file + ": " + problem;
  }
  return r;
}

}  // namespace store
