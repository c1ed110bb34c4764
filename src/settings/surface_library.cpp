#include "settings/surface_library.h"

#include <cstdint>

#include "common/text.h"
#include "store/reg_store.h"
#include "settings/registry.h"

// Each value replaces its field only when it can be read. Texts are read whole: the
// dialog lets the user type any length, and a 200-byte read would drop a long equation
// on the next load without a word.
void ReadSurfaceFields(const RegKey& key, PlotParameters& p) {
  for (const PlotField& f : kPlotFields) {
    switch (f.kind) {
      case FieldKind::Text: {
        std::string text;
        if (GetRegText(key, f.name, text) == 0) p.*f.text = text;
        break;
      }
      case FieldKind::Real:
        GetRegDouble(key, f.name, p.*f.real);
        break;
      case FieldKind::Dword:
        GetRegDword(key, f.name, p.*f.dword);
        break;
    }
  }
  ResetOutOfRangeFields(p);
}

std::string SurfaceKeyPath(std::string& name) {
  if (name.empty()) name = kDefaultSurfaceName;
  return std::string(kSurfacesKey) + "\\" + name;
}

bool GetSmoothLines() {
  RegKey key;
  if (OpenRegKey(kSettingsKey, 0, key) != 0) return true;
  std::uint32_t value = 1;
  const bool read = GetRegDword(key, kSmoothLinesValue, value) == 0;
  CloseRegKey(key);
  return !read || value != 0;
}

int SetSmoothLines(bool smooth) {
  RegKey key;
  if (OpenRegKey(kSettingsKey, 1, key) != 0) return 1;
  const int rc = SetRegDword(key, kSmoothLinesValue, smooth ? 1 : 0);
  CloseRegKey(key);
  return rc;
}

std::string GetCurrentSurface() {
  std::string result = kDefaultSurfaceName;
  RegKey key;
  if (OpenRegKey(kSettingsKey, 1, key) != 0) return result;
  char buffer[kNameBufferSize];
  if (GetRegString(key, kCurrentSurfaceValue, buffer, sizeof buffer) == 0) result = buffer;
  CloseRegKey(key);
  if (result.empty()) result = kDefaultSurfaceName;
  return result;
}

LibraryResult SetCurrentSurface(std::string& surfaceName, const std::string& name) {
  store::RegTransaction t;
  std::string chosen = name.empty() ? surfaceName : name;
  if (chosen.empty()) chosen = kDefaultSurfaceName;
  RegKey key;
  if (!t.ok() || OpenRegKey(kSettingsKey, 1, key) != 0 ||
      SetRegString(key, kCurrentSurfaceValue, chosen) != 0 || !t.Commit())
    return {t.Problem()};
  CloseRegKey(key);
  surfaceName = chosen;
  return {};
}

int LoadSurface(std::string& surfaceName, PlotParameters& p) {
  // One transaction, so the values come from one moment even while another instance
  // saves this surface. A read transaction waits for no writer; only a missing key
  // makes it write.
  store::RegTransaction t(store::RegTransaction::kRead);
  surfaceName = GetCurrentSurface();
  RegKey key;
  if (OpenRegKey(SurfaceKeyPath(surfaceName), 1, key) != 0) return 1;
  ReadSurfaceFields(key, p);
  CloseRegKey(key);
  t.Commit();
  return 0;
}

LibraryResult SaveSurface(std::string& surfaceName, PlotParameters& p,
                          const std::function<void()>& takeControls) {
  if (std::string why = store::RegStoreWriteProblem(); !why.empty()) return {why};
  // The exchange may show message boxes: no transaction (and so no lock on the file) is
  // held while it runs.
  if (takeControls) takeControls();
  store::RegTransaction t;
  if (!t.ok()) return {t.Problem()};
  std::string name = surfaceName;
  if (!SetCurrentSurface(name, std::string()).Ok()) return {t.Problem()};
  RegKey key;
  if (OpenRegKey(SurfaceKeyPath(name), 1, key) != 0) return {t.Problem()};
  for (const PlotField& f : kPlotFields) {
    int rc = 0;
    switch (f.kind) {
      case FieldKind::Text:
        rc = SetRegString(key, f.name, p.*f.text);
        break;
      case FieldKind::Real:
        rc = SetRegDouble(key, f.name, p.*f.real);
        break;
      case FieldKind::Dword:
        rc = SetRegDword(key, f.name, p.*f.dword);
        break;
    }
    if (rc != 0) return {t.Problem()};
  }
  CloseRegKey(key);
  if (!t.Commit()) return {t.Problem()};
  surfaceName = name;
  return {};
}

int ListSurfaces(std::vector<std::string>& names) {
  // One query for the whole list (enumerating by index reads the list again for every
  // name, which grows with the square of the number of surfaces).
  store::RegKeyId surfaces = store::kNoKey;
  std::vector<std::pair<store::RegKeyId, std::string>> subkeys;
  if (!store::FindKey(store::kRootKey, kSurfacesKey, surfaces) ||
      !store::ListSubkeys(surfaces, subkeys))
    return 1;
  names.clear();
  names.reserve(subkeys.size());
  // The names the library's buffers hold, as EnumRegKey gives them (an import refuses a
  // longer one; the listing stops at one as enumeration by index did).
  for (auto& [id, name] : subkeys) {
    if (name.size() >= static_cast<std::size_t>(kNameBufferSize)) break;
    names.push_back(std::move(name));
  }
  return 0;
}

int FindSurface(const std::vector<std::string>& names, const std::string& surfaceName) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (EqualNoCase(names[i], surfaceName)) return static_cast<int>(i);
  }
  return -1;
}

std::string NewSurfaceProblem(const std::string& name) {
  // A backslash would make nested keys, which the list cannot show; a longer name could
  // be neither listed nor read back from CurrentSurface (200-character buffers).
  if (name.find('\\') != std::string::npos)
    return "A surface name cannot contain a backslash (\\).";
  if (name.size() > static_cast<std::size_t>(kMaxSurfaceNameLength))
    return "A surface name can have at most 199 characters.";
  std::vector<std::string> names;
  if (ListSurfaces(names) != 0) return std::string();
  return FindSurface(names, name) >= 0 ? name + " already exists" : std::string();
}

LibraryResult DeleteSurface(const std::string& surfaceName) {
  // One transaction: a crash leaves the surface whole or gone, never half emptied. The
  // key goes with everything below it (keys of any depth, without recursion).
  store::RegTransaction t;
  if (!t.ok()) return {t.Problem()};
  std::string name = surfaceName;
  if (SurfaceExists(name) && !store::DeleteTree(store::kRootKey, SurfaceKeyPath(name)))
    return {t.Problem()};
  if (!t.Commit()) return {t.Problem()};
  return {};
}

std::string NextSurfaceAfterDelete(const std::vector<std::string>& listEntries,
                                   const std::string& surfaceName) {
  std::size_t pick = !listEntries.empty() && listEntries[0] == surfaceName ? 1 : 0;
  return pick < listEntries.size() ? listEntries[pick] : std::string();
}

bool SurfaceExists(const std::string& name) {
  std::string n = name;
  RegKey key;
  if (OpenRegKey(SurfaceKeyPath(n), 0, key) != 0) return false;
  CloseRegKey(key);
  return true;
}

int ReadSurface(const std::string& name, PlotParameters& p) {
  store::RegTransaction t(store::RegTransaction::kRead);
  std::string n = name;
  RegKey key;
  if (OpenRegKey(SurfaceKeyPath(n), 0, key) != 0) return 1;
  ReadSurfaceFields(key, p);
  CloseRegKey(key);
  t.Commit();
  return 0;
}
