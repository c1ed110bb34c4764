/*
 * Checks the key store itself: finding, creating, listing and deleting keys and values,
 * transactions, and which files it agrees to use. Keys are reached by ids that start from
 * kRootKey, and calls report failure by returning false, with RegStoreProblem holding the text
 * when the file is at fault. The calls act on one current file, which TempStore or SetRegistryFile
 * selects, so a store must be chosen before the first call. Tests that switch files depend on that
 * order.
 */
#include "store/reg_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "store/store_fixture.h"

using namespace store;

namespace {

// Asks for index 0, 1, 2 and so on until SubkeyAt returns false. The names are not sorted here, so
// comparing the result also checks the order the store gives.
std::vector<std::string> Subkeys(RegKeyId key) {
  std::vector<std::string> names;
  std::string n;
  for (std::uint32_t i = 0; SubkeyAt(key, i, n); ++i) names.push_back(n);
  return names;
}

std::vector<std::string> ValueNames(RegKeyId key) {
  std::vector<std::string> names;
  std::string n;
  for (std::uint32_t i = 0; ValueNameAt(key, i, n); ++i) names.push_back(n);
  return names;
}

// Adds 1 to the size so that the terminating zero is stored too: "two" takes 4 bytes.
bool SetText(RegKeyId key, const std::string& name, const std::string& text) {
  return SetValue(key, name, kRegSz, text.c_str(), text.size() + 1);
}

}  // namespace

