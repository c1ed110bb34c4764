#pragma once

#include <iosfwd>
#include <string>

// The settings-store commands of the command-line tools (library orvane_cli_store).
//
// Each command first seeds the store as the program does at start-up
// (SeedSettingsIfMissing with the folder of the running program), then does its work.
// Results go to out, messages to err. Each returns the process exit code: 0 on success,
// 2 on failure (with a message on err). When the settings file is not a valid store
// (StoreProblem() is not empty) every command prints that problem on err and returns 2;
// the file is left untouched.

// --import-reg FILE: imports a .reg file in one transaction. Prints a summary line on out
// and one line per skipped key (outside HKEY_LOCAL_MACHINE\Software\Quenby\Vantrel) on
// err. A malformed file changes nothing: "FILE: line 12: expected ']' ..." on err, 2.
int ImportRegCommand(const std::string& file, std::ostream& out, std::ostream& err);

// --export-reg FILE: writes the settings key HKEY_LOCAL_MACHINE\Software\Quenby\Vantrel
// with everything below it as a .reg file that --import-reg reads back to the same
// values. Prints a summary line on out. Fails (2) when the settings key does not exist or
// the file cannot be written.
int ExportRegCommand(const std::string& file, std::ostream& out, std::ostream& err);

// --list-surfaces: prints the names of the stored surfaces, one a line, in the order of
// the library (case-insensitive alphabetical). An empty library prints nothing, 0.
int ListSurfacesCommand(std::ostream& out, std::ostream& err);

// --show-surface NAME: prints the 32 values of the named surface (names compared without
// regard to case), one "Name = value" line each in the order in which they are stored:
// texts as stored, reals as read back, colours as 0x00BBGGRR, the others in decimal.
// Values the surface lacks show the defaults. Then the slider ranges kept for its
// constants, "C1Min = 2" and "C1Max = 10", for the constants that have one. A missing surface:
// message on err, 2.
int ShowSurfaceCommand(const std::string& name, std::ostream& out, std::ostream& err);

// --restore-surface NAME: puts the surface NAME of the shipped library (the orvane.reg
// that first run imports) back into the store as shipped, in one transaction; the other
// surfaces and CurrentSurface stay. Prints "Restored NAME as shipped" on out. A name the
// shipped library lacks, or no shipped library: message on err, 2.
int RestoreSurfaceCommand(const std::string& name, std::ostream& out, std::ostream& err);
