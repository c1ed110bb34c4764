/*
 * Describes the program's version as two four-part numbers and four names.
 */
#pragma once

// The program's version block.
struct VersionInfo {
  int fileVersion[4];
  int productVersion[4];
  const char* fileDescription;
  const char* internalName;
  const char* originalFilename;
  const char* productName;
};

const VersionInfo& ProgramVersion();
