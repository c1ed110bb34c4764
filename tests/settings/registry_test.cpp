/*
 * Pins down the registry-like calls the settings code rests on: opening, reading, writing, listing
 * and deleting keys and values, which return 0 for success and 1 for failure. Each test that
 * touches a store makes its own TempStore and then works through RegKey handles, going beneath
 * them to the store layer where it needs bytes the setters would not write. The last tests cover
 * the choice of the settings file and what happens when that file is foreign or has no place.
 */
#include "settings/registry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "store/reg_store.h"
#include "store/store_fixture.h"

namespace {

// Opens with the create flag, so the key exists afterwards whether or not it did before.
RegKey Key(const char* path = "Software\\Test") {
  RegKey key;
  EXPECT_EQ(OpenRegKey(path, 1, key), 0);
  return key;
}

// Goes around the typed setters to store exact bytes under a chosen type, such as text without its
// zero or a number that is too short.
void SetRaw(const RegKey& key, const char* name, std::uint32_t type, const std::string& data) {
  ASSERT_TRUE(store::SetValue(key.id, name, type, data.data(), data.size()));
}

}  // namespace

TEST(Registry, OpenWithoutCreateMakesNothing) {
  TempStore store;
  RegKey key;
  EXPECT_EQ(OpenRegKey("Software\\Quenby\\Vantrel", 0, key), 1);
  EXPECT_EQ(OpenRegKey("Software", 0, key), 1);
  // Creating the deepest key makes its parents too, which is why "Software" alone opens in the
  // loop below after failing above.
  ASSERT_EQ(OpenRegKey("Software\\Quenby\\Vantrel", 1, key), 0);
  EXPECT_EQ(CloseRegKey(key), 0);
  // Closing ends the handle's use, so a second close of the same one fails.
  EXPECT_EQ(CloseRegKey(key), 1);
  for (const char* path : {"Software", "software\\QUENBY", "Software\\Quenby\\Vantrel"}) {
    RegKey k;
    EXPECT_EQ(OpenRegKey(path, 0, k), 0) << path;
  }
  RegKey bad;
  // An empty part between two backslashes is refused even with the create flag.
  EXPECT_EQ(OpenRegKey("Software\\\\x", 1, bad), 1);
}

TEST(Registry, StringBufferHoldsTextAndItsZero) {
  TempStore store;
  RegKey key = Key();
  ASSERT_EQ(SetRegString(key, "T199", std::string(199, 'a')), 0);
  ASSERT_EQ(SetRegString(key, "T200", std::string(200, 'b')), 0);
  // Three bytes with no zero at the end. The getter adds one, so a buffer of 4 is enough and 3 is
  // not.
  SetRaw(key, "NoZero", store::kRegBinary, "xyz");
  // The explicit length keeps the zeros inside; without it the string would end after "ab".
  SetRaw(key, "Inner", store::kRegSz, std::string("ab\0cd\0", 6));
  char buffer[200];
  EXPECT_EQ(GetRegString(key, "T199", buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), std::string(199, 'a'));
  EXPECT_EQ(GetRegString(key, "T200", buffer, sizeof buffer), 1);
  EXPECT_EQ(GetRegString(key, "NoZero", buffer, 4), 0);
  EXPECT_STREQ(buffer, "xyz");
  EXPECT_EQ(GetRegString(key, "NoZero", buffer, 3), 1);
  EXPECT_EQ(GetRegString(key, "Inner", buffer, 6), 0);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(GetRegString(key, "Inner", buffer, 5), 1);  // all the data must fit
  EXPECT_EQ(GetRegString(key, "missing", buffer, sizeof buffer), 1);
  std::string text;
  // The std::string form has no caller's buffer to outgrow, so the text refused above is read
  // whole.
  EXPECT_EQ(GetRegText(key, "T200", text), 0);
  EXPECT_EQ(text, std::string(200, 'b'));
}

