/*
 * Runs the import, export, list and show commands as plain functions and checks their exit codes,
 * their messages and the files they leave behind. Each command writes to two streams and returns a
 * code: 0 for success, 2 for the failures tried here. No command is told which store to use, so a
 * test builds a TempStore first and the commands then work on that one. Most tests fill the store
 * by importing a small .reg text, then look at it through the other commands. The file system
 * cases use real links, pipes and device nodes inside the store's directory.
 */
#include "cli/store_commands.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "settings/surface_library.h"
#include "store/reg_export.h"
#include "store/reg_store.h"
#include "store/store_fixture.h"

namespace {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// The two streams live only for this call, so f must finish its writing before it returns. Their
// text is copied out after f has run, which is why the code is taken first and the result built
// last.
template <typename F>
Outcome Capture(F f) {
  std::ostringstream out;
  std::ostringstream err;
  int code = f(out, err);
  return {code, out.str(), err.str()};
}

// Each line serves a check: the padded "  -6.50000" must come back as -6.5, dword 000000ff as
// 0x000000FF, and the last key lies outside the program's own tree so that the import has
// something to skip. Lines end in a bare LF here, while an export writes CRLF.
const char* kFile =
    "REGEDIT4\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n"
    "\"CurrentSurface\"=\"Ball\"\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\Ball]\n"
    "\"PlotEquation\"=\"x^2+y^2+z^2-C1\"\n"
    "\"C1\"=\"25\"\n"
    "\"XMin\"=\"  -6.50000\"\n"
    "\"LineColor\"=dword:000000ff\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n";

Outcome Import(const std::string& file) {
  return Capture([&](std::ostream& o, std::ostream& e) { return ImportRegCommand(file, o, e); });
}

Outcome Export(const std::string& file) {
  return Capture([&](std::ostream& o, std::ostream& e) { return ExportRegCommand(file, o, e); });
}

// lstat looks at the link itself. With stat a link to a regular file would report the file, and a
// dangling link would fail outright.
bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Gives 0 when nothing is there, which equals none of the S_IF types, so a comparison with S_IFIFO
// or S_IFCHR also fails for a file that has vanished.
mode_t TypeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

}  // namespace

TEST(StoreCommands, ImportListShowExport) {
  TempStore store;
  const std::string reg = store.dir() + "/in.reg";
  const std::string exported = store.dir() + "/out.reg";
  WriteFileBytes(reg, kFile);
  Outcome imp =
      Capture([&](std::ostream& o, std::ostream& e) { return ImportRegCommand(reg, o, e); });
  EXPECT_EQ(imp.code, 0) << imp.err;
  EXPECT_NE(imp.out.find("Imported " + reg), std::string::npos) << imp.out;
  // A skipped key is a notice and no failure: it goes to the error stream while the exit code
  // stays 0.
  EXPECT_NE(imp.err.find("skipped [HKEY_CURRENT_USER\\Software\\Other]"), std::string::npos)
      << imp.err;

  // The seed library next to the test program arrives first (the store had no settings
  // key), so Ball is one surface among the others.
  Outcome list =
      Capture([&](std::ostream& o, std::ostream& e) { return ListSurfacesCommand(o, e); });
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("Ball\n"), std::string::npos) << list.out;

  // Asked for as "ball" though stored as "Ball": the lookup must ignore case.
  Outcome show =
      Capture([&](std::ostream& o, std::ostream& e) { return ShowSurfaceCommand("ball", o, e); });
  EXPECT_EQ(show.code, 0) << show.err;
  // rfind with position 0 can match only at the very start, so this is a prefix test and also
  // fixes the order of the first three lines.
  EXPECT_EQ(show.out.rfind("PlotEquation = x^2+y^2+z^2-C1\nC1 = 25\nC2 = ", 0), 0u) << show.out;
  // The leading newline ties each name to the start of a line, so a longer name that merely ends
  // in XMin cannot match. Where nothing follows the equals sign, the value is left open.
  for (const char* line :
       {"\nXMin = -6.5\n", "\nLineColor = 0x000000FF\n", "\nnZPlanes = ", "\nInvertClip = "}) {
    EXPECT_NE(show.out.find(line), std::string::npos) << line;
  }
  int lines = 0;
  // The comparison adds 1 for each newline. A setting added to or dropped from the listing changes
  // the total of 32.
  for (char c : show.out) lines += c == '\n';
  EXPECT_EQ(lines, 32);

  Outcome exp =
      Capture([&](std::ostream& o, std::ostream& e) { return ExportRegCommand(exported, o, e); });
  EXPECT_EQ(exp.code, 0) << exp.err;
  EXPECT_NE(ReadFileBytes(exported).find("\"CurrentSurface\"=\"Ball\""), std::string::npos);
  std::remove(reg.c_str());
  std::remove(exported.c_str());
}

