/*
 * Drives the registry text import and export against a throwaway SQLite store and checks the
 * stored bytes, the error messages and what a failed import leaves behind. The import and lookup
 * calls take no store argument: they work on the file that the latest TempStore selected, so a
 * TempStore must be built before the first call and outlive the last. Results are read back either
 * as raw bytes through Value or as a whole through Snapshot, which relies on the export. The
 * export is in turn checked by importing its own text again.
 */
#include "store/reg_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/reg_export.h"
#include "store/reg_store.h"
#include "store/store_fixture.h"

using namespace store;

namespace {

// The one subtree an import may write to. It is three names deep, which the depth arithmetic in
// the deep-key test counts on. Sections outside it are skipped and reported, not treated as
// errors.
constexpr const char* kAllowed = "Software\\Quenby\\Vantrel";

// Returns the stored bytes unchanged, so a quoted string comes back with its terminating zero and
// the expected strings must count it. An absent key and an absent value both give "<missing>",
// while a value of zero bytes gives "". If the key is not found, GetValue is not called and *type
// keeps its earlier content.
std::string Value(const std::string& path, const std::string& name, std::uint32_t* type = nullptr) {
  RegKeyId key = kNoKey;
  std::vector<std::uint8_t> data;
  if (!FindKey(kRootKey, path, key) || !GetValue(key, name, data, type)) return "<missing>";
  return std::string(data.begin(), data.end());
}

bool Exists(const std::string& path) {
  RegKeyId key = kNoKey;
  return FindKey(kRootKey, path, key);
}

// Everything below the settings key, as text, to see that a failed import changed nothing.
std::string Snapshot() { return ExportRegText(kAllowed).text; }

// Widens each byte to one little-endian unit with a zero high byte, which is right for ASCII
// alone. Every result starts with the byte order mark FF FE, so a caller joining two results must
// drop the first two bytes of the second.
std::string Utf16le(const std::string& ascii) {
  std::string out("\xFF\xFE", 2);
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// The order of lines matters: "Gone" and the key Old are first created and then deleted, so
// finding them absent shows that deletions take effect after earlier lines of the same file. The
// second section spells the settings key in another case and must still land under it, and its
// last name holds a bare quote, which has no special meaning inside the brackets.
const char* kGood =
    "REGEDIT4\r\n"
    "\r\n"
    "; a comment\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\r\n"
    "\"CurrentSurface\"=\"Torus\"\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\quenby\\vantrel\\Surfaces\\Tor\"us]\r\n"
    "\"PlotEquation\"=\"x^2+\\\"q\\\"\\\\y\"  ; trailing comment\r\n"
    "\"nZPlanes\"=dword:0000003c\r\n"
    "\"Short\"=dword:7\r\n"
    "\"Bin\"=hex:01,02,\\\r\n"
    "   ff,0a\r\n"
    "\"Expand\"=hex(2):41,00\r\n"
    "\"Empty\"=hex:\r\n"
    "\"Gone\"=\"soon\"\r\n"
    "\"Gone\"=-\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
    "\"x\"=\"not written\"\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n"
    "\"x\"=\"not written\"\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Old]\r\n"
    "\"x\"=\"1\"\r\n"
    "[-HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Old]\r\n";

}  // namespace

TEST(RegImport, ReadsEveryKindOfLine) {
  TempStore store;
  RegImportResult r = ImportRegText(kGood, kAllowed);
  ASSERT_TRUE(r.ok) << r.message;
  const std::string surface = "Software\\Quenby\\Vantrel\\Surfaces\\Tor\"us";
  std::uint32_t type = 0;
  // The length 6 is five letters plus the literal's terminating zero, which the import stores with
  // a quoted string.
  EXPECT_EQ(Value(kAllowed, "CurrentSurface", &type), std::string("Torus", 6));
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(Value(kAllowed, ""), std::string("default", 8));
  // Each escaped pair becomes one character: x^2+"q"\y is 9 characters, and the terminating zero
  // makes 10.
  EXPECT_EQ(Value(surface, "PlotEquation"), std::string("x^2+\"q\"\\y", 10));
  // A dword is stored as four bytes, lowest first, so 0000003c becomes 3c 00 00 00. The explicit
  // length is needed because a plain literal would end at the first zero.
  EXPECT_EQ(Value(surface, "nZPlanes", &type), std::string("\x3c\0\0\0", 4));
  EXPECT_EQ(type, kRegDword);
  EXPECT_EQ(Value(surface, "Short"), std::string("\x07\0\0\0", 4));
  EXPECT_EQ(Value(surface, "Bin", &type), std::string("\x01\x02\xff\x0a", 4));
  EXPECT_EQ(type, kRegBinary);
  // Hex data is taken as it stands: the zero here comes from the 00 in the file, and no terminator
  // is added.
  EXPECT_EQ(Value(surface, "Expand", &type), std::string("A\0", 2));
  EXPECT_EQ(type, kRegExpandSz);
  // An empty hex list creates a value without bytes; had it been dropped, Value would return
  // "<missing>".
  EXPECT_EQ(Value(surface, "Empty"), "");
  EXPECT_EQ(Value(surface, "Gone"), "<missing>");
  EXPECT_FALSE(Exists("Software\\Elsewhere"));
  EXPECT_FALSE(Exists("Software\\Quenby\\Vantrel\\Old"));
  // Skipped sections are listed in file order with their root name; their values are not listed.
  EXPECT_EQ(r.skipped, (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\Other",
                                                 "HKEY_LOCAL_MACHINE\\Software\\Elsewhere"}));
}