TEST(Registry, DwordTakesFourBytesOfAnyType) {
  TempStore store;
  RegKey key = Key();
  ASSERT_EQ(SetRegDword(key, "W", 0xDEADBEEF), 0);
  // The bytes 61 62 63 00, lowest first, make 0x00636261. Only the size of four matters, not the
  // type.
  SetRaw(key, "Text3", store::kRegSz, std::string("abc\0", 4));
  ASSERT_EQ(SetRegString(key, "Text8", "12345678"), 0);
  SetRaw(key, "Short", store::kRegDword, "\x01\x02");
  struct Case {
    const char* name;
    int result;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"W", 0, 0xDEADBEEF}, {"Text3", 0, 0x00636261}, {"Text8", 1, 7},
      {"Short", 1, 7},      {"none", 1, 7},
  };
  for (const Case& c : cases) {
    // Starts at 7 so that a failed read can be seen to leave the caller's variable alone.
    std::uint32_t v = 7;
    EXPECT_EQ(GetRegDword(key, c.name, v), c.result) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(store::GetValue(key.id, "W", data));
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));
}

TEST(Registry, RealsAreWrittenAsTenFiveF) {
  TempStore store;
  RegKey key = Key();
  struct Case {
    double v;
    const char* text;
  };
  // Width ten with five decimals: 70 gets two spaces in front and 0.123456789 is rounded to
  // 0.12346. The width is a minimum, so 1e20 runs past it to 21 digits, a point and 5 decimals, 27
  // characters.
  const Case cases[] = {
      {70, "  70.00000"},
      {-10, " -10.00000"},
      {0.01, "   0.01000"},
      {0.123456789, "   0.12346"},
      {12345.678901, "12345.67890"},
      {1e20, "100000000000000000000.00000"},
      {-0.0, "  -0.00000"},
  };
  // The text does not follow the locale (Qt sets LC_NUMERIC from the environment).
  const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  for (const Case& c : cases) {
    ASSERT_EQ(SetRegDouble(key, "R", c.v), 0);
    std::string text;
    ASSERT_EQ(GetRegText(key, "R", text), 0);
    EXPECT_EQ(text, c.text);
  }
  if (german != nullptr) std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(std::strlen(FormatRegDouble(1e20).c_str()), 27u);
}

TEST(Registry, RealsAreReadAsAScanfNumber) {
  TempStore store;
  RegKey key = Key();
  struct Case {
    std::string text;
    int result;
    double value;
  };
  // Leading white space is skipped and the longest number at the front counts, so "12abc" gives 12
  // and "1e" gives 1, its exponent having no digits. Text with no number, an overflow such as
  // 1e400, and nan or inf fail and leave v at 99.
  const Case cases[] = {
      {"  70.00000", 0, 70},
      {" -10.00000", 0, -10},
      {"1e3", 0, 1000},
      {"12abc", 0, 12},
      {"+5", 0, 5},
      {".5", 0, 0.5},
      {"5.", 0, 5},
      {"1e", 0, 1},
      {"2E-2x", 0, 0.02},
      {"\t 3", 0, 3},
      {"100000000000000000000.00000", 0, 1e20},
      {"abc", 1, 99},
      {"", 1, 99},
      {"   ", 1, 99},
      {"-", 1, 99},
      {".", 1, 99},
      {"e5", 1, 99},
      {"1e400", 1, 99},
      {"nan", 1, 99},
      {"inf", 1, 99},
      {std::string(98, ' ') + "1", 0, 1},   // 99 characters and the zero: 100 bytes
      {std::string(99, ' ') + "1", 1, 99},  // one byte too many for the 100-byte buffer
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetRegString(key, "R", c.text), 0);
    double v = 99;
    EXPECT_EQ(GetRegDouble(key, "R", v), c.result) << '"' << c.text << '"';
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
}

TEST(Registry, EnumerationStopsPastTheLastAndOnLongNames) {
  TempStore store;
  RegKey key = Key();
  // Created out of order on purpose: both listings must come back sorted by name.
  for (const char* n : {"twist", "Sphere", "Torus"}) {
    RegKey sub;
    ASSERT_EQ(OpenRegKey(std::string("Software\\Test\\") + n, 1, sub), 0);
    ASSERT_EQ(SetRegDword(key, n, 1), 0);
  }
  char buffer[200];
  std::vector<std::string> keys;
  std::vector<std::string> values;
  // Runs one index past the three entries, so a listing that failed to stop would add a fourth.
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (EnumRegKey(key, i, buffer, sizeof buffer) == 0) keys.emplace_back(buffer);
    if (EnumRegValue(key, i, buffer, sizeof buffer) == 0) values.emplace_back(buffer);
  }
  const std::vector<std::string> expected = {"Sphere", "Torus", "twist"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(values, expected);
  EXPECT_EQ(EnumRegKey(key, 3, buffer, sizeof buffer), 1);
  EXPECT_EQ(EnumRegKey(key, 0, buffer, 6), 1);  // "Sphere" needs 7 characters
  EXPECT_EQ(EnumRegKey(key, 0, buffer, 7), 0);
  // "twist" needs 6 bytes with its zero.
  EXPECT_EQ(EnumRegValue(key, 2, buffer, 5), 1);
}

