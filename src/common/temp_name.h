#pragma once

#include <string>

// Temporary file names for this process, our stand-in for the runtime's _tempnam.
//
// Every name lies in one folder private to the process: made on first use under the
// directory named by TMPDIR (or /tmp when TMPDIR is unset, empty or not a directory),
// created exclusively with mode 0700 by mkdtemp, and checked afterwards to be a real
// directory (not a link) owned by us with no access for anyone else. Nobody else can
// create, replace or link files in it, so a name handed out here cannot be taken over
// by another user or by another running instance of the program.
//
// The folder is removed at normal process exit when it is empty (each caller deletes
// its own files; a file left behind keeps the folder).

// Returns "<private folder>/<prefix><n><suffix>" where n is a decimal number counted
// upward from 1 for the whole process, skipping any name that already exists (checked
// without following links). The file itself is not created. When no private folder can
// be made, returns prefix + suffix (a name relative to the current directory), the
// documented fallback of the name function it replaces.
// Example: TempName("qvt", ".tmp") -> "/tmp/orvane-Ab12Cd/qvt1.tmp".
std::string TempName(const std::string& prefix, const std::string& suffix);

// The private folder, made on first use; empty when it cannot be made.
std::string PrivateTempFolder();
