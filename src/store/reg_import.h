#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/reg_store.h"

// The .reg importer, our stand-in for "regedit /s FILE".
//
// Reads "REGEDIT4" files (8-bit text, stored byte for byte) and "Windows Registry Editor
// Version 5.00" files (UTF-16LE with its byte-order mark, or UTF-8; texts are stored as
// UTF-8). Understood: [key] and [-key] (deletes the key with everything below it),
// "name"="text" with the escapes \\ and \", @= for the default value, dword:1 to 8 hex
// digits, hex: and hex(n): byte lists (n in hexadecimal; continued over lines ending in
// a backslash, each piece may end in a ';' comment, blank and comment lines may stand
// between the pieces, and each further piece starts with a hex byte), "name"=- (deletes
// the value), lines starting with ';' or '#' (comments), blank lines, CR LF or LF line
// ends. hex(n) data is stored as its bytes, whatever n says. A key name (one part of a
// key path) of more than 199 characters is refused: the store's listings could not
// show it, nor anything listed after it. A key path of more than kMaxKeyDepth names
// below HKEY_LOCAL_MACHINE is refused too (the program's own keys are 5 to 6 levels deep);
// [-key] deletes a key of any depth.
//
// The whole file is checked before anything is written, and then written in one
// transaction: a malformed file changes nothing, and the message names the line and what
// is wrong. Keys outside the allowed key (and under other roots such as
// HKEY_CURRENT_USER) are not written; their names are listed as skipped.
//
// Messages, each after "line N: ", with an input that causes it:
//   not a registry file (the first line must be ...)   a first line "REGEDIT5"
//   a value before the first [key] line                "A"="x" right after the header
//   expected ']' at the end of the key name             [HKEY_LOCAL_MACHINE\Software
//   unknown root key "HKEY_NOWHERE" (expected ...)      [HKEY_NOWHERE\x]
//   empty key name in the key path                      [HKEY_LOCAL_MACHINE\a\\b]
//   missing closing quote in the value                  "A"="open
//   unknown escape \t in a quoted text (...)             "A"="a\tb"
//   unexpected text after the closing quote             "A"="ok" junk
//   expected '=' after the value name                   "A" "x"
//   dword: needs 1 to 8 hexadecimal digits              "A"=dword:123456789
//   bad hex byte "zz" (expected two hex digits)         "A"=hex:01,zz
//   expected hex(n): with n in hexadecimal              "A"=hex(q):01
//   the file ends inside a hex value continued ...      "A"=hex:01,\ on the last line
//   expected a hex byte at the start of the continued   "A"=hex:01,\ then "B"="x"
//   the key name "..." has N characters; at most 199    [HKLM\...\Surfaces\<200 x>]
//   the key HKEY_LOCAL_MACHINE\... is N levels deep;   [HKLM\...\a\a\... 65 names]
//     at most 64 are allowed
//   unknown value type (expected "text", dword: ...)    "A"=word:1
//   expected a [key] line, a "name"=value line or a ... junk
//   UTF-16 big-endian files are not supported; ...      a file starting FE FF
//   invalid UTF-16 text (a lone surrogate)              D800 not followed by DC00..DFFF
//   the file ends in the middle of a UTF-16 character   an odd number of bytes

namespace store {

// The deepest key path an import writes, in names below HKEY_LOCAL_MACHINE.
inline constexpr std::size_t kMaxKeyDepth = 64;

struct RegImportResult {
  bool ok = false;
  // On failure, e.g. "line 7: expected ']' at the end of the key name".
  std::string message;
  // Keys not written, as named in the file, e.g. "HKEY_CURRENT_USER\Software\X".
  std::vector<std::string> skipped;
  int keys = 0;       // key lines written
  int values = 0;     // values written
  int deletions = 0;  // keys and values deleted
};

// Imports text (the whole file's bytes). allowedKey is a path below HKEY_LOCAL_MACHINE
// ("Software\\Quenby\\Vantrel"): only that key and its subkeys are written.
RegImportResult ImportRegText(std::string_view bytes, const std::string& allowedKey);

// Largest file ImportRegFile reads: a library of thousands of surfaces stays far below
// it; a device such as /dev/zero or a wrong file stops here instead of filling memory.
inline constexpr std::size_t kMaxRegFileBytes = 16u << 20;

// Reads file and imports it. Only a regular file of at most kMaxRegFileBytes is read;
// failures say why: "cannot read FILE: is a directory, not a .reg file",
// "cannot read FILE: No such file or directory", "cannot read FILE: the file has N
// bytes; a .reg file may have at most 16777216 (16 MiB)".
RegImportResult ImportRegFile(const std::string& file, const std::string& allowedKey);

// What a .reg file holds below allowedKey, read without writing anything: the file's
// lines applied in order to an empty tree, as an import into an empty store would leave
// it ([-key] drops what the file wrote of that key before, "name"=- a value). Keys in the
// order they first appear, each with the full path below HKEY_LOCAL_MACHINE as the file
// writes it and its values in the file's order.
struct RegFileKey {
  std::string path;
  std::vector<RegValue> values;
};
struct RegFileContents {
  bool ok = false;
  std::string message;  // on failure, as ImportRegFile says it
  std::vector<RegFileKey> keys;
};
RegFileContents ReadRegText(std::string_view bytes, const std::string& allowedKey);
RegFileContents ReadRegFile(const std::string& file, const std::string& allowedKey);

}  // namespace store
