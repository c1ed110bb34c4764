// Runs the built orvane-render and checks its exit codes, messages and outputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ORVANE_RENDER_PATH
#error "ORVANE_RENDER_PATH must name the orvane-render binary"
#endif

namespace {

// What one finished run leaves for the checks. The code is the exit status, or 128 plus the signal
// number when a signal ended the program, so a segmentation fault (11) reads as 139. It stays -1
// until the child has been waited for.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Reads in binary chunks until fread returns 0. A file that cannot be opened gives the same empty
// string as an empty one, so a caller that has to tell them apart needs access() or the run's exit
// code as well. Two missing files would compare equal.
std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
  std::fclose(f);
  return out;
}

// Copies a file byte for byte and gives the copy the mode; false when either side fails.
bool CopyFile(const std::string& from, const std::string& to, mode_t mode) {
  const std::string bytes = ReadFile(from);
  // ReadFile gives an empty string for a missing source, so an empty source counts as a failure
  // too.
  if (bytes.empty()) return false;
  FILE* f = std::fopen(to.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write, and
  // so that an error while flushing the buffer is noticed. The mode is set with chmod because the
  // umask would cut down one given at creation.
  return std::fclose(f) == 0 && written && chmod(to.c_str(), mode) == 0;
}

// The value of a sanitizer options variable (ASAN_OPTIONS, LSAN_OPTIONS...) for a program
// run as another user: each suppressions file it names is copied into folder, which that
// user can read, and named there. The original may be where the user cannot go (a checkout
// under /root), and the sanitizer ends a program whose suppressions it cannot read.
std::string SanitizerOptionsIn(const char* variable, const std::string& folder) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return {};
  std::string options = value;
  const std::string key = "suppressions=";
  for (std::size_t at = 0; (at = options.find(key, at)) != std::string::npos;) {
    const std::size_t from = at + key.size();
    const std::size_t end = std::min(options.find_first_of(":, \t\n", from), options.size());
    const std::string copy = folder + "/" + variable + "-" + std::to_string(at) + ".supp";
    if (CopyFile(options.substr(from, end - from), copy, 0644))
      options.replace(from, end - from, copy);
    at = from;
  }
  return options;
}

