// Runs the built orvane-render and checks its exit codes, messages and outputs.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ORVANE_RENDER_PATH
#error "ORVANE_RENDER_PATH must name the orvane-render binary"
#endif

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
  std::fclose(f);
  return out;
}

// A folder of its own per test, with the store file and the temporary folder in it.
class RenderTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvane-render-test-XXXXXX";
    Dir = mkdtemp(pattern);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + Dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string File(const std::string& name) const { return Dir + "/" + name; }

  Outcome Render(const std::vector<std::string>& args) const {
    Outcome run;
    const std::string outFile = File("stdout.txt"), errFile = File("stderr.txt");
    pid_t pid = fork();
    if (pid == 0) {
      setenv("ORVANE_REGISTRY", File("registry.sqlite").c_str(), 1);
      setenv("TMPDIR", Dir.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(err, 2);  // a file, not a terminal: no progress bar
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(ORVANE_RENDER_PATH));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ORVANE_RENDER_PATH, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(outFile);
    run.err = ReadFile(errFile);
    return run;
  }

  std::string Dir;
};

// A quick plot: small, few planes, no store.
std::vector<std::string> Quick(std::vector<std::string> more) {
  std::vector<std::string> args = {"--defaults", "--equation", "x^2+y^2+z^2-49", "--size", "96x72",
                                   "--planes",   "6",          "--axes"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

struct BadCase {
  std::vector<std::string> args;
  std::string message;  // a part of standard error
};

}  // namespace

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
      {{"--defaults"}, "nothing to write: give --png FILE, --svg FILE or --metafile FILE"},
      {{"--defaults", "--surface", "Torus", "--png", png},
       "--defaults and --surface exclude each other"},
      {{"--list-surfaces", "--png", png}, "takes no drawing options"},
      {{"--replay", File("none.tmp"), "--metafile", File("x.tmp")},
       "--replay writes --png or --svg, not --metafile"},
      {{"--replay", File("none.tmp"), "--png", png},
       "none.tmp cannot be read or is no plot metafile"},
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
  EXPECT_EQ(outputs[0][0].substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_NE(outputs[0][1].find("<svg"), std::string::npos);
  EXPECT_NE(outputs[0][1].find("<polyline"), std::string::npos);
  EXPECT_EQ(outputs[0][2].rfind("Vantrel Capture Color\nS=16777215,0\n", 0), 0u);
  EXPECT_NE(outputs[0][2].find("\nT="), std::string::npos) << "axes were asked for";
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
  std::string command = "ls '" + Dir + "' | grep -c '^orvane-' > '" + File("count.txt") + "'";
  std::system(command.c_str());
  EXPECT_EQ(ReadFile(File("count.txt")), "0\n");
}

TEST_F(RenderTest, TheStoreIsSeededAndItsSurfacesDrawn) {
  Outcome list = Render({"--list-surfaces"});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("Torus"), std::string::npos)
      << "seeded from orvane.reg beside the program";
  Outcome show = Render({"--show-surface", "torus"});
  EXPECT_EQ(show.code, 0) << show.err;
  EXPECT_NE(show.out.find("PlotEquation"), std::string::npos);

  // The current surface, with a field changed on the command line: the store keeps its value.
  Outcome draw = Render({"--size", "80x60", "--planes", "5", "--png", File("torus.png")});
  ASSERT_EQ(draw.code, 0) << draw.err;
  EXPECT_EQ(ReadFile(File("torus.png")).substr(1, 3), "PNG");
  Outcome again = Render({"--show-surface", "Torus"});
  EXPECT_EQ(again.out, show.out) << "drawing never changes the store";
  Outcome named = Render(
      {"--surface", "TORUS", "--size", "80x60", "--planes", "5", "--png", File("named.png")});
  ASSERT_EQ(named.code, 0) << named.err;
  EXPECT_TRUE(ReadFile(File("named.png")) == ReadFile(File("torus.png")));
}