TEST(RegImport, ReadsUtf16AndUtf8Version5Files) {
  const std::string body =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\Caf\xC3\xA9]\r\n"
      "\"PlotEquation\"=\"x*y\"\r\n";
  // The UTF-16 file spells the e-acute as one UTF-16 unit; the store keeps UTF-8.
  std::string utf16 = Utf16le(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\Caf");
  // The bytes E9 00 are the unit U+00E9. Utf16le cannot produce it from the UTF-8 spelling, since
  // it would widen C3 and A9 into two separate characters.
  utf16 += std::string("\xE9\0", 2);
  // Drops the second byte order mark, which would otherwise end up in the middle of the key name.
  utf16 += Utf16le("]\r\n\"PlotEquation\"=\"x*y\"\r\n").substr(2);
  for (const std::string& file : {utf16, "\xEF\xBB\xBF" + body, body}) {
    // A new store for each encoding, so that a value left by the previous file cannot satisfy the
    // check.
    TempStore store;
    RegImportResult r = ImportRegText(file, kAllowed);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Value("Software\\Quenby\\Vantrel\\Surfaces\\Caf\xC3\xA9", "PlotEquation"),
              std::string("x*y", 4));
  }
}

TEST(RegImport, ReadsCommentsAndContinuedListsAsTheRegistryEditorDoes) {
  struct Case {
    std::string body;      // after the settings key line
    std::string expected;  // the bytes of the value B
  };
  // Lines here end in a bare newline, without the carriage return used in kGood, and both forms
  // must be read.
  const std::string key = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n";
  const Case kCases[] = {
      {"# a comment\n\"B\"=\"x\"\n", std::string("x", 2)},
      {"  # indented\n;plain\n\"B\"=\"x\"\n", std::string("x", 2)},
      {"\"B\"=hex:01,02,\\ ; first part\n  03\n", "\x01\x02\x03"},
      {"\"B\"=hex:01,\\\n\n\n  02,\\\r\n\r\n  03\n", "\x01\x02\x03"},
      {"\"B\"=hex:01,\\\n; between\n# and\n  02\n", "\x01\x02"},
      {"\"B\"=hex:\\\n  0a,0b ; after\n", "\x0a\x0b"},
      {"\"B\"=hex:01,\\\n  02,\\ ; more\n  03 ; end\n", "\x01\x02\x03"},
      // Joined as they stand: a byte split over two pieces is one byte.
      {"\"B\"=hex:01,0\\\n1\n", "\x01\x01"},
  };
  for (const Case& c : kCases) {
    TempStore store;
    RegImportResult r = ImportRegText(key + c.body, kAllowed);
    ASSERT_TRUE(r.ok) << c.body << ": " << r.message;
    EXPECT_EQ(Value(kAllowed, "B"), c.expected) << c.body;
  }
  // 199 characters is the longest name that can be listed.
  TempStore store;
  const std::string longest(199, 'n');
  // The section holds no values, so its [key] line alone must create the key, along with the
  // parent Surfaces that does not exist yet.
  ASSERT_TRUE(ImportRegText(key + "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\" +
                                longest + "]\n",
                            kAllowed)
                  .ok);
  EXPECT_TRUE(Exists("Software\\Quenby\\Vantrel\\Surfaces\\" + longest));
}

