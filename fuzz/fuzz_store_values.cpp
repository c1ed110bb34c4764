// The store's value reads and the surface load from arbitrary stored bytes: values of
// any type, length and contents under CurrentSurface and the 32 field names (and a few
// others) of some surfaces with arbitrary names. Every read function, at every buffer
// size, must stay inside its buffer and keep its contract; LoadSurface, ReadSurface,
// ListSurfaces and GetCurrentSurface must never crash.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "store/reg_store.h"

namespace {

std::string PickName(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) {
    const std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPlotFields) - 1);
    return kPlotFields[i].name;
  }
  return in.ConsumeRandomLengthString(40);
}

// Tries all four reads on one value whatever its stored type, so a nonzero result is normal and
// only a broken promise traps.
void CheckReads(const RegKey& key, const std::string& name) {
  for (std::size_t size : {0u, 1u, 2u, 5u, 100u, 200u}) {
    // Eight guard bytes follow the size the read is told: with size 5 the vector has 13 bytes, and
    // bytes 5 to 12 must still be 0x7f afterwards, whether the read succeeded or not.
    std::vector<char> buffer(size + 8, '\x7f');
    if (GetRegString(key, name, buffer.data(), size) == 0) {
      // The text ends inside the buffer and nothing beyond it was touched.
      if (size == 0 || std::memchr(buffer.data(), '\0', size) == nullptr) __builtin_trap();
    }
    for (std::size_t i = size; i < buffer.size(); ++i)
      if (buffer[i] != '\x7f') __builtin_trap();
  }
  // Each variable starts with a marker that a failed read must leave alone. A successful read may
  // store any value, even the marker, so success is not checked.
  std::uint32_t word = 0x12345678;
  if (GetRegDword(key, name, word) != 0 && word != 0x12345678) __builtin_trap();
  double real = 42.5;
  if (GetRegDouble(key, name, real) != 0 && real != 42.5) __builtin_trap();
  std::string text = "unchanged";
  if (GetRegText(key, name, text) != 0 && text != "unchanged") __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  store::SetRegistryFile(fuzz::ScratchDir() + "/registry.sqlite");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The registry file serves every input of the process, so what the last one stored goes first; a
  // finding then depends on its own input.
  store::DeleteTree(store::kRootKey, "Software");
  store::RegKeyId settings = store::kNoKey;
  if (!store::CreateKey(store::kRootKey, kSettingsKey, settings)) __builtin_trap();
  std::vector<std::string> surfaces;
  const int surfaceCount = in.ConsumeIntegralInRange<int>(0, 3);
  for (int s = 0; s < surfaceCount; ++s) {
    std::string name = in.ConsumeBool() ? std::string("Torus") : in.ConsumeRandomLengthString(220);
    store::RegKeyId key = store::kNoKey;
    // A name the store refuses is no finding; surfaces lists only names whose key was made.
    if (!store::CreateKey(store::kRootKey, std::string(kSurfacesKey) + "\\" + name, key)) continue;
    surfaces.push_back(name);
    const int values = in.ConsumeIntegralInRange<int>(0, 12);
    for (int v = 0; v < values; ++v) {
      const std::string valueName = PickName(in);
      // Type and bytes are drawn apart, so the length need not suit the type. The result of
      // SetValue is ignored: a refused value only leaves less to read.
      const std::uint32_t type = in.ConsumeIntegralInRange<std::uint32_t>(0, 8);
      const std::string bytes = in.ConsumeRandomLengthString(260);
      store::SetValue(key, valueName, type, bytes.data(), bytes.size());
    }
  }
  if (in.ConsumeBool()) {
    // Either an existing name with or without a terminating zero (6 or 5 bytes for Torus), or
    // random bytes.
    const std::string current = in.ConsumeBool() && !surfaces.empty()
                                    ? surfaces[0] + std::string(in.ConsumeBool() ? 1 : 0, '\0')
                                    : in.ConsumeRandomLengthString(260);
    store::SetValue(settings, kCurrentSurfaceValue, in.ConsumeIntegralInRange<std::uint32_t>(0, 8),
                    current.data(), current.size());
  }

  RegKey key;
  if (OpenRegKey(kSettingsKey, 0, key) != 0) __builtin_trap();
  CheckReads(key, kCurrentSurfaceValue);
  CloseRegKey(key);
  for (const std::string& name : surfaces) {
    RegKey surface;
    if (OpenRegKey(std::string(kSurfacesKey) + "\\" + name, 0, surface) != 0) continue;
    char valueName[kNameBufferSize];
    for (std::uint32_t i = 0; EnumRegValue(surface, i, valueName, sizeof valueName) == 0; ++i)
      CheckReads(surface, valueName);
    CloseRegKey(surface);
    PlotParameters p;
    // Success must mean PlotMode 0 and ClipMode at most 3, whatever numbers were stored.
    if (ReadSurface(name, p) == 0 && (p.PlotMode != 0 || p.ClipMode > 3)) __builtin_trap();
  }
  std::vector<std::string> names;
  ListSurfaces(names);
  for (const std::string& n : names)
    if (n.size() > static_cast<std::size_t>(kMaxSurfaceNameLength)) __builtin_trap();
  std::string surfaceName;
  PlotParameters p;
  // The result is not looked at because the checks hold either way: even with no CurrentSurface
  // stored, the name must be non-empty and within the limit.
  LoadSurface(surfaceName, p);
  if (p.PlotMode != 0 || p.ClipMode > 3) __builtin_trap();
  if (surfaceName.empty() || surfaceName.size() > static_cast<std::size_t>(kMaxSurfaceNameLength))
    __builtin_trap();
  return 0;
}
