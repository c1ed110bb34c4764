#pragma once

#include <string>
#include <vector>

// Imports the seed library when the settings key cannot be opened. Looks for
// "orvane.reg" in the folders of SeedFolders(programDir), in order, and imports the first
// one found. Outcome not examined. Runs once per start while the settings key is missing;
// with the key present it only opens it. Never writes a settings file that is not a
// valid store (see StoreProblem()).
// Returns true when it imported the seed library (the program's first start).
bool SeedSettingsIfMissing(const std::string& programDir);

// The seed file that SeedSettingsIfMissing would import: the first "orvane.reg" in the
// folders of SeedFolders(programDir), or "" when there is none.
std::string FindSeedFile(const std::string& programDir);

// Where the seed library is looked for, first to last:
//   1. the data folder beside the installed program, programDir + "/../share/orvane"
//      (with the installation's own relative path), so an installation under any prefix
//      finds the library it was installed with;
//   2. InstalledDataDir(), the data folder of the prefix the build was configured for;
//   3. programDir itself, where the build tree keeps a copy.
// An empty programDir leaves out the first and the last.
std::vector<std::string> SeedFolders(const std::string& programDir);

// The installed data folder of the configured prefix (the second of SeedFolders).
std::string InstalledDataDir();
