/*
 * Reads one surface's key and the CurrentSurface value out of the store into a plain struct, and
 * later rebuilds both from it. The struct is all that passes between the two halves, so it keeps
 * its contents while the store changes. Each half opens its own transaction, and only the writing
 * one commits.
 */
#include "settings/surface_snapshot.h"

#include "common/text.h"
#include "settings/surface_library.h"

namespace {

// Compares folded names over the listed subkeys and takes the first match, so "torus" finds
// "Torus" and keyName gets "Torus". Without a match, id and keyName stay untouched.
bool FindSurfaceKey(const std::string& name, store::RegKeyId& id, std::string& keyName) {
  store::RegKeyId surfaces = store::kNoKey;
  if (!store::FindKey(store::kRootKey, kSurfacesKey, surfaces)) return false;
  std::vector<std::pair<store::RegKeyId, std::string>> subkeys;
  if (!store::ListSubkeys(surfaces, subkeys)) return false;
  for (const auto& [key, subkeyName] : subkeys) {
    if (FoldCase(subkeyName) != FoldCase(name)) continue;
    id = key;
    keyName = subkeyName;
    return true;
  }
  return false;
}

}  // namespace

SurfaceSnapshot TakeSurfaceSnapshot(const std::string& name) {
  SurfaceSnapshot snapshot;
  snapshot.name = name;
  // Opened before the first lookup, so the surface and CurrentSurface are read from the same state
  // of the store.
  store::RegTransaction transaction(store::RegTransaction::kRead);
  store::RegKeyId key = store::kNoKey;
  if (!name.empty() && FindSurfaceKey(name, key, snapshot.keyName))
    snapshot.stored = store::ListValues(key, snapshot.values);
  store::RegKeyId settings = store::kNoKey;
  std::vector<std::uint8_t> data;
  if (store::FindKey(store::kRootKey, kSettingsKey, settings) &&
      store::GetValue(settings, kCurrentSurfaceValue, data)) {
    snapshot.hasCurrentSurface = true;
    snapshot.currentSurface.assign(data.begin(), data.end());
  }
  return snapshot;
}

std::string PutSurfaceSnapshot(const SurfaceSnapshot& snapshot) {
  const std::string problem = "cannot write " + snapshot.name + " to the settings store";
  // A backslash separates keys in the path built below, so such a name would reach a deeper key.
  if (snapshot.name.empty() || snapshot.name.find('\\') != std::string::npos) return problem;
  store::RegTransaction transaction;
  if (!transaction.ok()) {
    const std::string why = store::RegStoreWriteProblem();
    return why.empty() ? problem + ": it is busy" : why;
  }
  const std::string path = std::string(kSurfacesKey) + "\\" + snapshot.name;
  // Deleting first drops values added since the snapshot; a surface that was not stored then
  // simply stays gone.
  if (!store::DeleteTree(store::kRootKey, path)) return problem;
  if (snapshot.stored) {
    store::RegKeyId key = store::kNoKey;
    // The stored spelling wins over the requested one, so the key returns as "Torus" even when
    // "torus" was asked for.
    const std::string keyPath = std::string(kSurfacesKey) + "\\" +
                                (snapshot.keyName.empty() ? snapshot.name : snapshot.keyName);
    if (!store::CreateKey(store::kRootKey, keyPath, key)) return problem;
    for (const store::RegValue& v : snapshot.values)
      if (!store::SetValue(key, v.name, v.type, v.data.data(), v.data.size())) return problem;
  }
  store::RegKeyId settings = store::kNoKey;
  if (!store::CreateKey(store::kRootKey, kSettingsKey, settings)) return problem;
  if (snapshot.hasCurrentSurface) {
    const std::string& text = snapshot.currentSurface;
    // These are the bytes as read, with any closing zero among them, so none is added.
    if (!store::SetValue(settings, kCurrentSurfaceValue, store::kRegSz, text.data(), text.size()))
      return problem;
  } else {
    store::DeleteValue(settings, kCurrentSurfaceValue);
  }
  // A failed DeleteTree, CreateKey or SetValue returns before this, leaving a half-built surface
  // uncommitted.
  if (!transaction.Commit()) return problem;
  return "";
}