TEST(StoreCommands, FailuresExitTwoWithAMessage) {
  TempStore store;
  Outcome missing =
      Capture([&](std::ostream& o, std::ostream& e) { return ShowSurfaceCommand("Nobody", o, e); });
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "No surface named \"Nobody\" is stored (--list-surfaces lists them)\n");
  Outcome bad = Capture([&](std::ostream& o, std::ostream& e) {
    return ImportRegCommand(store.dir() + "/none.reg", o, e);
  });
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("cannot read"), std::string::npos);

  // Built while the first store is still alive; from here on the commands must open this one,
  // whose file is then overwritten with text that is no store.
  TempStore broken;
  WriteFileBytes(broken.path(), "not a store");
  Outcome list =
      Capture([&](std::ostream& o, std::ostream& e) { return ListSurfacesCommand(o, e); });
  EXPECT_EQ(list.code, 2);
  EXPECT_NE(list.err.find("is not an Orvane settings store"), std::string::npos) << list.err;
  EXPECT_EQ(ReadFileBytes(broken.path()), "not a store");
}

TEST(StoreCommands, ExportWritesWhatThePathNamesAndReplacesNoLinkOrDevice) {
  TempStore store;
  const std::string dir = store.dir();
  WriteFileBytes(dir + "/in.reg", kFile);
  ASSERT_EQ(Import(dir + "/in.reg").code, 0);

  // A link: the file it names gets the new contents and keeps its mode; the link stays.
  WriteFileBytes(dir + "/target.reg", "old");
  ASSERT_EQ(chmod((dir + "/target.reg").c_str(), 0640), 0);
  // The target is relative, so it counts from the link's own directory. An export that resolved it
  // against the working directory would write elsewhere and leave "old" in target.reg.
  ASSERT_EQ(symlink("target.reg", (dir + "/link.reg").c_str()), 0);
  Outcome viaLink = Export(dir + "/link.reg");
  EXPECT_EQ(viaLink.code, 0) << viaLink.err;
  EXPECT_TRUE(IsLink(dir + "/link.reg"));
  EXPECT_EQ(ReadFileBytes(dir + "/target.reg").rfind("REGEDIT4\r\n", 0), 0u);
  struct stat st {};
  ASSERT_EQ(stat((dir + "/target.reg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A dangling link: the file it names is made.
  ASSERT_EQ(symlink((dir + "/made.reg").c_str(), (dir + "/dangling.reg").c_str()), 0);
  EXPECT_EQ(Export(dir + "/dangling.reg").code, 0);
  EXPECT_TRUE(IsLink(dir + "/dangling.reg"));
  EXPECT_EQ(ReadFileBytes(dir + "/made.reg").rfind("REGEDIT4\r\n", 0), 0u);

  // A pipe is written through to its reader, and stays a pipe.
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader has its end open before the export starts: a pipe nobody reads is refused.
  int ready[2];
  // This second pipe carries one byte from child to parent, saying that the child has the fifo
  // open.
  ASSERT_EQ(pipe(ready), 0);
  pid_t reader = fork();
  if (reader == 0) {
    alarm(20);  // an export that never opens the pipe must not hang the test
    // Without O_NONBLOCK this open would wait for a writer, while the parent waits for the ready
    // byte before it starts writing, and neither would go on.
    int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    int out = open((dir + "/piped.reg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || write(ready[1], "r", 1) != 1) _exit(1);
    char buffer[4096];
    // Readable, or the writer has come and gone (no end of file before it came).
    for (struct pollfd p = {in, POLLIN, 0}; poll(&p, 1, -1) > 0;) {
      const ssize_t n = read(in, buffer, sizeof buffer);
      // Zero bytes means the last writer has closed its end. A negative result, such as nothing to
      // read just yet, falls through to the next poll.
      if (n == 0) break;
      if (n > 0 && write(out, buffer, static_cast<size_t>(n)) != n) _exit(1);
    }
    // _exit ends the child at once, so it neither returns into the remaining tests nor flushes
    // output buffers copied from the parent.
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  Outcome piped = Export(fifo);
  int status = 0;
  // The export may return while the child is still copying, so piped.reg is complete only once the
  // child has ended.
  waitpid(reader, &status, 0);
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(TypeOf(fifo), static_cast<mode_t>(S_IFIFO));
  // The store has not changed since target.reg was written, so both exports must agree byte for
  // byte.
  EXPECT_EQ(ReadFileBytes(dir + "/piped.reg"), ReadFileBytes(dir + "/target.reg"));

  // A full device (a node of our own, as /dev/full is): reported, and kept as it is.
  const std::string full = dir + "/full";
  // Making a device node usually needs special rights. Where mknod is refused, this part is passed
  // over and the test goes on.
  if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) {
    Outcome onFull = Export(full);
    EXPECT_EQ(onFull.code, 2);
    EXPECT_EQ(onFull.err, full + ": cannot write " + full + ": No space left on device\n");
    EXPECT_EQ(TypeOf(full), static_cast<mode_t>(S_IFCHR));
    std::remove(full.c_str());
  }
  Outcome onDir = Export(dir);
  EXPECT_EQ(onDir.code, 2);
  EXPECT_NE(onDir.err.find("cannot write " + dir + ": is a directory"), std::string::npos);
  Outcome noName = Export("");
  EXPECT_EQ(noName.code, 2);
  EXPECT_EQ(noName.err, "--export-reg: no file name given; name the .reg file to write\n");

  // A link planted where an exporter might put its temporary file is never followed.
  WriteFileBytes(dir + "/victim", "precious");
  // The commands run inside this process, so getpid gives the same number that an export would put
  // into such a name.
  const std::string planted = dir + "/out.reg.tmp" + std::to_string(getpid());
  ASSERT_EQ(symlink((dir + "/victim").c_str(), planted.c_str()), 0);
  EXPECT_EQ(Export(dir + "/out.reg").code, 0);
  EXPECT_EQ(ReadFileBytes(dir + "/victim"), "precious");
  EXPECT_EQ(ReadFileBytes(dir + "/out.reg"), ReadFileBytes(dir + "/target.reg"));

  for (const char* f : {"/in.reg", "/target.reg", "/link.reg", "/made.reg", "/dangling.reg",
                        "/pipe", "/piped.reg", "/victim", "/out.reg"})
    std::remove((dir + f).c_str());
  std::remove(planted.c_str());
}

TEST(StoreCommands, ImportReadsOnlyRegularFilesOfABoundedSize) {
  TempStore store;
  const std::string dir = store.dir();
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
  // Sparse: 16 MiB and one byte, more than any real .reg file holds.
  const int big = open((dir + "/big.reg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // (16 << 20) + 1 is 16777217, one byte over the limit, so the check also catches a limit that is
  // off by one. ftruncate sets the size without writing the data.
  ASSERT_EQ(ftruncate(big, (16 << 20) + 1), 0);
  close(big);
  struct Case {
    std::string file;
    std::string message;
  };
  // Each message is searched for within the error text, so an entry may be just a part of it.
  // /dev/zero never ends and the pipe has no writer: an import that simply read to the end would
  // hang on either.
  const Case kCases[] = {
      {dir, dir + ": cannot read " + dir + ": is a directory, not a .reg file\n"},
      {"/dev/zero",
       "/dev/zero: cannot read /dev/zero: is not a regular file (a device, pipe or "
       "socket)\n"},
      {dir + "/pipe", "is not a regular file"},
      {dir + "/big.reg",
       "the file has 16777217 bytes; a .reg file may have at most 16777216 "
       "(16 MiB)\n"},
      {dir + "/none.reg", "cannot read " + dir + "/none.reg: No such file or directory\n"},
      {"", "--import-reg: no file name given; name the .reg file to read\n"},
  };
  for (const Case& c : kCases) {
    Outcome r = Import(c.file);
    EXPECT_EQ(r.code, 2) << c.file;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
  }
  std::remove((dir + "/pipe").c_str());
  std::remove((dir + "/big.reg").c_str());
}

TEST(StoreCommands, AnEmptyStoredValueReadsAsAnEmptyText) {
  // hex: with no bytes is a value of length 0; reading it once handed memcpy a null
  // pointer. An empty current surface opens on Torus.
  TempStore store;
  WriteFileBytes(store.dir() + "/in.reg",
                 "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n"
                 "\"CurrentSurface\"=hex:\n");
  ASSERT_EQ(Import(store.dir() + "/in.reg").code, 0);
  EXPECT_EQ(GetCurrentSurface(), "Torus");
  std::remove((store.dir() + "/in.reg").c_str());
}

TEST(StoreCommands, AReadOnlyStoreIsReadAndNeverWritten) {
  TempStore store;
  const std::string dir = store.dir();
  WriteFileBytes(dir + "/in.reg", kFile);
  ASSERT_EQ(Import(dir + "/in.reg").code, 0);
  // Taken before the store is closed, because asking for the text afterwards would open it again.
  const std::string before = store::ExportRegText("").text;
  store::CloseRegStore();  // the last connection takes its -wal and -shm along
  // The switch takes no store argument, so it has to be turned off again below. The checks up to
  // there are EXPECT and not ASSERT: a failed one does not leave the test before the reset.
  store::SetRegStoreReadOnly(true);

  Outcome list =
      Capture([&](std::ostream& o, std::ostream& e) { return ListSurfacesCommand(o, e); });
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("Ball\n"), std::string::npos);
  Outcome show =
      Capture([&](std::ostream& o, std::ostream& e) { return ShowSurfaceCommand("Ball", o, e); });
  EXPECT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(Export(dir + "/out.reg").code, 0);
  // Changes Ball to X, so a write that slipped through would show up in the comparison with the
  // earlier text.
  WriteFileBytes(
      dir + "/change.reg",
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n\"CurrentSurface\"=\"X\"\n");
  Outcome change = Import(dir + "/change.reg");
  EXPECT_EQ(change.code, 2);
  EXPECT_EQ(change.err, dir + "/change.reg: The settings file " + store.path() +
                            " can only be read (opened for reading only); nothing was changed.\n");
  EXPECT_EQ(store::ExportRegText("").text, before);
  // access returns 0 when the file exists, so a non-zero result is the wanted one.
  EXPECT_NE(access((store.path() + "-wal").c_str(), F_OK), 0) << "nothing made beside it";
  EXPECT_NE(access((store.path() + "-shm").c_str(), F_OK), 0);

  store::SetRegStoreReadOnly(false);
  EXPECT_EQ(Import(dir + "/change.reg").code, 0) << "writable again";
  for (const char* f : {"/in.reg", "/out.reg", "/change.reg"}) std::remove((dir + f).c_str());
}
