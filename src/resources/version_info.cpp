#include "resources/version_info.h"

const VersionInfo& ProgramVersion() {
  static constexpr VersionInfo kVersion{
      {3, 0, 0, 1}, {3, 0, 0, 1}, "Orvane Qt Application", "Orvane", "orvane", "Orvane Application",
  };
  return kVersion;
}
