/*
 * Hands out one constant record of version numbers and descriptive texts, built at compile time
 * from the ORVANE_VERSION macros.
 */
#include "resources/version_info.h"

#include "common/version.h"

const VersionInfo& ProgramVersion() {
  static constexpr VersionInfo kVersion{
      {ORVANE_VERSION_MAJOR, ORVANE_VERSION_MINOR, ORVANE_VERSION_PATCH, ORVANE_VERSION_TWEAK},
      {ORVANE_VERSION_MAJOR, ORVANE_VERSION_MINOR, ORVANE_VERSION_PATCH, ORVANE_VERSION_TWEAK},
      "Orvane Qt Application",
      "Orvane",
      "orvane",
      "Orvane Application",
  };
  return kVersion;
}