TEST(RegImport, BrokenFileChangesNothingAndNamesTheLine) {
  struct Case {
    std::string text;
    const char* message;
  };
  const std::string head =
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n\"A\"=\"new\"\n";
  const Case cases[] = {
      {"", "line 1: not a registry file"},
      {"REGEDIT5\n", "line 1: not a registry file"},
      {"REGEDIT4\n\"A\"=\"x\"\n", "line 2: a value before the first [key] line"},
      {head + "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\n",
       "line 4: expected ']' at the end of the key name"},
      {head + "[HKEY_NOWHERE\\x]\n", "line 4: unknown root key \"HKEY_NOWHERE\""},
      {head + "[HKEY_LOCAL_MACHINE\\Software\\\\Quenby]\n", "line 4: empty key name"},
      {head + "\"B\"=\"open\n", "line 4: missing closing quote in the value"},
      {head + "\"B\"=\"a\\tb\"\n", "line 4: unknown escape \\t"},
      {head + "\"B\"=\"ok\" junk\n", "line 4: unexpected text after the closing quote"},
      {head + "\"B\" \"x\"\n", "line 4: expected '=' after the value name"},
      {head + "\"B\"=dword:123456789\n", "line 4: dword: needs 1 to 8 hexadecimal digits"},
      {head + "\"B\"=dword:\n", "line 4: dword: needs 1 to 8 hexadecimal digits"},
      {head + "\"B\"=hex:01,zz\n", "line 4: bad hex byte \"zz\""},
      {head + "\"B\"=hex:01,,02\n", "line 4: bad hex byte \"\""},
      {head + "\"B\"=hex(q):01\n", "line 4: expected hex(n): with n in hexadecimal"},
      {head + "\"B\"=hex:01,\\\n", "line 4: the file ends inside a hex value"},
      {head + "\"B\"=hex:01,\\\n 02,\\\n 0x3\n", "line 4: bad hex byte \"0x3\""},
      {head + "\"B\"=word:1\n", "line 4: unknown value type"},
      // A continued hex list: each piece after the first starts with a hex byte.
      {head + "\"B\"=hex:01,\\\n\"C\"=\"x\"\n",
       "line 5: expected a hex byte at the start of the continued hex list, got \"\"C\"=\"x\"\""},
      {head + "\"B\"=hex:01,\\\n\n  ,02\n", "line 6: expected a hex byte at the start"},
      {head + "\"B\"=hex:01,\\ ; note\n", "line 4: the file ends inside a hex value"},
      // 200 characters: the store's listings stop at such a name and hide those after it.
      {head + "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\" + std::string(200, 's') +
           "]\n",
       "line 4: the key name \"ssssssssssssssssssss...\" has 200 characters; at most 199 can be "
       "listed"},
      {head + "junk\n", "line 4: expected a [key] line"},
      {std::string("\xFE\xFF", 2) + "x", "line 1: UTF-16 big-endian"},
      {Utf16le("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\x]") + std::string("\x00\xD8", 2),
       "line 2: invalid UTF-16"},
      {Utf16le("REGEDIT4\r\n") + "x", "line 2: the file ends in the middle of a UTF-16 character"},
  };
  for (const Case& c : cases) {
    TempStore store;
    ASSERT_TRUE(
        ImportRegText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n\"A\"=\"old\"\n",
                      kAllowed)
            .ok);
    std::string before = Snapshot();
    RegImportResult r = ImportRegText(c.text, kAllowed);
    EXPECT_FALSE(r.ok) << c.text;
    // Searching backwards from position 0 can match nowhere but at the start, so this is a prefix
    // test and a case may give just the beginning of a long message.
    EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << "got: " << r.message;
    EXPECT_EQ(Snapshot(), before) << c.text;
  }
}