TEST_F(RenderTest, OptionsReachThePlotter) {
  struct Case {
    std::vector<std::string> args;
    std::string start;  // the metafile's first lines
  };
  const Case kCases[] = {
      {{}, "Vantrel Capture Mono\nS=16777215,0\n"},
      {{"--color"}, "Vantrel Capture Color\nS=16777215,0\n"},
      {{"--set", "showcolor=1"}, "Vantrel Capture Color\nS=16777215,0\n"},
      {{"--background-color", "#FF0000", "--line-color", "0x00FF00"},
       "Vantrel Capture Mono\nS=255,65280\n"},
      {{"--set", "BackgroundColor=0x123456"}, "Vantrel Capture Mono\nS=1193046,0\n"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> args = Quick(c.args);
    args.insert(args.end(), {"--metafile", File("m.tmp")});
    Outcome run = Render(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadFile(File("m.tmp")).substr(0, c.start.size()), c.start);
  }
  // Fields that change the geometry change the picture; the same field set twice, the last wins.
  Outcome a = Render(Quick({"--metafile", File("a.tmp")}));
  Outcome b = Render(Quick({"--xy-tilt", "10", "--metafile", File("b.tmp")}));
  Outcome c = Render(Quick({"--set", "XYTilt=50", "--xy-tilt", "10", "--metafile", File("c.tmp")}));
  ASSERT_EQ(a.code + b.code + c.code, 0);
  EXPECT_NE(ReadFile(File("a.tmp")), ReadFile(File("b.tmp")));
  EXPECT_EQ(ReadFile(File("b.tmp")), ReadFile(File("c.tmp")));
}

TEST_F(RenderTest, EveryEngineInExactModeWritesTheReferenceMetafile) {
  const std::vector<std::string> kEngines[] = {
      {"--engine", "reference"},
      {"--math", "exact", "--threads", "1"},
      {"--math", "exact", "--threads", "3"},
      {"--math=exact", "--threads=0", "--engine=fast"},
  };
  std::string reference;
  for (const auto& engine : kEngines) {
    std::vector<std::string> args = Quick(engine);
    args.insert(args.end(), {"--color", "--metafile", File("e.tmp")});
    Outcome run = Render(args);
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string meta = ReadFile(File("e.tmp"));
    if (reference.empty()) reference = meta;
    EXPECT_TRUE(meta == reference) << engine[0] << " " << engine[1];
  }
  EXPECT_NE(reference.find("\nD="), std::string::npos) << "the surface was drawn";
}

TEST_F(RenderTest, SetUpAsTheDrawPlotCommandDoes) {
  // Pairs of command lines that must draw the same picture.
  struct Pair {
    std::vector<std::string> a, b;
    const char* why;
  };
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
    ASSERT_EQ(ra.code, 0) << ra.err;
    ASSERT_EQ(rb.code, 0) << rb.err;
    EXPECT_TRUE(ReadFile(File("a.tmp")) == ReadFile(File("b.tmp"))) << p.why;
  }
  Outcome refused = Render(Quick({"--x-min", "5", "--x-max", "-5", "--png", File("r.png")}));
  EXPECT_EQ(refused.code, 0);
  EXPECT_NE(refused.err.find("warning: a minimum of the box is above its maximum"),
            std::string::npos);
}

TEST_F(RenderTest, ProgressBarOnATerminal) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    setenv("ORVANE_REGISTRY", File("registry.sqlite").c_str(), 1);
    setenv("TMPDIR", Dir.c_str(), 1);
    int out = open(File("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);  // only standard error stays on the terminal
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
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_NE(shown.find("] 1/4 planes"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r[########################################] 4/4 planes"),
            std::string::npos)
      << shown;
}

TEST_F(RenderTest, ABrokenStoreIsReportedAndLeftAlone) {
  const std::string junk = "this is not a settings store\n";
  FILE* f = std::fopen(File("registry.sqlite").c_str(), "w");
  std::fputs(junk.c_str(), f);
  std::fclose(f);
  Outcome run = Render({"--size", "40x30", "--png", File("x.png")});
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("use --defaults to draw without the settings store"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(File("registry.sqlite")), junk);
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
    const std::string frame = ReadFile(File("turn %-00" + std::to_string(k) + ".png"));
    ASSERT_EQ(frame.substr(1, 3), "PNG") << "frame " << k;
    Outcome single =
        Render(Quick({"--z-rotate", std::to_string(70 + 30 * k), "--png", File("single.png")}));
    ASSERT_EQ(single.code, 0) << single.err;
    EXPECT_TRUE(frame == ReadFile(File("single.png"))) << "frame " << k;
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
  EXPECT_EQ(access(File("p  0.png").c_str(), F_OK), 0);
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
      {Quick({"--turn", "a lot", "--frames", "3", "--png-pattern", pattern}),
       "--turn: expected a number of degrees, got \"a lot\""},
      {Quick({"--png-pattern", pattern}), "--png-pattern needs --frames N"},
      {Quick({"--turn", "90", "--png", File("out.png")}),
       "--turn and --frames draw a turntable and need --png-pattern PATTERN"},
      {Quick({"--frames", "2", "--png-pattern", pattern, "--png", File("out.png")}),
       "--png-pattern writes the frames; give --png, --svg or --metafile without it"},
      {{"--list-surfaces", "--frames", "2"}, "takes no drawing options"},
      {Quick({"--frames", "2", "--png-pattern", "/nonexistent/folder/f-%d.png"}),
       "cannot write /nonexistent/folder/f-0.png: folder /nonexistent/folder"},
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
