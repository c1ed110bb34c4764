#pragma once

#include <string>

// The .reg exporter: writes a key and everything below it as a "REGEDIT4" file (8-bit
// text, CR LF line ends, texts byte for byte) that ImportRegText, and the platform's own
// registry editor, read back to the same values. Keys are written parents first, subkeys
// and values in enumeration order. REG_SZ values are written as "text" when that gives
// back the same bytes (one terminating zero, no zero or line break inside), else as
// hex(1):; REG_DWORD values of four bytes as dword:; all others as hex: or hex(n):.

namespace store {

struct RegExportResult {
  bool ok = false;
  std::string message;  // on failure, e.g. "no key HKEY_LOCAL_MACHINE\Software\X to export"
  std::string text;     // the file's contents (ExportRegText only: a file is streamed)
  int keys = 0;
  int values = 0;
};

// The .reg text of the key at keyPath below HKEY_LOCAL_MACHINE, read in one transaction.
RegExportResult ExportRegText(const std::string& keyPath);

// Writes that text to file as OutputFile does (common/temp_name.h): a regular file is
// replaced whole through a new file beside it and a rename, so a failure leaves an
// existing file as it was; a link is followed to the file it names and stays a link; a
// pipe or terminal is written directly; a directory or device is refused.
// Message on failure: "cannot write FILE: No space left on device".
RegExportResult ExportRegFile(const std::string& file, const std::string& keyPath);

}  // namespace store