TEST(RegStore, KeyPathsSplitOnSingleBackslashes) {
  struct Case {
    const char* path;
    bool ok;
    int names;
  };
  // An empty path is valid and has no names, so it stands for the starting key itself. A leading,
  // trailing or doubled backslash would mean an empty name and is refused. The count is compared
  // only for valid paths.
  const Case cases[] = {
      {"", true, 0},        {"a", true, 1},    {"Software\\Quenby\\Vantrel", true, 3},
      {"a\\\\b", false, 0}, {"\\a", false, 0}, {"a\\", false, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(SplitKeyPath(c.path, names), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(static_cast<int>(names.size()), c.names) << c.path;
    }
  }
}

TEST(RegStore, KeysAreFoundWithoutCaseAndKeepTheirFirstSpelling) {
  TempStore store;
  RegKeyId id = kNoKey;
  RegKeyId again = kNoKey;
  EXPECT_FALSE(FindKey(kRootKey, "Software\\Quenby", id));
  ASSERT_TRUE(CreateKey(kRootKey, "Software\\Quenby\\Vantrel", id));
  ASSERT_TRUE(FindKey(kRootKey, "SOFTWARE\\quenby\\VANTREL", again));
  EXPECT_EQ(id, again);
  // Creating a key that exists under another case returns the existing id and leaves its spelling
  // alone, so the listing below still shows "Quenby".
  ASSERT_TRUE(CreateKey(kRootKey, "software\\QUENBY\\vantrel", again));
  EXPECT_EQ(id, again);
  RegKeyId software = kNoKey;
  ASSERT_TRUE(FindKey(kRootKey, "Software", software));
  EXPECT_EQ(Subkeys(software), std::vector<std::string>{"Quenby"});
  // Not finding a key, as in the first lookup, is an ordinary answer and leaves no problem text
  // behind.
  EXPECT_EQ(RegStoreProblem(), "");
}

TEST(RegStore, SubkeysAndValuesEnumerateInCaseInsensitiveOrder) {
  TempStore store;
  RegKeyId key = kNoKey;
  ASSERT_TRUE(CreateKey(kRootKey, "K", key));
  for (const char* n : {"twist", "Sphere", "torus", "ALPHA", "alpha2", "Beta"}) {
    RegKeyId sub = kNoKey;
    ASSERT_TRUE(CreateKey(key, n, sub));
    ASSERT_TRUE(SetText(key, n, "x"));
  }
  // Plain byte order would put "Beta" and "Sphere" before "alpha2", because capitals come first in
  // ASCII.
  const std::vector<std::string> expected = {"ALPHA", "alpha2", "Beta", "Sphere", "torus", "twist"};
  EXPECT_EQ(Subkeys(key), expected);
  EXPECT_EQ(ValueNames(key), expected);
  std::string n;
  // Six keys have the indexes 0 to 5, so 6 is the first one past the end. The helper loops rely on
  // this false to stop.
  EXPECT_FALSE(SubkeyAt(key, 6, n));
}

TEST(RegStore, ValuesKeepTypeBytesAndFirstSpelling) {
  TempStore store;
  RegKeyId key = kNoKey;
  ASSERT_TRUE(CreateKey(kRootKey, "K", key));
  const std::uint8_t raw[] = {0, 1, 2, 255};
  ASSERT_TRUE(SetValue(key, "Raw", 0x12345678u, raw, sizeof raw));
  // A null pointer is accepted when the size is 0.
  ASSERT_TRUE(SetValue(key, "Empty", kRegBinary, nullptr, 0));
  ASSERT_TRUE(SetText(key, "Name", "one"));
  ASSERT_TRUE(SetText(key, "NAME", "two"));
  std::vector<std::uint8_t> data;
  std::uint32_t type = 0;
  ASSERT_TRUE(GetValue(key, "raw", data, &type));
  EXPECT_EQ(type, 0x12345678u);
  EXPECT_EQ(data, std::vector<std::uint8_t>(raw, raw + 4));
  // The vector still holds the four bytes of "Raw", so this also shows that reading an empty value
  // clears it.
  ASSERT_TRUE(GetValue(key, "empty", data, &type));
  EXPECT_TRUE(data.empty());
  ASSERT_TRUE(GetValue(key, "name", data));
  EXPECT_EQ(std::string(data.begin(), data.end()), std::string("two", 4));
  // Writing "NAME" replaced the data of "Name" but not its spelling, and no second value was made.
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Empty", "Name", "Raw"}));
  EXPECT_TRUE(DeleteValue(key, "nAmE"));
  EXPECT_FALSE(DeleteValue(key, "Name"));
  EXPECT_FALSE(GetValue(key, "Name", data));
}

TEST(RegStore, DeleteKeyRefusesSubkeysDeleteTreeTakesAll) {
  TempStore store;
  RegKeyId top = kNoKey;
  RegKeyId deep = kNoKey;
  ASSERT_TRUE(CreateKey(kRootKey, "Top", top));
  // Deeper than SQLite's default trigger depth would allow for recursive triggers.
  std::string path = "Top";
  // Builds Top\k0\k1 and so on down to k39, so the delete has to reach 40 levels below the key it
  // is given.
  for (int i = 0; i < 40; ++i) path += "\\k" + std::to_string(i);
  ASSERT_TRUE(CreateKey(kRootKey, path, deep));
  ASSERT_TRUE(SetText(deep, "v", "x"));
  EXPECT_FALSE(DeleteKey(kRootKey, "Top"));
  EXPECT_TRUE(DeleteTree(kRootKey, "top"));
  EXPECT_FALSE(KeyExists(top));
  EXPECT_FALSE(KeyExists(deep));
  EXPECT_TRUE(DeleteTree(kRootKey, "Top"));  // already gone: no failure
  EXPECT_FALSE(DeleteTree(kRootKey, ""));    // never the root
  // A stale id reaches nothing, not even a key made later.
  RegKeyId fresh = kNoKey;
  ASSERT_TRUE(CreateKey(kRootKey, "Top", fresh));
  EXPECT_NE(fresh, top);
  EXPECT_FALSE(SetText(deep, "v", "y"));
  EXPECT_FALSE(SetText(top, "v", "y"));
}

TEST(RegStore, UncommittedTransactionLeavesNothing) {
  TempStore store;
  RegKeyId key = kNoKey;
  ASSERT_TRUE(CreateKey(kRootKey, "K", key));
  {
    // This transaction ends without Commit, so leaving the block undoes everything done in it.
    RegTransaction t;
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(SetText(key, "a", "1"));
    RegKeyId sub = kNoKey;
    ASSERT_TRUE(CreateKey(key, "Sub", sub));
    {
      RegTransaction inner;
      ASSERT_TRUE(SetText(key, "b", "2"));
      // The inner commit succeeds, but its work still belongs to the outer transaction. "b"
      // therefore vanishes together with "a" and "Sub" when the outer one is dropped.
      EXPECT_TRUE(inner.Commit());
    }
  }
  EXPECT_TRUE(ValueNames(key).empty());
  EXPECT_TRUE(Subkeys(key).empty());
  {
    RegTransaction t;
    ASSERT_TRUE(SetText(key, "a", "1"));
    EXPECT_TRUE(t.Commit());
  }
  EXPECT_EQ(ValueNames(key), std::vector<std::string>{"a"});
}

TEST(RegStore, SurvivesReopening) {
  TempStore store;
  RegKeyId key = kNoKey;
  ASSERT_TRUE(CreateKey(kRootKey, "Kept", key));
  ASSERT_TRUE(SetText(key, "v", "x"));
  {
    TempStore other;  // switches the store to another file and back
    RegKeyId k = kNoKey;
    EXPECT_FALSE(FindKey(kRootKey, "Kept", k));
  }
  // Selects the first file again, whatever the end of the inner block left current. The key is
  // then looked up by name, not by the id from before.
  SetRegistryFile(store.path());
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(FindKey(kRootKey, "kept", key));
  EXPECT_TRUE(GetValue(key, "V", data));
}

namespace {

// Makes a valid SQLite file with a table that is not the store's. The database is closed before
// the file is read, so the returned bytes are its finished state.
std::string MakeForeignDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine')", nullptr, nullptr,
               nullptr);
  sqlite3_close(db);
  return ReadFileBytes(path);
}

}  // namespace