TEST(RegImport, MissingFileIsReported) {
  TempStore store;
  RegImportResult r = ImportRegFile(store.dir() + "/none.reg", kAllowed);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "cannot read " + store.dir() + "/none.reg: No such file or directory");
}

TEST(RegExport, ImportReadsTheExportBackToTheSameValues) {
  TempStore store;
  RegKeyId key = kNoKey;
  ASSERT_TRUE(CreateKey(kRootKey, "Software\\Quenby\\Vantrel\\Surfaces\\We\"ird\\Deeper", key));
  struct V {
    const char* name;
    std::uint32_t type;
    std::string data;
  };
  // Several entries do not fit the plain notation. Read back from quotes, NoZero would grow from 3
  // bytes to 4, and ShortWord written as a dword would return as 4 bytes instead of 1. Lines
  // contains a line break and Inner a zero in the middle. The export has to write such values in a
  // form that keeps exact bytes and type.
  const V values[] = {
      {"Text", kRegSz, std::string("a \"quoted\" \\path\\", 18)},
      {"", kRegSz, std::string("default", 8)},
      {"NoZero", kRegSz, "abc"},
      {"Lines", kRegSz, std::string("one\r\ntwo", 9)},
      {"Inner", kRegSz, std::string("a\0b", 4)},
      {"Word", kRegDword, std::string("\x78\x56\x34\x12", 4)},
      {"ShortWord", kRegDword, std::string("\x01", 1)},
      {"Long", kRegBinary, std::string(100, '\xAB')},
      {"Empty", kRegBinary, ""},
      {"Odd", 0x2a, "xyz"},
      {"Utf8 \xC3\xA9", kRegSz, std::string("\xC3\xA9t\xC3\xA9", 6)},
  };
  for (const V& v : values)
    ASSERT_TRUE(SetValue(key, v.name, v.type, v.data.data(), v.data.size()));
  RegKeyId top = kNoKey;
  ASSERT_TRUE(FindKey(kRootKey, kAllowed, top));
  ASSERT_TRUE(SetValue(top, "CurrentSurface", kRegSz, "Torus", 6));

  // Asks in lower case, while the header expected below has the spelling under which the key was
  // created.
  RegExportResult first = ExportRegText("software\\quenby\\vantrel");
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_EQ(
      first.text.rfind("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\r\n", 0),
      0u);
  // Vantrel, Surfaces, We"ird and Deeper; the values are the 11 of the table plus CurrentSurface.
  EXPECT_EQ(first.keys, 4);
  EXPECT_EQ(first.values, 12);
  // Without this the import could pass by leaving the original values in place.
  ASSERT_TRUE(DeleteTree(kRootKey, kAllowed));
  RegImportResult r = ImportRegText(first.text, kAllowed);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(ExportRegText(kAllowed).text, first.text);
  // Equal text alone is not enough, since an export that lost the same detail both times would
  // still match itself. This compares bytes and types with the originals.
  for (const V& v : values) {
    std::uint32_t type = 0;
    EXPECT_EQ(Value("Software\\Quenby\\Vantrel\\Surfaces\\We\"ird\\Deeper", v.name, &type), v.data)
        << v.name;
    EXPECT_EQ(type, v.type) << v.name;
  }
}

