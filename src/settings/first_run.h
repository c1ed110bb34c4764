#pragma once

#include <string>

// Imports the seed library when the settings key cannot be opened. Looks for
// "orvane.reg" in the installed data folder, then in programDir. Outcome not examined.
// Runs once per start while the settings key is missing; with the key present it only
// opens it. Never writes a settings file that is not a valid store (see StoreProblem()).
void SeedSettingsIfMissing(const std::string& programDir);

// The installed data folder that SeedSettingsIfMissing looks in first.
std::string InstalledDataDir();
