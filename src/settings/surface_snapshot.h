#pragma once

#include <string>
#include <vector>

#include "store/reg_store.h"

// Everything the store holds of one surface, as it was at one moment, to be put back
// later (Undo of a change of the stored surface): whether its key existed, every value in
// it with its type and bytes, and the value CurrentSurface.
struct SurfaceSnapshot {
  std::string name;     // as asked for
  std::string keyName;  // as stored, when stored
  bool stored = false;
  std::vector<store::RegValue> values;
  std::string currentSurface;
  bool hasCurrentSurface = false;

  bool operator==(const SurfaceSnapshot&) const = default;
};

// What the store holds of surface name (found without regard to case) now. Creates
// nothing.
SurfaceSnapshot TakeSurfaceSnapshot(const std::string& name);

// Puts the surface back as the snapshot saw it, in one transaction: its key goes with
// everything in it and, when it was stored, comes back with exactly the values of then;
// CurrentSurface is put back as it was. Other surfaces stay. Returns "" or the problem.
std::string PutSurfaceSnapshot(const SurfaceSnapshot& snapshot);