TEST(RegExport, FileIsWrittenWholeOrNotAtAll) {
  TempStore store;
  RegKeyId key = kNoKey;
  // The new store has no settings key yet, and that counts as a failure rather than as an empty
  // export.
  EXPECT_FALSE(ExportRegFile(store.dir() + "/out.reg", kAllowed).ok);  // nothing to export
  ASSERT_TRUE(CreateKey(kRootKey, kAllowed, key));
  ASSERT_TRUE(SetValue(key, "v", kRegSz, "x", 2));
  RegExportResult r = ExportRegFile(store.dir() + "/out.reg", kAllowed);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(ReadFileBytes(store.dir() + "/out.reg"), ExportRegText(kAllowed).text);
  EXPECT_FALSE(ExportRegFile(store.dir() + "/no/such/dir/out.reg", kAllowed).ok);
  // TempStore deletes just its database files and then calls rmdir, which fails on a folder that
  // still holds this one.
  std::remove((store.dir() + "/out.reg").c_str());
}

// A key thousands of levels deep: an import refuses it beyond kMaxKeyDepth and names it,
// and one already in the store (put there by an older import) is exported and deleted
// without recursion: a recursive export overflows the stack (the sanitizer build at 5,000
// levels), and a [-key] delete by cascade fails at SQLite's 1000 levels of cascades.
TEST(RegImport, DeepKeysAreRefusedExportedAndDeleted) {
  TempStore store;
  // The count excludes the three names of kAllowed, so chain(n) is n + 3 levels deep.
  auto chain = [](std::size_t levels) {
    std::string path = kAllowed;
    for (std::size_t i = 0; i < levels; ++i) path += "\\k";
    return path;
  };
  const std::string head = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\";
  // With the limit of 64 this adds 61 names and lands exactly on it; the extra "\\k" further down
  // makes 65.
  const std::string deepest = chain(kMaxKeyDepth - 3);  // kAllowed is 3 names
  RegImportResult fits = ImportRegText(head + deepest + "]\r\n\"V\"=\"1\"\r\n", kAllowed);
  EXPECT_TRUE(fits.ok) << fits.message;
  const std::string before = Snapshot();
  RegImportResult deep = ImportRegText(head + deepest + "\\k]\r\n\"V\"=\"1\"\r\n", kAllowed);
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.message, "line 3: the key HKEY_LOCAL_MACHINE\\" + deepest.substr(0, 60) +
                              "... is 65 levels deep; at most 64 are allowed");
  EXPECT_EQ(Snapshot(), before);

  constexpr std::size_t kLevels = 6000;
  RegKeyId key = kNoKey;
  // CreateKey does not apply the import's depth limit, which is how a chain this deep gets into
  // the store. The first 61 levels already exist from the import above and are reused.
  ASSERT_TRUE(CreateKey(kRootKey, chain(kLevels), key));
  ASSERT_TRUE(SetValue(key, "Last", kRegSz, "x", 2));
  RegExportResult exported = ExportRegText(kAllowed);
  ASSERT_TRUE(exported.ok) << exported.message;
  // The settings key, the 61 levels already there and the 5939 added now: 6001 in all.
  EXPECT_EQ(exported.keys, 1 + (kMaxKeyDepth - 3) + (kLevels - (kMaxKeyDepth - 3)));
  EXPECT_NE(exported.text.find("[HKEY_LOCAL_MACHINE\\" + chain(kLevels) + "]\r\n\"Last\"=\"x\""),
            std::string::npos);
  // Names just the top of the chain, four levels deep, so the depth limit does not refuse it
  // although thousands of levels below must go too.
  RegImportResult removed = ImportRegText(
      "REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\" + std::string(kAllowed) + "\\k]\r\n", kAllowed);
  EXPECT_TRUE(removed.ok) << removed.message;
  EXPECT_FALSE(Exists(std::string(kAllowed) + "\\k"));
  // The deletion stops at the named key and leaves its parent.
  EXPECT_TRUE(Exists(kAllowed));
}