TEST(Registry, DeleteResults) {
  TempStore store;
  RegKey key = Key();
  RegKey sub;
  ASSERT_EQ(OpenRegKey("Software\\Test\\Sub\\Deeper", 1, sub), 0);
  ASSERT_EQ(SetRegDword(key, "V", 1), 0);
  EXPECT_EQ(DeleteRegValue(key, "v"), 0);
  EXPECT_EQ(DeleteRegValue(key, "V"), 1);
  // A key is deleted only once it has no subkeys, so Deeper has to go before Sub.
  EXPECT_EQ(DeleteRegKey(key, "Sub"), 1);  // has a subkey
  EXPECT_EQ(DeleteRegKey(key, "Sub\\Deeper"), 0);
  EXPECT_EQ(DeleteRegKey(key, "sub"), 0);
  EXPECT_EQ(DeleteRegKey(key, "Sub"), 1);
  // An empty name would mean the key itself, and that is refused.
  EXPECT_EQ(DeleteRegKey(key, ""), 1);
  // A handle of a deleted key fails everything.
  EXPECT_EQ(SetRegDword(sub, "V", 1), 1);
  char buffer[10];
  EXPECT_EQ(EnumRegValue(sub, 0, buffer, sizeof buffer), 1);
}

TEST(Registry, BrokenFileFailsEverythingAndStaysUntouched) {
  TempStore store;
  WriteFileBytes(store.path(), "not a database at all");
  RegKey key;
  // Fails even with the create flag: a file that is not a store is never replaced by a new one.
  EXPECT_EQ(OpenRegKey("Software", 1, key), 1);
  EXPECT_EQ(StoreProblem(),
            "The settings file " + store.path() +
                " is not an Orvane settings store. It was left untouched; Orvane runs on its "
                "default settings.");
  EXPECT_EQ(ReadFileBytes(store.path()), "not a database at all");
}

TEST(Registry, SettingsFileComesFromTheProgramsEnvironment) {
  struct Case {
    const char* orvaneRegistry;
    const char* xdgConfigHome;
    const char* home;
    std::string file;
  };
  // ORVANE_REGISTRY wins, then XDG_CONFIG_HOME, then .config under HOME. An empty variable counts
  // as unset, and a relative XDG_CONFIG_HOME is passed over. With none usable the path is empty.
  const Case cases[] = {
      {"/x/mine.sqlite", "/cfg", "/home/a", "/x/mine.sqlite"},
      {"", "/cfg", "/home/a", "/cfg/orvane/registry.sqlite"},
      {nullptr, "relative", "/home/a", "/home/a/.config/orvane/registry.sqlite"},
      {nullptr, "", "/home/a", "/home/a/.config/orvane/registry.sqlite"},
      {nullptr, nullptr, "", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SettingsFileFrom(c.orvaneRegistry, c.xdgConfigHome, c.home), c.file);
}

TEST(Registry, NoSettingsFileFailsEverything) {
  {
    // A store has worked earlier in this process, so the failure below shows that the empty path
    // really takes effect and nothing of the earlier store is still served.
    TempStore store;
    RegKey key;
    ASSERT_EQ(OpenRegKey("Software", 1, key), 0);
  }
  UseSettingsFile("");
  RegKey key;
  EXPECT_EQ(OpenRegKey("Software", 1, key), 1);
  EXPECT_EQ(StoreProblem(),
            "No place for the settings file: neither ORVANE_REGISTRY, XDG_CONFIG_HOME nor HOME is "
            "set. Orvane runs on its default settings.");
}