// A folder of its own per test, with the store file and the temporary folder in it.
class RenderTest : public testing::Test {
 protected:
  // mkdtemp replaces the X's in place, which is why the pattern is a writable array, and creates
  // the folder with mode 0700. Paths built from Dir are therefore absolute and differ between
  // tests, so tests can run side by side.
  void SetUp() override {
    char pattern[] = "/tmp/orvane-render-test-XXXXXX";
    Dir = mkdtemp(pattern);
  }
  // Runs after a failed ASSERT as well. The folder has to be writable again by then, or rm cannot
  // empty it and the test fails here.
  void TearDown() override {
    std::string command = "rm -rf '" + Dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string File(const std::string& name) const { return Dir + "/" + name; }

  // inChild runs in the child just before the program starts (limits, signals, TMPDIR).
  Outcome Render(const std::vector<std::string>& args,
                 const std::function<void()>& inChild = {}) const {
    // The child sets its environment, sends its two output streams to files and becomes the
    // program; the parent waits and reads the files back. Every run in a test reuses the same two
    // capture files, so the texts are copied into the Outcome before the next run truncates them.
    Outcome run;
    const std::string outFile = File("stdout.txt"), errFile = File("stderr.txt");
    pid_t pid = fork();
    if (pid == 0) {
      // The store lives in the test's folder, so it survives from one Render call to the next
      // within a test, yet is never shared with another test or with the user's own settings.
      setenv("ORVANE_REGISTRY", File("registry.sqlite").c_str(), 1);
      setenv("TMPDIR", Dir.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      // Called after the settings above so that it can override them, as the tests with their own
      // TMPDIR or platform do. It runs after fork, so limits and signal settings it makes never
      // reach the test process.
      if (inChild) inChild();
      int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(err, 2);  // a file, not a terminal: no progress bar
      // The pointers refer to the strings in args, which live until execv copies them. execv wants
      // non-const pointers but does not change the text, and needs the null at the end.
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(ORVANE_RENDER_PATH));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ORVANE_RENDER_PATH, argv.data());
      // Reached only if execv fails. _exit skips the exit handlers and the stdio buffers copied
      // from the test process, which exit would run and flush a second time. 127 is what a shell
      // reports for a command it cannot run.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A crash is kept apart from an orderly refusal: an abort (signal 6) becomes 134 and can never
    // be taken for the exit code 2 that many tests expect.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    return run;
  }

  // Starts the program and returns at once; Finish waits for it.
  pid_t Start(const std::vector<std::string>& args) const {
    // The same set-up as Render without the wait, for tests that act on the running program. Only
    // one such child may run at a time, because the capture files are shared, and each pid has to
    // be handed to Finish so that the child is reaped.
    pid_t pid = fork();
    if (pid == 0) {
      setenv("ORVANE_REGISTRY", File("registry.sqlite").c_str(), 1);
      setenv("TMPDIR", Dir.c_str(), 1);
      int out = open(File("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv = {const_cast<char*>(ORVANE_RENDER_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ORVANE_RENDER_PATH, argv.data());
      _exit(127);
    }
    return pid;
  }
  // Blocks until the child ends, then decodes its status as Render does. It relies on the child
  // having sent its output to stdout.txt and stderr.txt in the test's folder, so it also serves
  // children that were not made by Start.
  Outcome Finish(pid_t pid) const {
    Outcome run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(File("stdout.txt"));
    run.err = ReadFile(File("stderr.txt"));
    return run;
  }

  // The names in the test's folder, without the captured output and without the folder
  // Qt makes for itself where XDG_RUNTIME_DIR is unset (TMPDIR/runtime-USER).
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    // The listing goes beside the folder, not into it, or it would list itself. It is removed as
    // soon as it has been read. ls sorts the names, so callers can compare them in a fixed order,
    // and -A includes hidden files but not "." and "..".
    const std::string command = "ls -A '" + Dir + "' > '" + Dir + "/../" + Leaf() + ".ls'";
    std::system(command.c_str());
    const std::string listing = ReadFile(Dir + "/../" + Leaf() + ".ls");
    std::remove((Dir + "/../" + Leaf() + ".ls").c_str());
    size_t start = 0;
    // ls ends every name with a newline, so nothing is left over after the last one: "a\nb\n"
    // yields "a" and "b", and an empty folder yields no names.
    for (size_t nl; (nl = listing.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::string name = listing.substr(start, nl - start);
      // rfind with position 0 can match only at the very start, so comparing its result with 0 is
      // a test for a prefix.
      if (name != "stdout.txt" && name != "stderr.txt" && name.rfind("runtime-", 0) != 0)
        names.push_back(name);
    }
    return names;
  }
  // The folder's last path component: "/tmp/orvane-render-test-Ab12Cd" gives
  // "orvane-render-test-Ab12Cd".
  std::string Leaf() const { return Dir.substr(Dir.rfind('/') + 1); }

  std::string Dir;
};

// Creates the file or replaces what it held. Several tests plant "old\n" this way and later check
// that a failed run left exactly that text.
void WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// Every name is followed by a space, the last one too. Expected strings therefore end in a space,
// and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) all += n + " ";
  return all;
}

// A file-size limit as a full disk gives it: writes past the limit fail with EFBIG
// instead of killing the program (SIGXFSZ ignored, as a shell may leave it).
std::function<void()> FileSizeLimit(rlim_t bytes) {
  // The returned function is meant for Render's inChild. Both an ignored signal and a resource
  // limit survive execv, so the program starts with them in force. The limit holds for each file
  // separately, not for the sum of all files, and bytes is captured by value because the call
  // comes later.
  return [bytes] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
}

// A quick plot: small, few planes, no store.
std::vector<std::string> Quick(std::vector<std::string> more) {
  // The base command line draws a ball of radius 7. The extra arguments go at the end, where a
  // repeated option overrides the earlier one: Quick({"--planes", "4"}) draws 4 planes, not 6. The
  // tests depend on that order to change the size, planes or equation.
  std::vector<std::string> args = {"--defaults", "--equation", "x^2+y^2+z^2-49", "--size", "96x72",
                                   "--planes",   "6",          "--axes"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// One command line that has to be refused. The message is searched for anywhere in standard error,
// so it may leave out text that varies or does not matter.
struct BadCase {
  std::vector<std::string> args;
  std::string message;  // a part of standard error
};

}  // namespace

// Both requests are answered on standard output with exit code 0. The version is compared whole,
// newline included, so this test has to change with the version number; the help is only sampled.
TEST_F(RenderTest, HelpAndVersion) {
  Outcome version = Render({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "orvane-render 3.0.0.1\n");
  Outcome help = Render({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: orvane-render"), std::string::npos);
  EXPECT_NE(help.out.find("--equation F"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST_F(RenderTest, BadInputExitsWithTwoAndSaysWhy) {
  const std::string png = File("out.png");
  const BadCase kCases[] = {
      {{"--bogus"}, "orvane-render: unknown option \"--bogus\"\nTry 'orvane-render --help'.\n"},
      {{"--png"}, "--png: needs a value"},
      {{"--defaults", "--size", "0x5", "--png", png},
       "--size: expected WxH with W and H from 1 to 8192, got \"0x5\""},
      {{"--defaults", "--size", "640", "--png", png}, "--size: expected WxH"},
      {{"--defaults", "--planes", "1", "--png", png},
       "--planes: expected a whole number from 2 to 1000, got \"1\""},
      {{"--defaults", "--xy-tilt", "abc", "--png", png},
       "--xy-tilt: expected a number, got \"abc\""},
      {{"--defaults", "--clip", "cube", "--png", png},
       "--clip: expected none, function, box or sphere"},
      {{"--defaults", "--line-color", "#12345", "--png", png}, "--line-color: expected a colour"},
      {{"--defaults", "--set", "Nonsense=1", "--png", png}, "--set: expected NAME=VALUE"},
      {{"--defaults", "--set", "nZPlanes=-3", "--png", png},
       "--set: nZPlanes: expected a whole number"},
      // Every number of an option is decimal, as --threads always was; colours keep 0x.
      {{"--defaults", "--planes", "0x10", "--png", png},
       "--planes: expected a whole number from 2 to 1000, got \"0x10\""},
      {{"--defaults", "--set", "nZPlanes=0x10", "--png", png},
       "--set: nZPlanes: expected a whole number from 0 to 4294967295, got \"0x10\""},
      {{"--defaults", "--plot-mode", "0x1", "--png", png},
       "--plot-mode: expected a whole number, got \"0x1\""},
      {{"--defaults", "--set", "LineColor=red", "--png", png},
       "--set: LineColor: expected a colour 0x00BBGGRR or a decimal number, got \"red\""},
      {{"--defaults", "--axes=1", "--png", png}, "--axes: takes no value"},
      {{"--defaults"},
       "nothing to write: give --png FILE, --svg FILE, --metafile FILE, --stl FILE, --obj FILE, "
       "--ply FILE, --3mf FILE, --sections-svg FILE or --sections-dxf FILE"},
      {{"--defaults", "--surface", "Torus", "--png", png},
       "--defaults and --surface exclude each other"},
      {{"--list-surfaces", "--png", png}, "takes no drawing options"},
      {{"--replay", File("none.tmp"), "--metafile", File("x.tmp")},
       "--replay writes --png or --svg, not --metafile"},
      {{"--replay", File("none.tmp"), "--png", png},
       "none.tmp cannot be opened: No such file or directory."},
      {{"--replay", "/dev/null", "--png", png}, "/dev/null is a device, not a plot file."},
      {{"--replay", Dir, "--png", png}, Dir + " is a folder, not a plot file."},
      {{"--defaults", "--scale", "2", "--png", png},
       "orvane-render: the plot scale must be from 0.01 to 1, not 2\n"},
      {{"--defaults", "--set", "nZPlanes=5000", "--png", png},
       "the number of planes must be from 2 to 1000, not 5000"},
      {{"--defaults", "--equation", "(x", "--png", png}, "orvane-render: [F @ Col:"},
      {{"--defaults", "--equation", "x+C3", "--c3", "(2", "--png", png},
       "orvane-render: [C3 @ Col:"},
      {{"--defaults", "--region", "sphere", "--sphere-radius", "0", "--png", png},
       "orvane-render: The plot region is empty\n"},
      {Quick({"--png", "/nonexistent/folder/out.png"}),
       "cannot write /nonexistent/folder/out.png: folder /nonexistent/folder"},
      {Quick({"--svg", Dir}), "cannot write " + Dir + ": is a directory"},
      {{"--surface", "NoSuchSurface", "--png", png},
       "no surface named \"NoSuchSurface\" in the library"},
      {Quick({"--threads", "two", "--png", png}),
       "--threads: expected a number from 0 to 256, got \"two\""},
      {Quick({"--threads", "257", "--png", png}), "--threads: expected a number from 0 to 256"},
      {Quick({"--math", "quick", "--png", png}), "--math: expected exact or fast, got \"quick\""},
      {Quick({"--engine", "slow", "--png", png}),
       "--engine: expected fast or reference, got \"slow\""},
  };
  for (const BadCase& c : kCases) {
    Outcome run = Render(c.args);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(run.code, 2) << joined << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << joined << "\nstderr: " << run.err;
    EXPECT_NE(access(png.c_str(), F_OK), 0) << "nothing written for " << joined;
  }
}

// The same command line runs twice with different file names, so anything in the output that
// depends on time, file name or thread order would show as a difference between the rounds.
TEST_F(RenderTest, WritesEveryOutputAndTheSameBytesEachTime) {
  std::vector<std::string> outputs[2];
  for (int round = 0; round < 2; ++round) {
    const std::string tag = std::to_string(round);
    Outcome run = Render(Quick({"--color", "--png", File(tag + ".png"), "--svg", File(tag + ".svg"),
                                "--metafile", File(tag + ".tmp")}));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "") << "silent when standard error is no terminal";
    EXPECT_EQ(run.out, "");
    for (const char* ext : {".png", ".svg", ".tmp"})
      outputs[round].push_back(ReadFile(File(tag + ext)));
  }
  // The eight bytes that open every PNG file. They include both line-ending styles, so a text-mode
  // conversion would also be noticed.
  EXPECT_EQ(outputs[0][0].substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_NE(outputs[0][1].find("<svg"), std::string::npos);
  EXPECT_NE(outputs[0][1].find("<path d=\"M"), std::string::npos) << "a contour piece, one path";
  // rfind from position 0 requires the metafile to begin with this text. The two numbers after S=
  // are the background and line colours in decimal, here white and black.
  EXPECT_EQ(outputs[0][2].rfind("Vantrel Capture Color\nV=2\nS=16777215,0\n", 0), 0u)
      << "a picture of smooth lines";
  EXPECT_NE(outputs[0][2].find("\nT="), std::string::npos) << "axes were asked for";
  // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(outputs[0][i] == outputs[1][i]) << "output " << i << " differs between runs";

  // The recorded picture replays to the same PNG.
  Outcome replay =
      Render({"--replay", File("0.tmp"), "--size", "96x72", "--png", File("replayed.png")});
  ASSERT_EQ(replay.code, 0) << replay.err;
  EXPECT_TRUE(ReadFile(File("replayed.png")) == outputs[0][0]);

  // The temporary metafile is gone, and with it the private folder.
  Outcome list = Render({"--replay", File("0.tmp"), "--svg", File("r.svg")});
  EXPECT_EQ(list.code, 0);
  // grep -c prints 0 when nothing matches but then exits with 1, so the printed count is checked
  // and the command's status is not. count.txt is itself in the listing, but its name lacks the
  // prefix.
  std::string command = "ls '" + Dir + "' | grep -c '^orvane-' > '" + File("count.txt") + "'";
  std::system(command.c_str());
  EXPECT_EQ(ReadFile(File("count.txt")), "0\n");
}

TEST_F(RenderTest, StylesShadeTheSolidAndDrawTheSectionsOverIt) {
  std::string png[3], svg[3], meta[3];
  const char* const styles[3] = {"sections", "shaded", "both"};
  for (int i = 0; i < 3; ++i) {
    const std::string tag = styles[i];
    Outcome run = Render(Quick({"--style", tag, "--png", File(tag + ".png"), "--svg",
                                File(tag + ".svg"), "--metafile", File(tag + ".tmp")}));
    ASSERT_EQ(run.code, 0) << tag << ": " << run.err;
    png[i] = ReadFile(File(tag + ".png"));
    svg[i] = ReadFile(File(tag + ".svg"));
    meta[i] = ReadFile(File(tag + ".tmp"));
  }
  EXPECT_TRUE(meta[1] == meta[0] && meta[2] == meta[0]) << "the metafile keeps the sections";
  EXPECT_FALSE(png[1] == png[0]);
  EXPECT_FALSE(png[2] == png[1]) << "the lines are drawn over the shading";
  EXPECT_EQ(svg[0].find("<image"), std::string::npos);
  EXPECT_NE(svg[1].find("<image x=\"0\" y=\"0\" width=\"96\" height=\"72\" "
                        "href=\"data:image/png;base64,"),
            std::string::npos);
  EXPECT_EQ(svg[1].find("<path d=\"M"), std::string::npos) << "shaded alone: no lines";
  const size_t image = svg[2].find("<image"), path = svg[2].find("<path d=\"M");
  ASSERT_NE(image, std::string::npos);
  ASSERT_NE(path, std::string::npos);
  EXPECT_LT(image, path) << "the shading lies under the lines";
  // The axes are drawn over the shading alone too, in the PNG and in the SVG's picture.
  for (const char* out : {"--png", "--svg"}) {
    const std::string name = File(std::string("plain") + (out[2] == 'p' ? ".png" : ".svg"));
    Outcome plain = Render(Quick({"--style", "shaded", "--no-axes", out, name}));
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_FALSE(ReadFile(name) == (out[2] == 'p' ? png[1] : svg[1])) << out;
  }

  // A surface's own style is used unless --style says otherwise.
  const std::string reg = File("styled.reg");
  WriteText(reg,
            "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\Lit]\n"
            "\"PlotEquation\"=\"x^2+y^2+z^2-49\"\n\"ShowAxis\"=dword:00000001\n"
            "\"nZPlanes\"=dword:00000006\n\"PictureStyle\"=dword:00000001\n");
  ASSERT_EQ(Render({"--import-reg", reg}).code, 0);
  const std::vector<std::string> lit = {"--surface", "Lit", "--size", "96x72"};
  std::vector<std::string> own = lit, sections = lit;
  own.insert(own.end(), {"--png", File("own.png")});
  sections.insert(sections.end(), {"--style", "sections", "--png", File("sections.png")});
  ASSERT_EQ(Render(own).code, 0);
  ASSERT_EQ(Render(sections).code, 0);
  std::vector<std::string> shaded = lit;
  shaded.insert(shaded.end(), {"--style", "shaded", "--png", File("shaded.png")});
  ASSERT_EQ(Render(shaded).code, 0);
  EXPECT_TRUE(ReadFile(File("own.png")) == ReadFile(File("shaded.png")));
  EXPECT_FALSE(ReadFile(File("own.png")) == ReadFile(File("sections.png")));

  Outcome bad = Render(Quick({"--style", "glossy", "--png", File("bad.png")}));
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("--style: expected sections, shaded or both, got \"glossy\""),
            std::string::npos)
      << bad.err;
  Outcome random = Render({"--defaults", "--equation", "x-rand()", "--style", "shaded", "--size",
                           "40x30", "--png", File("random.png")});
  EXPECT_EQ(random.code, 2);
  EXPECT_NE(random.err.find("The shaded picture needs an equation"), std::string::npos)
      << random.err;
}

TEST_F(RenderTest, TheStoreIsSeededAndItsSurfacesDrawn) {
  // This run, without --defaults, finds no store in the new test folder and fills one. The runs
  // below then read that same store, so this one has to come first.
  Outcome list = Render({"--list-surfaces"});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("Torus"), std::string::npos)
      << "seeded from orvane.reg beside the program";
  // The lower-case name finds Torus, and TORUS further down does as well: surface names are looked
  // up without regard to case.
  Outcome show = Render({"--show-surface", "torus"});
  EXPECT_EQ(show.code, 0) << show.err;
  EXPECT_NE(show.out.find("PlotEquation"), std::string::npos);

  // The current surface, with a field changed on the command line: the store keeps its value.
  Outcome draw = Render({"--size", "80x60", "--planes", "5", "--png", File("torus.png")});
  ASSERT_EQ(draw.code, 0) << draw.err;
  EXPECT_EQ(ReadFile(File("torus.png")).substr(1, 3), "PNG");
  // The drawing run used 5 planes. Comparing the complete listing from before and after shows that
  // neither this nor any other listed value was saved.
  Outcome again = Render({"--show-surface", "Torus"});
  EXPECT_EQ(again.out, show.out) << "drawing never changes the store";
  Outcome named = Render(
      {"--surface", "TORUS", "--size", "80x60", "--planes", "5", "--png", File("named.png")});
  ASSERT_EQ(named.code, 0) << named.err;
  // The first picture named no surface and the second named Torus. Equal bytes mean that Torus is
  // the current surface of a newly seeded store.
  EXPECT_TRUE(ReadFile(File("named.png")) == ReadFile(File("torus.png")));
}

TEST_F(RenderTest, OptionsReachThePlotter) {
  struct Case {
    std::vector<std::string> args;
    std::string start;  // the metafile's first lines
  };
  // The S= line shows how colours arrive. #FF0000 is red first and becomes 0x0000FF, which is 255,
  // while 0x00FF00 is taken as it stands and becomes 65280. In the same way 0x123456 gives
  // 1193046. With pixel lines the V=2 line is absent.
  const Case kCases[] = {
      {{}, "Vantrel Capture Mono\nV=2\nS=16777215,0\n"},
      {{"--color"}, "Vantrel Capture Color\nV=2\nS=16777215,0\n"},
      {{"--set", "showcolor=1"}, "Vantrel Capture Color\nV=2\nS=16777215,0\n"},
      {{"--background-color", "#FF0000", "--line-color", "0x00FF00"},
       "Vantrel Capture Mono\nV=2\nS=255,65280\n"},
      {{"--set", "BackgroundColor=0x123456"}, "Vantrel Capture Mono\nV=2\nS=1193046,0\n"},
      {{"--lines", "pixel"}, "Vantrel Capture Mono\nS=16777215,0\n"},
      {{"--lines=pixel", "--crossings=sign"}, "Vantrel Capture Mono\nS=16777215,0\n"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = Quick(c.args);
    args.insert(args.end(), {"--metafile", File("m.tmp")});
    Outcome run = Render(args);
    ASSERT_EQ(run.code, 0) << run.err;
    // Only as many characters as the expected start has are compared; the drawing records that
    // follow are left to other tests.
    EXPECT_EQ(ReadFile(File("m.tmp")).substr(0, c.start.size()), c.start);
  }
  // Fields that change the geometry change the picture; the same field set twice, the last wins.
  Outcome a = Render(Quick({"--metafile", File("a.tmp")}));
  Outcome b = Render(Quick({"--xy-tilt", "10", "--metafile", File("b.tmp")}));
  // The tilt is first set to 50 by its field name and then to 10 by its own option. Equality with
  // the run that only says 10 shows that both spellings write the same field in command-line
  // order.
  Outcome c = Render(Quick({"--set", "XYTilt=50", "--xy-tilt", "10", "--metafile", File("c.tmp")}));
  // No code can be negative once a run has finished, so the sum is 0 only if all three runs
  // succeeded.
  ASSERT_EQ(a.code + b.code + c.code, 0);
  EXPECT_NE(ReadFile(File("a.tmp")), ReadFile(File("b.tmp")));
  EXPECT_EQ(ReadFile(File("b.tmp")), ReadFile(File("c.tmp")));
}

TEST_F(RenderTest, EveryEngineInExactModeWritesTheReferenceMetafile) {
  // The reference engine has to stay first, since the loop takes the output of the first entry as
  // the text that the others are compared with. The others vary the number of threads, and the
  // last one uses the --name=value form.
  const std::vector<std::string> kEngines[] = {
      {"--engine", "reference"},
      {"--math", "exact", "--threads", "1"},
      {"--math", "exact", "--threads", "3"},
      {"--math=exact", "--threads=0", "--engine=fast"},
  };
  // The reference picture, and the refined, smooth one of the defaults.
  const struct {
    // The options that select the kind of picture, and the record that proves the surface was
    // drawn: "D=" for pixel lines, "d=" for smooth ones.
    std::vector<std::string> lines;
    const char* drawn;
  } kPictures[] = {{{"--crossings", "sign", "--lines", "pixel"}, "\nD="}, {{}, "\nd="}};
  for (const auto& picture : kPictures) {
    std::string reference;
    for (const auto& engine : kEngines) {
      std::vector<std::string> args = Quick(engine);
      args.insert(args.end(), picture.lines.begin(), picture.lines.end());
      args.insert(args.end(), {"--color", "--metafile", File("e.tmp")});
      Outcome run = Render(args);
      ASSERT_EQ(run.code, 0) << run.err;
      const std::string meta = ReadFile(File("e.tmp"));
      // Filled on the first pass only, so that pass compares the metafile with itself and the
      // later ones compare with the reference engine. It starts empty for each picture because the
      // two kinds of metafile differ.
      if (reference.empty()) reference = meta;
      EXPECT_TRUE(meta == reference) << engine[0] << " " << engine[1] << " " << picture.drawn;
    }
    // Four equal metafiles would prove little if they held only the axes.
    EXPECT_NE(reference.find(picture.drawn), std::string::npos) << "the surface was drawn";
  }
}

TEST_F(RenderTest, SetUpAsTheDrawPlotCommandDoes) {
  // Pairs of command lines that must draw the same picture.
  struct Pair {
    std::vector<std::string> a, b;
    const char* why;
  };
  // In each pair the first command line gives an unusual value and the second the ordinary setting
  // it has to amount to. In the third pair only the x limits are in the wrong order, 5 above -5,
  // yet y and z fall back to -1 to 1 as well.
  const Pair kPairs[] = {
      {{"--equation", "x^2+y^2+z^2-16", "--region", "sphere", "--sphere-radius", "-6", "--color",
        "--clip", "function"},
       {"--equation", "x^2+y^2+z^2-16", "--region", "sphere", "--sphere-radius", "6", "--color",
        "--clip", "function"},
       "a negative radius plots as its absolute value: region, stripes and clip function"},
      {{"--set", "ClipMode=7", "--invert-clip"},
       {"--clip", "none"},
       "a clip mode beyond 3 leaves clipping off"},
      {{"--x-min", "5", "--x-max", "-5"},
       {"--range", "-1,1"},
       "a refused box leaves -1 to 1 on every axis"},
      {{"--set", "UseSpherical=2"},
       {"--region", "sphere"},
       "any nonzero UseSpherical is the sphere"},
  };
  for (const Pair& p : kPairs) {
    std::vector<std::string> a = Quick(p.a), b = Quick(p.b);
    a.insert(a.end(), {"--metafile", File("a.tmp")});
    b.insert(b.end(), {"--metafile", File("b.tmp")});
    Outcome ra = Render(a), rb = Render(b);
    // Both runs have to succeed before the files are compared, because ReadFile would give two
    // equal empty strings for two missing files.
    ASSERT_EQ(ra.code, 0) << ra.err;
    ASSERT_EQ(rb.code, 0) << rb.err;
    EXPECT_TRUE(ReadFile(File("a.tmp")) == ReadFile(File("b.tmp"))) << p.why;
  }
  // A box in the wrong order is not an error: the plot is still drawn with exit code 0, and the
  // user learns of it only through the warning.
  Outcome refused = Render(Quick({"--x-min", "5", "--x-max", "-5", "--png", File("r.png")}));
  EXPECT_EQ(refused.code, 0);
  EXPECT_NE(refused.err.find("warning: a minimum of the box is above its maximum"),
            std::string::npos);
}

TEST_F(RenderTest, ProgressBarOnATerminal) {
  int master = -1;
  // Render sends standard error to a file, which turns the progress bar off, so this test starts
  // the program itself. forkpty makes the new terminal the child's input, output and error stream,
  // and the parent reads what is shown through master.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("ORVANE_REGISTRY", File("registry.sqlite").c_str(), 1);
    setenv("TMPDIR", Dir.c_str(), 1);
    int out = open(File("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);  // only standard error stays on the terminal
    // The later --planes 4 overrides the 6 from Quick, hence the "of 4" counts expected below.
    std::vector<std::string> args = Quick({"--planes", "4", "--png", File("p.png")});
    std::vector<char*> argv = {const_cast<char*>(ORVANE_RENDER_PATH)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(ORVANE_RENDER_PATH, argv.data());
    _exit(127);
  }
  // A machine without pseudo-terminals (no /dev/pts in a bare container) cannot show one.
  if (pid < 0) GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
  std::string shown;
  char buffer[4096];
  // The terminal has to be read until it closes before waitpid is called: its buffer is small, and
  // a child blocked on a full one would never exit. When the child's side closes, Linux makes read
  // fail with EIO rather than return 0, and the condition ends the loop for both.
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  // One early step and the full bar are checked. The carriage return in front of the bar is what
  // makes it overwrite the previous one on the same line.
  EXPECT_NE(shown.find("] 1/4 planes"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r[########################################] 4/4 planes"),
            std::string::npos)
      << shown;
}

TEST_F(RenderTest, ABrokenStoreIsReportedAndLeftAlone) {
  // Plain text at the store's path cannot be opened as a database. The run has to stop with a hint
  // instead of putting a new store in its place, since the file might be the user's only copy.
  const std::string junk = "this is not a settings store\n";
  FILE* f = std::fopen(File("registry.sqlite").c_str(), "w");
  std::fputs(junk.c_str(), f);
  std::fclose(f);
  Outcome run = Render({"--size", "40x30", "--png", File("x.png")});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("use --defaults to draw without the settings store"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(File("registry.sqlite")), junk);
  // The broken file is still there, so success shows that --defaults does without the store
  // altogether.
  Outcome defaults =
      Render({"--defaults", "--size", "40x30", "--planes", "3", "--png", File("x.png")});
  EXPECT_EQ(defaults.code, 0) << defaults.err;
}

TEST_F(RenderTest, TurntableFramesAreTheRendersOfTheirAngles) {
  // Three frames of a quarter turn: Z Rotate 70, 100 and 130 (the default record's 70).
  Outcome run =
      Render(Quick({"--turn", "90", "--frames", "3", "--png-pattern", File("turn %%-%03d.png")}));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string previous;
  for (int k = 0; k < 3; ++k) {
    // Frame numbers start at 0. The literal "-00" matches three-digit padding only while k has one
    // digit.
    const std::string frame = ReadFile(File("turn %-00" + std::to_string(k) + ".png"));
    ASSERT_EQ(frame.substr(1, 3), "PNG") << "frame " << k;
    Outcome single =
        Render(Quick({"--z-rotate", std::to_string(70 + 30 * k), "--png", File("single.png")}));
    ASSERT_EQ(single.code, 0) << single.err;
    EXPECT_TRUE(frame == ReadFile(File("single.png"))) << "frame " << k;
    // If the rotation were ignored everywhere, frames and single renders would still agree; this
    // check makes sure that consecutive frames differ.
    EXPECT_NE(frame, previous) << "frame " << k << " turned";
    previous = frame;
  }
  EXPECT_NE(access(File("turn %-003.png").c_str(), F_OK), 0) << "three frames only";

  // The default turn is a whole one; the number's form follows the conversion.
  Outcome whole = Render(Quick({"--frames", "2", "--png-pattern", File("w%i.png")}));
  ASSERT_EQ(whole.code, 0) << whole.err;
  Outcome half = Render(Quick({"--z-rotate", "250", "--png", File("half.png")}));
  ASSERT_EQ(half.code, 0) << half.err;
  EXPECT_TRUE(ReadFile(File("w1.png")) == ReadFile(File("half.png")));
  Outcome padded = Render(Quick({"--frames", "1", "--png-pattern", File("p%3d.png")}));
  ASSERT_EQ(padded.code, 0) << padded.err;
  // %3d pads with spaces, so frame 0 becomes "p  0.png" with two spaces.
  EXPECT_EQ(access(File("p  0.png").c_str(), F_OK), 0);
}

// --animate: frame k has Ck = A + k (B - A) / (N - 1), each frame byte for byte the single
// render with that --ck; with --turn each frame turns as well.
TEST_F(RenderTest, AnimatedFramesAreTheRendersOfTheirConstants) {
  const std::vector<std::string> ball = {"--equation", "x^2+y^2+z^2-c3^2"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = Quick(more);
    args.insert(args.end(), ball.begin(), ball.end());
    return args;
  };
  Outcome run =
      Render(with({"--animate", "c3=2..8", "--frames", "4", "--png-pattern", File("a-%d.png")}));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const char* values[] = {"2", "4", "6", "8"};
  for (int k = 0; k < 4; ++k) {
    Outcome single = Render(with({"--c3", values[k], "--png", File("single.png")}));
    ASSERT_EQ(single.code, 0) << single.err;
    EXPECT_TRUE(ReadFile(File("a-" + std::to_string(k) + ".png")) == ReadFile(File("single.png")))
        << "frame " << k;
  }
  EXPECT_FALSE(ReadFile(File("a-0.png")) == ReadFile(File("a-3.png")));
  // Falling, fractional values, and a quarter turn at the same time.
  Outcome turned = Render(with({"--animate", "C3=7..6.5", "--turn", "90", "--frames", "3",
                                "--png-pattern", File("t-%d.png")}));
  ASSERT_EQ(turned.code, 0) << turned.err;
  Outcome middle = Render(with({"--c3", "6.75", "--z-rotate", "100", "--png", File("m.png")}));
  ASSERT_EQ(middle.code, 0) << middle.err;
  EXPECT_TRUE(ReadFile(File("t-1.png")) == ReadFile(File("m.png")));
  // One frame is A.
  Outcome one =
      Render(with({"--animate", "c3=5..9", "--frames", "1", "--png-pattern", File("o-%d.png")}));
  ASSERT_EQ(one.code, 0) << one.err;
  Outcome five = Render(with({"--c3", "5", "--png", File("five.png")}));
  EXPECT_TRUE(ReadFile(File("o-0.png")) == ReadFile(File("five.png")));

  const BadCase kBad[] = {
      {with({"--animate", "c9=1..2", "--frames", "2", "--png-pattern", File("x-%d.png")}),
       "--animate: expected Ck=A..B with k from 1 to 8"},
      {with({"--animate", "c1=1.2", "--frames", "2", "--png-pattern", File("x-%d.png")}),
       "--animate: expected Ck=A..B"},
      {with({"--animate", "c1=a..2", "--frames", "2", "--png-pattern", File("x-%d.png")}),
       "--animate: expected Ck=A..B"},
      {with({"--animate", "c1=1..2", "--png", File("x.png")}),
       "--turn, --animate, --frames and --verbose draw a series of frames and need --png-pattern"},
      {with({"--animate", "c1", "--frames", "2", "--png-pattern", File("x-%d.png")}),
       "--animate C1 takes its range from a surface of the library; with --defaults give C1=A..B"},
      {{"--surface", "Torus", "--animate", "c5", "--size", "40x30", "--frames", "2",
        "--png-pattern", File("x-%d.png")},
       "the surface Torus keeps no range for C5; give --animate C5=A..B"},
  };
  for (const BadCase& c : kBad) {
    Outcome bad = Render(c.args);
    EXPECT_EQ(bad.code, 2) << c.message;
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    EXPECT_NE(access(File("x-0.png").c_str(), F_OK), 0);
  }
}

// The shipped library's ranges: --animate C1 alone sweeps the range kept with Torus.
TEST_F(RenderTest, AnimationTakesTheRangeKeptWithTheSurface) {
  Outcome show = Render({"--show-surface", "Torus"});
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_NE(show.out.find("\nC1Min = 3\nC1Max = 9\n"), std::string::npos) << show.out;
  // With two frames the second one is the upper end of the stored range, so it has to equal a
  // single render with C1 = 9.
  Outcome run = Render({"--surface", "Torus", "--size", "60x45", "--planes", "4", "--animate", "C1",
                        "--frames", "2", "--png-pattern", File("r-%d.png")});
  ASSERT_EQ(run.code, 0) << run.err;
  Outcome last = Render({"--surface", "Torus", "--size", "60x45", "--planes", "4", "--c1", "9",
                         "--png", File("nine.png")});
  EXPECT_TRUE(ReadFile(File("r-1.png")) == ReadFile(File("nine.png")));
}

// --restore-surface: the shipped values come back for that surface alone.
TEST_F(RenderTest, RestoreSurfacePutsOneBuiltInSurfaceBack) {
  // Listings taken from the untouched store serve as the reference for what "as shipped" means and
  // for the surface that has to stay as it is.
  Outcome shipped = Render({"--show-surface", "Gyroid"});
  ASSERT_EQ(shipped.code, 0) << shipped.err;
  Outcome torus = Render({"--show-surface", "Torus"});
  const std::string reg = File("edit.reg");
  // The imported file changes a built-in surface and adds one of the user's own. The test can then
  // see that the restore undoes the first and keeps the second.
  WriteText(reg,
            "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\Gyroid]\n"
            "\"PlotEquation\"=\"x\"\n\"Extra\"=\"1\"\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel\\Surfaces\\Mine]\n"
            "\"PlotEquation\"=\"y\"\n");
  ASSERT_EQ(Render({"--import-reg", reg}).code, 0);
  // Confirms that the import really changed Gyroid; otherwise the comparison after the restore
  // would prove nothing.
  EXPECT_NE(Render({"--show-surface", "Gyroid"}).out, shipped.out);
  Outcome restored = Render({"--restore-surface", "gyroid"});
  ASSERT_EQ(restored.code, 0) << restored.err;
  // The message repeats the name as it was typed, in lower case, although the surface is stored as
  // Gyroid.
  EXPECT_EQ(restored.out, "Restored gyroid as shipped\n");
  EXPECT_EQ(Render({"--show-surface", "Gyroid"}).out, shipped.out);
  EXPECT_EQ(Render({"--show-surface", "Torus"}).out, torus.out);
  EXPECT_EQ(Render({"--show-surface", "Mine"}).code, 0);
  // A surface the user made has no shipped values to go back to, so the request is refused.
  Outcome own = Render({"--restore-surface", "Mine"});
  EXPECT_EQ(own.code, 2);
  EXPECT_NE(own.err.find("Mine is not a built-in surface"), std::string::npos) << own.err;
  // Restoring is a task of its own and cannot be combined with drawing options.
  EXPECT_EQ(Render({"--restore-surface", "Gyroid", "--png", File("x.png")}).code, 2);
}

// Warnings: on standard error, the picture drawn as compiled and the exit status 0.
TEST_F(RenderTest, WarnsOfLikelyMistakesAndDrawsAsCompiled) {
  Outcome run = Render(Quick({"--equation", "x^2+y^2+z^2-49-", "--png", File("w.png")}));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err,
            "orvane-render: warning: [F @ Col:15] '-' has nothing after it and is dropped: read "
            "as 'x^2+y^2+z^2-49'\n");
  Outcome clean = Render(Quick({"--png", File("c.png")}));
  EXPECT_TRUE(ReadFile(File("w.png")) == ReadFile(File("c.png")));
  // Once for a series of frames.
  Outcome frames =
      Render(Quick({"--equation", "2x", "--frames", "3", "--png-pattern", File("f%d.png")}));
  ASSERT_EQ(frames.code, 0) << frames.err;
  EXPECT_EQ(frames.err.find("warning"), frames.err.rfind("warning")) << frames.err;
  // Not a number anywhere in the box (or the sphere): a blank picture, but not without a
  // word. A surface that is a number somewhere says nothing.
  for (const char* region : {"box", "sphere"}) {
    Outcome blank =
        Render(Quick({"--region", region, "--equation", "(-1-x^2)^0.5", "--png", File("n.png")}));
    EXPECT_EQ(blank.code, 0) << blank.err;
    EXPECT_EQ(blank.err,
              "orvane-render: warning: F is not a number at any of 729 points across the plot "
              "region: the picture will be blank\n");
  }
  Outcome somewhere = Render(Quick({"--equation", "(x-9)^0.5", "--png", File("s.png")}));
  EXPECT_EQ(somewhere.err, "") << "a number where x >= 9";
}

TEST_F(RenderTest, TurntableOptionsAreChecked) {
  const std::string pattern = File("f-%03d.png");
  const BadCase kCases[] = {
      {Quick({"--frames", "3", "--png-pattern", File("out.png")}),
       "--png-pattern: expected exactly one %d-style number (e.g. out-%03d.png), got none in"},
      {Quick({"--frames", "3", "--png-pattern", File("a%d-%03d.png")}),
       "--png-pattern: expected exactly one %d-style number (e.g. out-%03d.png), got 2 in"},
      {Quick({"--frames", "3", "--png-pattern", File("a%s.png")}),
       "--png-pattern: \"%s\" is not a %d-style number (use %d, %03d or %% for a percent sign)"},
      {Quick({"--frames", "3", "--png-pattern", File("a%5.2f.png")}), "\"%5.\" is not a %d-style"},
      {Quick({"--frames", "3", "--png-pattern", File("a%123d.png")}),
       "\"%123d\" is not a %d-style"},
      {Quick({"--frames", "3", "--png-pattern", File("a%")}), "\"%\" is not a %d-style"},
      {Quick({"--frames", "0", "--png-pattern", pattern}),
       "--frames: expected a whole number from 1 to 3600, got \"0\""},
      {Quick({"--frames", "3601", "--png-pattern", pattern}), "--frames: expected a whole number"},
      {Quick({"--frames", "0x10", "--png-pattern", pattern}),
       "--frames: expected a whole number from 1 to 3600, got \"0x10\""},
      {Quick({"--turn", "a lot", "--frames", "3", "--png-pattern", pattern}),
       "--turn: expected a number of degrees, got \"a lot\""},
      {Quick({"--png-pattern", pattern}), "--png-pattern needs --frames N"},
      {Quick({"--turn", "90", "--png", File("out.png")}),
       "--turn, --animate, --frames and --verbose draw a series of frames and need --png-pattern "
       "PATTERN or --video FILE"},
      {Quick({"--frames", "2", "--png-pattern", pattern, "--png", File("out.png")}),
       "--png-pattern writes the frames; give --png, --svg, --metafile, a mesh or sheets "
       "without it"},
      {{"--list-surfaces", "--frames", "2"}, "takes no drawing options"},
      {Quick({"--frames", "2", "--png-pattern", "/nonexistent/folder/f-%d.png"}),
       "cannot write frame 0, /nonexistent/folder/f-0.png: folder /nonexistent/folder"},
  };
  for (const BadCase& c : kCases) {
    Outcome run = Render(c.args);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(run.code, 2) << joined << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << joined << "\nstderr: " << run.err;
    EXPECT_NE(access(File("f-000.png").c_str(), F_OK), 0) << "nothing written for " << joined;
  }
}

// A turntable is all frames or none: a frame whose angle cannot be turned, or whose
// name cannot be written, fails the run before the first is drawn, and files of the
// frames' names stay as they were.
TEST_F(RenderTest, TurntableIsAllFramesOrNone) {
  // Names may have 255 bytes on common Linux file systems. Frames 0 to 9 get 250 + 5 = 255 and
  // would fit; only frame 10, with 250 + 6 = 256, does not. The run can fail up front only if all
  // names are tried first.
  const std::string longName(250, 'x');  // frame 10 gets a name of 256 characters
  // In the first case the step is 3e300 / 3 = 1e300. Frame 0 at 9e299 is accepted, and frame 1 at
  // 1.9e300 is the first beyond the limit.
  const BadCase kCases[] = {
      {Quick({"--z-rotate", "9e299", "--turn", "3e300", "--frames", "3", "--png-pattern",
              File("f-%03d.png")}),
       "frame 1 (" + File("f-001.png") + "): the Z rotation of 1.9e+300 degrees is too large"},
      {Quick({"--frames", "11", "--png-pattern", File(longName + "%d.png")}),
       "cannot write frame 10, " + File(longName + "10.png") +
           ": File name too long; no frame "
           "was written"},
  };
  for (const BadCase& c : kCases) {
    WriteText(File("f-000.png"), "old\n");
    Outcome run = Render(c.args);
    EXPECT_EQ(run.code, 2) << Joined(c.args) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Joined(c.args) << run.err;
    EXPECT_EQ(ReadFile(File("f-000.png")), "old\n");
    // The planted file is the only thing in the folder: neither frames nor temporary files remain.
    EXPECT_EQ(Entries(), std::vector<std::string>({"f-000.png"})) << Joined(c.args);
  }
}

// An output that is the settings store (or its -wal), the plot file being replayed or
// another output of the same run is refused before anything is written, by device and
// inode (a link is caught too): --png "$ORVANE_REGISTRY" would replace the library by a
// PNG, and --replay f --png f its own input.
TEST_F(RenderTest, AnOutputThatIsTheStoreTheInputOrAnotherOutputIsRefused) {
  const std::string store = File("registry.sqlite"), plot = File("in.tmp");
  ASSERT_EQ(Render({"--list-surfaces"}).code, 0);  // makes the store with its library
  ASSERT_EQ(Render(Quick({"--metafile", plot})).code, 0);
  ASSERT_EQ(symlink(store.c_str(), File("link").c_str()), 0);
  WriteText(File("a.png"), "old\n");
  const std::string storeBytes = ReadFile(store), plotBytes = ReadFile(plot);
  const BadCase kCases[] = {
      {Quick({"--png", store}), "--png " + store + ": it is the settings file " + store},
      {{"--surface", "Torus", "--size", "60x45", "--planes", "3", "--svg", File("link")},
       "--svg " + File("link") + ": it is the settings file " + store},
      {Quick({"--png", File("a.png"), "--stl", store + "-wal"}),
       "it is a file of the settings store " + store + "-wal"},
      {{"--replay", plot, "--png", plot}, "--png " + plot + ": it is the plot file being replayed"},
      {Quick({"--png", File("a.png"), "--svg", File("./a.png")}),
       "--svg " + File("./a.png") + ": it is the same file as --png " + File("a.png") +
           ", another output of this run"},
  };
  for (const BadCase& c : kCases) {
    Outcome run = Render(c.args);
    EXPECT_EQ(run.code, 2) << Joined(c.args) << run.err;
    EXPECT_NE(run.err.find(c.message + "; nothing was written"), std::string::npos)
        << Joined(c.args) << run.err;
    EXPECT_TRUE(ReadFile(store) == storeBytes) << Joined(c.args);
    EXPECT_TRUE(ReadFile(plot) == plotBytes) << Joined(c.args);
    EXPECT_EQ(ReadFile(File("a.png")), "old\n") << Joined(c.args);
  }
  Outcome exported = Render({"--export-reg", File("link")});
  EXPECT_EQ(exported.code, 2) << exported.err;
  EXPECT_NE(exported.err.find("it is the settings file " + store + "; nothing was written"),
            std::string::npos)
      << exported.err;
  EXPECT_TRUE(ReadFile(store) == storeBytes);
  // A device may take several outputs: writing it replaces nothing.
  Outcome devices = Render(Quick({"--png", "/dev/null", "--svg", "/dev/null"}));
  EXPECT_EQ(devices.code, 0) << devices.err;
}

// A frame that cannot be put in place (here immutable, as root) leaves every frame of
// the run as it was: the frames before it are not replaced, nor deleted. Frames used to
// be renamed one by one and the earlier ones removed on failure, old files and all.
TEST_F(RenderTest, AFailedTurntableKeepsTheOldFrames) {
  if (geteuid() != 0) GTEST_SKIP() << "needs chattr +i, as root";
  for (int k = 0; k < 3; ++k) WriteText(File("t-" + std::to_string(k) + ".png"), "old\n");
  if (std::system(("chattr +i '" + File("t-2.png") + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "this file system keeps no immutable flag";
  for (const char* animate : {"", "C1=0..1"}) {
    std::vector<std::string> args = Quick({"--frames", "3", "--png-pattern", File("t-%d.png")});
    if (*animate != '\0') args.insert(args.end(), {"--animate", animate});
    Outcome run = Render(args);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("cannot write " + File("t-2.png") + ": the old file cannot be kept"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("no frame was written"), std::string::npos) << run.err;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(ReadFile(File("t-" + std::to_string(k) + ".png")), "old\n") << k << animate;
  }
  std::system(("chattr -i '" + File("t-2.png") + "'").c_str());
  EXPECT_EQ(Joined(Entries()), "t-0.png t-1.png t-2.png ") << "nothing left beside them";
}

TEST_F(RenderTest, AnOutputCutShortFailsTheRunAndTheOldFilesSurvive) {
  // The limit stops the metafile long before the plot ends.
  const std::string png = File("out.png"), svg = File("out.svg"), meta = File("out.tmp");
  // Each output already exists, so the test can tell a file left alone from one that was emptied
  // or replaced.
  for (const std::string& f : {png, svg, meta}) WriteText(f, "old\n");
  Outcome run = Render(Quick({"--size", "200x150", "--planes", "40", "--crossings", "sign",
                              "--lines", "pixel", "--metafile", meta, "--svg", svg, "--png", png}),
                       FileSizeLimit(16 << 10));
  EXPECT_EQ(run.code, 2) << run.err;
  // The metafile is recorded straight into its output, which the limit cuts short.
  EXPECT_NE(run.err.find("cannot write " + meta + ": File too large"), std::string::npos)
      << run.err;
  // A failure in the first output also keeps the other two from being replaced.
  for (const std::string& f : {png, svg, meta}) EXPECT_EQ(ReadFile(f), "old\n") << f;
  EXPECT_EQ(Joined(Entries()), "out.png out.svg out.tmp ") << "nothing left behind";

  // The metafile fits, but the SVG does not: the SVG stays as it was; the outputs before
  // it were written whole.
  Outcome probe = Render(Quick(
      {"--size", "60x45", "--planes", "4", "--metafile", File("p.tmp"), "--svg", File("p.svg")}));
  ASSERT_EQ(probe.code, 0) << probe.err;
  const rlim_t between = (ReadFile(File("p.tmp")).size() + ReadFile(File("p.svg")).size()) / 2;
  // The limit is the mean of the two sizes, so a metafile below it puts the SVG above it. With 10
  // and 30 KiB, for example, the limit is 20 KiB. If the SVG were the smaller file, the case below
  // could not arise.
  ASSERT_LT(ReadFile(File("p.tmp")).size(), between);
  Outcome svgTooBig =
      Render(Quick({"--size", "60x45", "--planes", "4", "--metafile", meta, "--svg", svg}),
             FileSizeLimit(between));
  EXPECT_EQ(svgTooBig.code, 2) << svgTooBig.err;
  EXPECT_NE(svgTooBig.err.find("cannot write " + svg + ": File too large"), std::string::npos)
      << svgTooBig.err;
  EXPECT_EQ(ReadFile(svg), "old\n");
  // Outputs are put in place one after another, not as a set: the run fails with code 2, yet the
  // metafile from before the failure is the new one.
  EXPECT_TRUE(ReadFile(meta) == ReadFile(File("p.tmp"))) << "the metafile was written whole";
}

// A small ball as a mesh or sheets, no store.
std::vector<std::string> Ball(std::vector<std::string> more) {
  std::vector<std::string> args = {"--defaults", "--equation",   "x^2+y^2+z^2-1",
                                   "--range",    "-1.2,1.2",     "--planes",
                                   "5",          "--mesh-cells", "24"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST_F(RenderTest, MeshesAndSheetsAreWrittenAlongsideOrAlone) {
  Outcome run = Render(Ball({"--stl", File("b.stl"), "--obj", File("b.obj"), "--ply", File("b.ply"),
                             "--sections-svg", File("b.svg"), "--sheet-scale", "20"}));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Joined(Entries()), "b.obj b.ply b.stl b.svg ") << "no picture was asked for";
  const std::string stl = ReadFile(File("b.stl"));
  ASSERT_GE(stl.size(), 84u);
  std::uint32_t triangles = 0;
  std::memcpy(&triangles, stl.data() + 80, 4);
  EXPECT_GT(triangles, 1000u);
  EXPECT_EQ(stl.size(), 84u + 50u * triangles);
  EXPECT_EQ(stl.rfind("Orvane mesh F = x^2+y^2+z^2-1", 0), 0u);
  EXPECT_EQ(ReadFile(File("b.obj")).rfind("# Orvane mesh F = x^2+y^2+z^2-1\n", 0), 0u);
  EXPECT_EQ(ReadFile(File("b.ply")).rfind("ply\nformat binary_little_endian 1.0\n", 0), 0u);
  const std::string svg = ReadFile(File("b.svg"));
  // The first and last planes lie at the far corners of the turned box, off the ball, and
  // take no room.
  for (int plane = 1; plane <= 5; ++plane)
    EXPECT_EQ(svg.find("<g id=\"section-" + std::to_string(plane) + "\"") != std::string::npos,
              plane > 1 && plane < 5)
        << plane;
  EXPECT_NE(svg.find("mm\" viewBox="), std::string::npos);
  // With a picture, the picture is the same as without the mesh.
  Outcome both = Render(Ball({"--png", File("with.png"), "--stl", File("c.stl")}));
  Outcome alone = Render(Ball({"--png", File("alone.png")}));
  ASSERT_EQ(both.code, 0) << both.err;
  EXPECT_TRUE(ReadFile(File("with.png")) == ReadFile(File("alone.png")));
  EXPECT_TRUE(ReadFile(File("c.stl")) == stl);
}

TEST_F(RenderTest, MeshOptionsAndRefusalsAreChecked) {
  const std::string stl = File("old.stl");
  WriteText(stl, "old\n");
  const BadCase kCases[] = {
      {Ball({"--mesh-cells", "1", "--stl", stl}),
       "--mesh-cells: expected a whole number from 2 to 1024, got \"1\""},
      {Ball({"--mesh-cells", "1025", "--stl", stl}), "--mesh-cells: expected a whole number"},
      {Ball({"--mesh-solid", "inside", "--stl", stl}),
       "--mesh-solid: expected negative or positive, got \"inside\""},
      {Ball({"--mesh-thickness", "-1", "--stl", stl}), "--mesh-thickness: expected a thickness"},
      {Ball({"--sheet-scale", "0", "--sections-svg", stl}), "--sheet-scale: expected millimetres"},
      {Ball({"--stl", ""}), "--stl: needs a file name"},
      {Ball({"--range", "2,3", "--stl", stl}),
       "orvane-render: Nothing in the region is solid (check the region, "
       "--mesh-solid and --mesh-thickness); nothing was written\n"},
      {Ball({"--range", "2,3", "--sections-svg", stl}),
       "orvane-render: No cross section of the plot meets the solid; nothing was written\n"},
      {Ball({"--equation", "x+rand()", "--stl", stl}),
       "An equation that draws random numbers (rand) cannot be meshed"},
      {Ball({"--stl", "/nonexistent/folder/m.stl"}), "cannot write /nonexistent/folder/m.stl"},
      {Ball({"--stl", "/dev/full"}), "cannot write /dev/full: No space left on device"},
      {{"--replay", File("none.tmp"), "--png", File("r.png"), "--stl", stl},
       "--replay draws a recorded picture; a mesh or sheets need a surface"},
      {Ball({"--frames", "2", "--png-pattern", File("f%d.png"), "--obj", stl}),
       "--png-pattern writes the frames"},
  };
  for (const BadCase& c : kCases) {
    Outcome run = Render(c.args);
    EXPECT_EQ(run.code, 2) << Joined(c.args) << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Joined(c.args) << "\n" << run.err;
    EXPECT_EQ(ReadFile(stl), "old\n") << Joined(c.args);
  }
  // A mesh cut short by a full disk leaves the old file.
  Outcome full = Render(Ball({"--obj", stl}), FileSizeLimit(8 << 10));
  EXPECT_EQ(full.code, 2) << full.err;
  EXPECT_NE(full.err.find("File too large; the file was left as it was"), std::string::npos)
      << full.err;
  EXPECT_EQ(ReadFile(stl), "old\n");
}

TEST_F(RenderTest, APngAloneRecordsNoMetafile) {
  // A metafile of this plot is far beyond the limit; the picture itself is a few KiB.
  Outcome run = Render(Quick({"--size", "200x150", "--planes", "60", "--png", File("p.png")}),
                       FileSizeLimit(64 << 10));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadFile(File("p.png")).substr(1, 3), "PNG");
}

TEST_F(RenderTest, WritesThatFailAreReportedWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // /dev/full can be opened, but every write to it fails with "No space left on device". The error
  // appears only when data is written or flushed, so these cases check that such late failures are
  // noticed too.
  const Case kCases[] = {
      {Quick({"--png", "/dev/full"}), "cannot write /dev/full: No space left on device"},
      {Quick({"--svg", "/dev/full"}), "cannot write /dev/full: No space left on device"},
      {Quick({"--metafile", "/dev/full"}), "cannot write /dev/full: No space left on device"},
      {{"--replay", File("none.tmp"), "--png", File("r.png")},
       "none.tmp cannot be opened: No such file"},
  };
  for (const Case& c : kCases) {
    Outcome run = Render(c.args);
    EXPECT_EQ(run.code, 2) << Joined(c.args) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Joined(c.args) << run.err;
  }
  // A program that writes a new file and renames it over the target would, when run as root, turn
  // the device into an ordinary file. The device has to be a character device still.
  struct stat st {};
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a device is written to, never replaced";
}

TEST_F(RenderTest, AMetafileThatCannotBeMadeFailsTheSvg) {
  // A TMPDIR so deep that the private folder fits below PATH_MAX but its files do not.
  std::string deep = Dir;
  const std::string part(200, 'd');
  // Each round adds 201 characters, a slash and 200 letters, because a single name may not exceed
  // 255. Starting from the 30 characters of Dir, 20 rounds give 4050, and one more would pass
  // 4078.
  while (deep.size() + part.size() + 1 <= 4078) {
    deep += "/" + part;
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << std::strerror(errno);
  }
  // The last component fills the path to exactly 4078 characters: from 4050 that is a slash and 27
  // letters. The exact length matters, since a shorter path would let the files fit and a longer
  // one would stop the private folder as well.
  const std::string last(4078 - deep.size() - 1, 'e');
  deep += "/" + last;
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << std::strerror(errno);
  // The function runs after Render has set TMPDIR to the test's folder, so the deep path replaces
  // it. Outputs still go to the test's folder, where names are short.
  Outcome run =
      Render(Quick({"--svg", File("s.svg")}), [deep] { setenv("TMPDIR", deep.c_str(), 1); });
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_NE(run.err.find("could not be written (File name too long)"), std::string::npos)
      << run.err;
  EXPECT_NE(access(File("s.svg").c_str(), F_OK), 0) << "no empty drawing";
  // A PNG needs no metafile, and --metafile is recorded straight into its output: with
  // it the SVG is read back from there and no temporary metafile is made.
  Outcome png =
      Render(Quick({"--png", File("p.png")}), [deep] { setenv("TMPDIR", deep.c_str(), 1); });
  EXPECT_EQ(png.code, 0) << png.err;
  Outcome both = Render(Quick({"--metafile", File("m.tmp"), "--svg", File("s.svg")}),
                        [deep] { setenv("TMPDIR", deep.c_str(), 1); });
  EXPECT_EQ(both.code, 0) << both.err;
  EXPECT_EQ(ReadFile(File("m.tmp")).substr(0, 15), "Vantrel Capture");
  EXPECT_NE(ReadFile(File("s.svg")).find("<svg"), std::string::npos);
}

TEST_F(RenderTest, AnImageThatDoesNotFitInMemoryIsReported) {
  // 8192 x 8192 takes 256 MiB. Under the address sanitizer its allocator refuses big
  // blocks by option; elsewhere an address-space limit that a small plot fits in does it.
  auto limit = [] {
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=128", 1);
#ifndef __SANITIZE_ADDRESS__
    // Of the 300 MiB, the image alone would take 256, which leaves 44 for the program, its
    // libraries and its stacks. The address sanitizer reserves far more address space than that
    // for itself, so under it this limit would keep the program from starting.
    struct rlimit as = {rlim_t{300} << 20, rlim_t{300} << 20};
    setrlimit(RLIMIT_AS, &as);
#endif
  };
  // A trial run with a small picture. If even that fails, the limit is too tight for this machine,
  // and the large runs would say nothing about how a large image is handled.
  Outcome small = Render(Quick({"--png", File("small.png")}), limit);
  if (small.code != 0) GTEST_SKIP() << "the program does not start under the limit: " << small.err;
  for (const char* action : {"--png", "--svg"}) {
    Outcome run = Render(Quick({"--size", "8192x8192", action, File("big")}), limit);
    EXPECT_EQ(run.code, 2) << action << run.err;
    EXPECT_NE(run.err.find("not enough memory for an image of 8192x8192 pixels (256 MiB)"),
              std::string::npos)
        << action << run.err;
    EXPECT_NE(access(File("big").c_str(), F_OK), 0);
  }
}

// Under an address-space limit the refusal of an image that cannot fit is the same every
// time: exit 2 with the message, never a crash. Fontconfig is loaded only for a picture
// with labels, once the image is there and room is left for it: loaded at start-up on a
// thread of its own, its configuration parser would run out of memory (SIGSEGV) in about
// half the runs whenever the image took what it was allocating. With more room the
// failure comes later, on the workers or while the lines are drawn: a parked thread's
// bookkeeping, a stroker's rows and the drawing left at the end each once ended the
// process there (std::terminate or SIGSEGV).
TEST_F(RenderTest, RunsThatCannotFitInMemoryAlwaysExitWithTheMessage) {
#ifdef __SANITIZE_ADDRESS__
  const rlim_t limits[] = {0};  // the sanitizer's allocator refuses the big blocks instead
#else
  const rlim_t limits[] = {400, 550, 700};  // MiB of address space
#endif
  for (const rlim_t mib : limits) {
    auto limit = [mib] {
      setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=128", 1);
      if (mib == 0) return;
      struct rlimit as = {mib << 20, mib << 20};
      setrlimit(RLIMIT_AS, &as);
    };
    Outcome small = Render(Quick({"--png", File("small.png")}), limit);
    if (small.code != 0)
      GTEST_SKIP() << "the program does not start under the limit: " << small.err;
    for (int i = 0; i < 6; ++i) {
      for (const char* axes : {"--no-axes", "--axes"}) {
        Outcome run = Render(
            {"--defaults", axes, "--size", "8192x8192", "--planes", "2", "--png", File("big.png")},
            limit);
        EXPECT_EQ(run.code, 2) << mib << " MiB, run " << i << axes << run.err;
        EXPECT_TRUE(run.err.find("not enough memory") != std::string::npos ||
                    run.err.find("cannot be allocated") != std::string::npos)
            << mib << " MiB, run " << i << axes << run.err;
        EXPECT_NE(access(File("big.png").c_str(), F_OK), 0);
      }
    }
  }
}

// Waits for the child up to the bound; its exit code (128 + signal when killed by one),
// or -1 when it was still running (it is then killed).
int ExitWithin(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A named pipe with no reader is refused at once (a plain open would block for ever, deaf
// to SIGINT and SIGTERM), a socket before it is opened; and a write blocked on a pipe
// whose reader has stopped reading ends at a stop signal (a write resumed after the
// handler would never end the run).
TEST_F(RenderTest, PipesWithoutAReaderNeverHoldTheRun) {
  const std::string fifo = File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* option : {"--png", "--svg", "--stl"}) {
    const pid_t pid = Start(Quick({option, fifo}));
    EXPECT_EQ(ExitWithin(pid, 20), 2) << option;
    EXPECT_NE(ReadFile(File("stderr.txt"))
                  .find("cannot write " + fifo + ": is a named pipe that nothing reads from"),
              std::string::npos)
        << ReadFile(File("stderr.txt"));
  }
  ASSERT_EQ(mkfifo(File("frame0").c_str(), 0600), 0);
  const pid_t frames = Start(Quick({"--frames", "2", "--png-pattern", File("frame%d")}));
  EXPECT_EQ(ExitWithin(frames, 20), 2);
  EXPECT_NE(ReadFile(File("stderr.txt")).find("is a named pipe that nothing reads from"),
            std::string::npos)
      << ReadFile(File("stderr.txt"));

  const std::string socketPath = File("socket");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Outcome onSocket = Render(Quick({"--png", socketPath}));
  EXPECT_EQ(onSocket.code, 2);
  EXPECT_NE(onSocket.err.find("cannot write " + socketPath + ": is a socket"), std::string::npos)
      << onSocket.err;
  close(listener);

  for (int signal : {SIGINT, SIGTERM}) {
    // A reader that never reads: once the pipe is full, the run's write blocks.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const pid_t pid = Start(Quick({"--size", "600x450", "--planes", "300", "--svg", fifo}));
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    int queued = 0;
    for (int i = 0; i < 6000 && queued < capacity; ++i) {
      usleep(10000);
      ioctl(reader, FIONREAD, &queued);
    }
    ASSERT_EQ(queued, capacity) << "the drawing fills the pipe";
    kill(pid, signal);
    EXPECT_EQ(ExitWithin(pid, 20), 130) << strsignal(signal) << ReadFile(File("stderr.txt"));
    close(reader);
  }
}

TEST_F(RenderTest, StopSignalsCleanUpAndExitWith130) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string png = File("s.png");
    pid_t pid = Start(
        Quick({"--size", "900x700", "--planes", "1000", "--svg", File("s.svg"), "--png", png}));
    // Wait for the private folder, at most a minute: the plot has begun.
    bool started = false;
    for (int i = 0; i < 2400 && !started; ++i) {
      usleep(25000);
      for (const std::string& n : Entries()) started = started || n.rfind("orvane-", 0) == 0;
    }
    kill(pid, signal);
    Outcome run = Finish(pid);
    EXPECT_TRUE(started);
    EXPECT_EQ(run.code, 130) << strsignal(signal) << run.err;
    EXPECT_NE(run.err.find("stopped; nothing was written"), std::string::npos) << run.err;
    EXPECT_EQ(Joined(Entries()), "") << strsignal(signal) << ": left behind";
  }
}

// A turntable stopped on the way writes no frame and leaves the old ones, whichever frame
// the signal finds (a stop that came with the last frame's report used to be missed).
TEST_F(RenderTest, AStoppedTurntableWritesNoFrame) {
  WriteText(File("t-000.png"), "old\n");
  const pid_t pid = Start(Quick({"--size", "600x450", "--planes", "200", "--frames", "50",
                                 "--png-pattern", File("t-%03d.png")}));
  // Wait, at most a minute, for the new file of the first frame beside its name: the
  // turntable has begun.
  bool started = false;
  for (int i = 0; i < 2400 && !started; ++i) {
    usleep(25000);
    started = Entries().size() > 1;
  }
  kill(pid, SIGINT);
  Outcome run = Finish(pid);
  EXPECT_TRUE(started);
  EXPECT_EQ(run.code, 130) << run.err;
  EXPECT_NE(run.err.find("stopped; no frame was written"), std::string::npos) << run.err;
  EXPECT_TRUE(ReadFile(File("t-000.png")) == "old\n");
  EXPECT_EQ(Joined(Entries()), "t-000.png ");
}

TEST_F(RenderTest, RefusedRecordsSayWhatToChange) {
  const std::string png = File("out.png");
  // These values are valid numbers that the arithmetic cannot use. Adding 12 to 1e308 changes
  // nothing, so the sphere would have no extent. From -1e308 to 1e308 the width is 2e308, above
  // the largest double of about 1.8e308. 1e-320 is so small that few digits remain, and it prints
  // as 9.99989e-321.
  const BadCase kCases[] = {
      {{"--defaults", "--xy-tilt", "1e308", "--png", png},
       "the XY tilt of 1e+308 degrees is too large to turn the view by"},
      {{"--defaults", "--z-rotate", "-1e308", "--png", png}, "the Z rotation of -1e+308 degrees"},
      {{"--defaults", "--region", "sphere", "--sphere-center", "1e308,0,0", "--png", png},
       "the sphere radius 12 is lost to rounding at the centre (1e+308, 0, 0)"},
      {{"--defaults", "--region", "sphere", "--sphere-radius", "0", "--png", png},
       "The plot region is empty\norvane-render: the sphere radius is 0; give a radius above 0\n"},
      {{"--defaults", "--region", "sphere", "--sphere-radius", "1e-320", "--png", png},
       "the sphere radius 9.99989e-321 is too small to sample"},
      {{"--defaults", "--range", "-1e308,1e308", "--png", png},
       "the x range -1e+308 to 1e+308 is wider than numbers can hold"},
      {{"--import-reg", ""}, "--import-reg: needs a file name"},
      {{"--export-reg="}, "--export-reg: needs a file name"},
      {{"--replay", ""}, "--replay: needs a file name"},
  };
  for (const BadCase& c : kCases) {
    Outcome run = Render(c.args);
    EXPECT_EQ(run.code, 2) << Joined(c.args) << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Joined(c.args) << "\n" << run.err;
  }
}

TEST_F(RenderTest, TheDesktopsPlatformSettingIsIgnored) {
  // Without a display, a platform such as xcb would abort with Qt's own messages.
  Outcome run = Render(Quick({"--png", File("p.png")}), [] {
    // This replaces the "offscreen" that Render sets for other runs. An empty standard error shows
    // that the program did not try the platform named here.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  });
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

TEST_F(RenderTest, FarPointsAreDrawnAsTheyReplay) {
  // From the engine fuzzer: with ranges near 1e307 the axes end at device points of ten
  // digits, whose records the reader cuts or skips. The plot shows what a repaint shows.
  const std::vector<std::string> kCases[] = {
      {"--equation",
       "atan2(y,x)-z",
       "--size",
       "5x35",
       "--planes",
       "37",
       "--no-hidden",
       "--color",
       "--axes",
       "--region",
       "sphere",
       "--x-min",
       "-2.2050738846341963e307",
       "--y-min",
       "-2.7541426153511413e306",
       "--y-max",
       "1.792684813786523e307",
       "--sphere-center",
       "4.9406564584124654e-324,-95,12.025710271943034",
       "--sphere-radius",
       "7.1372549019694453",
       "--background-color",
       "0x198757",
       "--line-color",
       "0x6fcd79"},
      {"--equation",
       "x^2+y^2+z^2-25",
       "--size",
       "64x16",
       "--planes",
       "23",
       "--color",
       "--axes",
       "--region",
       "sphere",
       "--invert-clip",
       "--x-max",
       "1.1004353182399571e308",
       "--y-min",
       "-78",
       "--z-max",
       "1e300",
       "--xy-tilt",
       "-46",
       "--z-rotate",
       "-46",
       "--sphere-center",
       "-46,-46,-46",
       "--sphere-radius",
       "-46"},
  };
  // Each case is drawn once into a PNG and a metafile together, and the metafile is then replayed
  // at the same size. The two pictures have to match byte for byte.
  for (const std::vector<std::string>& c : kCases) {
    std::vector<std::string> args = {"--defaults"};
    args.insert(args.end(), c.begin(), c.end());
    args.insert(args.end(), {"--png", File("drawn.png"), "--metafile", File("m.tmp")});
    Outcome run = Render(args);
    ASSERT_EQ(run.code, 0) << run.err;
    // The picture size is taken by position: each case lists --equation, its text, --size and then
    // the size, which is element 3. New cases have to keep that order.
    const std::string size = c[3];
    Outcome replay = Render({"--replay", File("m.tmp"), "--size", size, "--png", File("r.png")});
    ASSERT_EQ(replay.code, 0) << replay.err;
    EXPECT_TRUE(ReadFile(File("drawn.png")) == ReadFile(File("r.png"))) << Joined(c);
  }
}

TEST_F(RenderTest, AStoreThatCannotBeWrittenIsStillRead) {
  // Permission bits stop no write of root's: run the program as nobody then.
  // The build folder may be where nobody cannot go (a checkout under /root, mode 0700):
  // the program and its seed library are copied into this test's folder, which nobody
  // can reach.
  std::vector<std::string> runAs;
  std::vector<std::pair<std::string, std::string>> sanitizerOptions;
  std::string program = ORVANE_RENDER_PATH;
  if (geteuid() == 0) {
    if (access("/usr/sbin/runuser", X_OK) != 0) GTEST_SKIP() << "root without runuser";
    if (getpwnam("nobody") == nullptr) GTEST_SKIP() << "no user nobody to run the program as";
    runAs = {"/usr/sbin/runuser", "-u", "nobody", "--"};
    ASSERT_EQ(chmod(Dir.c_str(), 0777), 0);
    const std::string bin = File("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(chmod(bin.c_str(), 0755), 0) << "whatever the umask";
    program = bin + "/orvane-render";
    const std::string from = ORVANE_RENDER_PATH;
    const std::string fromDir = from.substr(0, from.rfind('/'));
    ASSERT_TRUE(CopyFile(from, program, 0755));
    ASSERT_TRUE(CopyFile(fromDir + "/orvane.reg", bin + "/orvane.reg", 0644));
    for (const char* variable : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
      if (std::getenv(variable) != nullptr)
        sanitizerOptions.emplace_back(variable, SanitizerOptionsIn(variable, bin));
  }
  const std::string store = File("registry.sqlite");
  auto run = [&](std::vector<std::string> args) {
    std::vector<std::string> all = runAs;
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    Outcome o;
    pid_t pid = fork();
    if (pid == 0) {
      setenv("ORVANE_REGISTRY", store.c_str(), 1);
      setenv("TMPDIR", Dir.c_str(), 1);
      for (const auto& [variable, value] : sanitizerOptions)
        setenv(variable.c_str(), value.c_str(), 1);
      int out = open(File("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      int err = open(File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return Finish(pid);
  };
  ASSERT_EQ(run({"--list-surfaces"}).code, 0) << "seeded";
  WriteText(
      File("in.reg"),
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quenby\\Vantrel]\n\"CurrentSurface\"=\"Ball\"\n");
  chmod(File("in.reg").c_str(), 0644);
  const std::string before = run({"--export-reg", "/dev/stdout"}).out;
  ASSERT_NE(before.find("REGEDIT4"), std::string::npos);

  // A read-only store file: read, never written, and nothing left beside it that would
  // break the store once it is writable again.
  ASSERT_EQ(chmod(store.c_str(), 0444), 0);
  Outcome list = run({"--list-surfaces"});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("Torus\n"), std::string::npos);
  Outcome refused = run({"--import-reg", File("in.reg")});
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("can only be read (the file is read-only: Permission denied); "
                             "nothing was changed."),
            std::string::npos)
      << refused.err;
  EXPECT_NE(access((store + "-shm").c_str(), F_OK), 0);
  ASSERT_EQ(chmod(store.c_str(), 0644), 0);
  Outcome again = run({"--import-reg", File("in.reg")});
  EXPECT_EQ(again.code, 0) << again.err;

  // A read-only folder: reading, listing and plotting work; writes change nothing.
  const std::string changed = run({"--export-reg", "/dev/stdout"}).out;
  ASSERT_EQ(chmod(Dir.c_str(), 0555), 0);
  EXPECT_EQ(run({"--show-surface", "Torus"}).code, 0);
  Outcome plot = run({"--size", "40x30", "--planes", "3", "--png", "/dev/null"});
  EXPECT_EQ(plot.code, 0) << plot.err;
  Outcome inFolder = run({"--import-reg", File("in.reg")});
  EXPECT_EQ(inFolder.code, 2);
  EXPECT_NE(inFolder.err.find("is read-only"), std::string::npos) << inFolder.err;
  EXPECT_TRUE(run({"--export-reg", "/dev/stdout"}).out == changed) << "unchanged";
  chmod(Dir.c_str(), 0755);
}
