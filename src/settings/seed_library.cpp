/*
 * Keeps the surface keys of a seed file in memory and writes one of them back to the store on
 * request. Load fills the list; names are not kept apart but derived from each key's path whenever
 * a listing or lookup needs them. Restore takes its key from that list, so before a successful
 * Load it refuses every name.
 */
#include "settings/seed_library.h"

#include "common/text.h"
#include "settings/surface_library.h"
#include "store/reg_store.h"

namespace {

// The name of a surface from its key path, or "" for a key that is no surface's.
std::string SurfaceOf(const std::string& path) {
  const std::string prefix = std::string(kSurfacesKey) + "\\";
  // The size test also turns away a path that ends right after the prefix, which would give an
  // empty name.
  if (path.size() <= prefix.size() || FoldCase(path.substr(0, prefix.size())) != FoldCase(prefix))
    return "";
  const std::string name = path.substr(prefix.size());
  // Only direct children count: Torus after the prefix gives "Torus", Torus\Extra gives "".
  return name.find('\\') == std::string::npos ? name : "";
}

}  // namespace

std::string SeedLibrary::Load(const std::string& file) {
  file_ = file;
  surfaces_.clear();
  if (file.empty()) return "no seed library was found";
  store::RegFileContents contents = store::ReadRegFile(file, kSettingsKey);
  if (!contents.ok) return contents.message;
  for (store::RegFileKey& key : contents.keys)
    if (!SurfaceOf(key.path).empty()) surfaces_.push_back(std::move(key));
  return "";
}

std::vector<std::string> SeedLibrary::Names() const {
  std::vector<std::string> names;
  for (const store::RegFileKey& key : surfaces_) names.push_back(SurfaceOf(key.path));
  return names;
}

// The pointer goes into surfaces_, so the next Load invalidates it.
const store::RegFileKey* SeedLibrary::Find(const std::string& name) const {
  for (const store::RegFileKey& key : surfaces_)
    if (FoldCase(SurfaceOf(key.path)) == FoldCase(name)) return &key;
  return nullptr;
}

bool SeedLibrary::Has(const std::string& name) const { return Find(name) != nullptr; }

std::string SeedLibrary::Restore(const std::string& name) const {
  const store::RegFileKey* shipped = Find(name);
  if (shipped == nullptr) return name + " is not a built-in surface";
  const std::string problem = "cannot write " + SurfaceOf(shipped->path) + " to the settings store";
  store::RegTransaction transaction;
  if (!transaction.ok()) {
    const std::string why = store::RegStoreWriteProblem();
    return why.empty() ? problem + ": it is busy" : why;
  }
  store::RegKeyId key = store::kNoKey;
  // Deleting first drops stored values that the shipped key lacks; a return before Commit abandons
  // the deletion too.
  if (!store::DeleteTree(store::kRootKey, shipped->path) ||
      !store::CreateKey(store::kRootKey, shipped->path, key))
    return problem;
  for (const store::RegValue& v : shipped->values)
    if (!store::SetValue(key, v.name, v.type, v.data.data(), v.data.size())) return problem;
  if (!transaction.Commit()) return problem;
  return "";
}

SeedLibrary& ShippedLibrary() {
  static SeedLibrary library;
  return library;
}
