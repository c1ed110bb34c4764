// The .reg importer, in both encodings: any bytes import or fail with a line number; a
// failed import leaves the store as it was; what an import wrote exports to a file
// that imports back to the same store (export, import, export gives the same text).
//
// Input: the first byte picks the encoding (even: the bytes as they are; odd: each byte
// widened to UTF-16LE behind a byte-order mark), the rest is the file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "store/reg_export.h"
#include "store/reg_import.h"
#include "store/reg_store.h"

namespace {

constexpr const char* kAllowed = "Software\\Quenby\\Vantrel";

std::string Snapshot() {
  store::RegExportResult r = store::ExportRegText("");
  return r.ok ? r.text : "<" + r.message + ">";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  store::SetRegistryFile(fuzz::ScratchDir() + "/registry.sqlite");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string file;
  const char* body = reinterpret_cast<const char*>(data + 1);
  if (data[0] % 2 == 0) {
    file.assign(body, size - 1);
  } else {
    file = "\xFF\xFE";
    for (std::size_t i = 0; i + 1 < size; ++i) {
      file += body[i];
      file += '\0';
    }
  }
  // A fixed store to start from: the settings key with one value.
  store::DeleteTree(store::kRootKey, "Software");
  store::RegKeyId key = store::kNoKey;
  if (!store::CreateKey(store::kRootKey, kAllowed, key) ||
      !store::SetValue(key, "CurrentSurface", store::kRegSz, "Torus", 6))
    __builtin_trap();
  const std::string before = Snapshot();

  store::RegImportResult r = store::ImportRegText(file, kAllowed);
  if (!r.ok) {
    if (r.message.rfind("line ", 0) != 0) {
      std::fprintf(stderr, "message without a line: %s\n", r.message.c_str());
      __builtin_trap();
    }
    if (Snapshot() != before) __builtin_trap();  // a failed import changed the store
    return 0;
  }
  // The settings key may have been deleted by the file: then there is nothing to export.
  store::RegExportResult first = store::ExportRegText(kAllowed);
  if (!first.ok) return 0;
  const std::string all = Snapshot();
  store::DeleteTree(store::kRootKey, kAllowed);
  store::RegImportResult again = store::ImportRegText(first.text, kAllowed);
  if (!again.ok) {
    std::fprintf(stderr, "export does not import back: %s\n", again.message.c_str());
    __builtin_trap();
  }
  if (Snapshot() != all) {
    std::fprintf(stderr, "export then import changed the store\n");
    __builtin_trap();
  }
  return 0;
}
