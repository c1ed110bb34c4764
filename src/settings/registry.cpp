#include "settings/registry.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/temp_name.h"
#include "store/reg_store.h"

namespace {

// Buffer of GetRegDouble: a real's text with its zero byte must fit.
constexpr std::size_t kRealBufferSize = 100;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest leading decimal number of text after white space, as "%lf" takes it
// (without its inf, nan and hexadecimal forms, which no stored real uses). False when
// there is none or it is beyond the range of a double.
bool ScanReal(const char* text, double& value) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  const char* digits = p;
  int mantissaDigits = 0;
  while (IsDigit(*p)) ++p, ++mantissaDigits;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  const char* end = p;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      end = q;
    }
  }
  double v = 0;
  // from_chars takes no '+' and no sign at all here: the sign is applied after.
  auto [ptr, ec] = std::from_chars(digits, end, v, std::chars_format::general);
  if (ec != std::errc() || ptr != end) return false;
  value = negative ? -v : v;
  return true;
}

bool Usable(const RegKey& key) { return key.id != store::kNoKey; }

}  // namespace

int OpenRegKey(const std::string& path, int create, RegKey& key) {
  store::RegKeyId id = store::kNoKey;
  bool ok = store::FindKey(store::kRootKey, path, id) ||
            (create != 0 && store::CreateKey(store::kRootKey, path, id));
  if (!ok) return 1;
  key.id = id;
  return 0;
}

int CloseRegKey(RegKey& key) {
  if (!Usable(key)) return 1;
  key.id = store::kNoKey;
  return 0;
}

int GetRegString(const RegKey& key, const std::string& name, char* buffer, std::size_t size) {
  std::vector<std::uint8_t> data;
  if (!Usable(key) || buffer == nullptr || !store::GetValue(key.id, name, data)) return 1;
  // The registry hands back all the data; the text is what comes before the first zero.
  auto zero = std::find(data.begin(), data.end(), std::uint8_t{0});
  std::size_t length = static_cast<std::size_t>(zero - data.begin());
  // The call fails when the data does not fit, zero or no zero; it also needs room for a
  // terminating zero when the data has none.
  std::size_t needed = zero == data.end() ? data.size() + 1 : data.size();
  if (needed > size) return 1;
  // A zero-length value has no data pointer at all (data() may be null), and memcpy must
  // not be handed one even for zero bytes.
  if (length > 0) std::memcpy(buffer, data.data(), length);
  buffer[length] = '\0';
  return 0;
}

int GetRegText(const RegKey& key, const std::string& name, std::string& text) {
  std::vector<std::uint8_t> data;
  if (!Usable(key) || !store::GetValue(key.id, name, data)) return 1;
  auto zero = std::find(data.begin(), data.end(), std::uint8_t{0});
  text.assign(data.begin(), zero);
  return 0;
}

int GetRegDword(const RegKey& key, const std::string& name, std::uint32_t& value) {
  std::vector<std::uint8_t> data;
  if (!Usable(key) || !store::GetValue(key.id, name, data) || data.size() != 4) return 1;
  value = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
          static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  return 0;
}

int GetRegDouble(const RegKey& key, const std::string& name, double& value) {
  char buffer[kRealBufferSize];
  if (GetRegString(key, name, buffer, sizeof buffer) != 0) return 1;
  return ScanReal(buffer, value) ? 0 : 1;
}

int SetRegString(const RegKey& key, const std::string& name, const std::string& text) {
  if (!Usable(key)) return 1;
  // The text with its terminating zero byte (c_str() guarantees it).
  return store::SetValue(key.id, name, store::kRegSz, text.c_str(), text.size() + 1) ? 0 : 1;
}

int SetRegDword(const RegKey& key, const std::string& name, std::uint32_t value) {
  if (!Usable(key)) return 1;
  std::uint8_t data[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                          static_cast<std::uint8_t>(value >> 16),
                          static_cast<std::uint8_t>(value >> 24)};
  return store::SetValue(key.id, name, store::kRegDword, data, sizeof data) ? 0 : 1;
}

std::string FormatRegDouble(double value) {
  // "%10.5f" without the C library's locale: Qt programs set LC_NUMERIC from the
  // environment, and a decimal comma would make the stored text unreadable elsewhere.
  char digits[400];
  auto [end, ec] =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 5);
  std::string text = ec == std::errc() ? std::string(digits, end) : std::string("nan");
  if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
  return text;
}

int SetRegDouble(const RegKey& key, const std::string& name, double value) {
  return SetRegString(key, name, FormatRegDouble(value));
}

namespace {

int CopyName(const std::string& name, char* buffer, std::size_t size) {
  if (buffer == nullptr || name.size() + 1 > size) return 1;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 0;
}

}  // namespace

int EnumRegKey(const RegKey& key, std::uint32_t index, char* buffer, std::size_t size) {
  std::string name;
  if (!Usable(key) || !store::SubkeyAt(key.id, index, name)) return 1;
  return CopyName(name, buffer, size);
}

int EnumRegValue(const RegKey& key, std::uint32_t index, char* buffer, std::size_t size) {
  std::string name;
  if (!Usable(key) || !store::ValueNameAt(key.id, index, name)) return 1;
  return CopyName(name, buffer, size);
}

int DeleteRegKey(const RegKey& key, const std::string& subkey) {
  if (!Usable(key) || subkey.empty()) return 1;
  return store::DeleteKey(key.id, subkey) ? 0 : 1;
}

int DeleteRegValue(const RegKey& key, const std::string& name) {
  if (!Usable(key)) return 1;
  return store::DeleteValue(key.id, name) ? 0 : 1;
}

std::string StoreProblem() { return store::RegStoreProblem(); }

void UseSettingsFile(const std::string& path) { store::SetRegistryFile(path); }

std::string SettingsFileFrom(const char* orvaneRegistry, const char* xdgConfigHome,
                             const char* home) {
  if (orvaneRegistry != nullptr && *orvaneRegistry != '\0') return orvaneRegistry;
  if (xdgConfigHome != nullptr && *xdgConfigHome == '/')
    return std::string(xdgConfigHome) + "/orvane/registry.sqlite";
  if (home != nullptr && *home != '\0')
    return std::string(home) + "/.config/orvane/registry.sqlite";
  return std::string();
}

std::string SettingsFileFromEnvironment() {
  return SettingsFileFrom(std::getenv("ORVANE_REGISTRY"), std::getenv("XDG_CONFIG_HOME"),
                          std::getenv("HOME"));
}

std::string SettingsFilePath() { return store::RegistryFilePath(); }

std::string SettingsFileClash(const std::string& path) {
  const std::string settings = SettingsFilePath();
  if (settings.empty() || path.empty()) return "";
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (SameFile(path, settings + suffix))
      return std::string("it is ") +
             (*suffix == '\0' ? "the settings file " : "a file of the settings store ") + settings +
             suffix;
  return "";
}