TEST(RegStore, FileThatIsNotAStoreIsNeverWritten) {
  struct Case {
    const char* what;
    // Empty means that the case uses a database from MakeForeignDatabase instead of fixed bytes.
    std::string bytes;
  };
  std::string big(5000, 'x');
  // Fills the text with a fixed pattern of values from 0 to 250, beginning 0, 138, 25, so each run
  // tests the same bytes.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  const Case cases[] = {
      {"text", "my notes\n"},
      {"binary", big},
      {"sqlite header, damaged body", std::string("SQLite format 3\0", 16) + big},
      {"another program's database", ""},
  };
  for (const Case& c : cases) {
    TempStore store;
    std::string before = c.bytes;
    if (before.empty())
      before = MakeForeignDatabase(store.path());
    else
      WriteFileBytes(store.path(), before);
    RegKeyId key = kNoKey;
    // A new key, a value on the root and a transaction are each tried, and all must be refused
    // before the bytes are compared.
    EXPECT_FALSE(CreateKey(kRootKey, "Software\\Quenby\\Vantrel", key)) << c.what;
    EXPECT_FALSE(SetText(kRootKey, "v", "x")) << c.what;
    {
      RegTransaction t;
      EXPECT_FALSE(t.ok()) << c.what;
    }
    std::string problem = RegStoreProblem();
    EXPECT_NE(problem.find(store.path()), std::string::npos) << c.what << ": " << problem;
    EXPECT_NE(problem.find("left untouched"), std::string::npos) << c.what << ": " << problem;
    EXPECT_EQ(ReadFileBytes(store.path()), before) << c.what;
  }
}

// A file of zero length holds nothing that could be lost, and SQLite treats it as a new database,
// so it is accepted, unlike the files in the test above.
TEST(RegStore, EmptyFileBecomesAStore) {
  TempStore store;
  WriteFileBytes(store.path(), "");
  RegKeyId key = kNoKey;
  EXPECT_TRUE(CreateKey(kRootKey, "K", key));
  EXPECT_EQ(RegStoreProblem(), "");
}
