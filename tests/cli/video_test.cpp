// orvane-render --video: the files as FFmpeg's own tools read them back (ffprobe for the
// count, size and rate; ffmpeg to decode every frame for its comparison with the PNG of
// the same frame), all or nothing, and the values of animated constants.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include "video/video_writer.h"

namespace {

struct Outcome {
  int code = -1;
  std::string err;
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

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

class VideoTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(ORVANE_FFPROBE).empty() || std::string(ORVANE_FFMPEG).empty())
      GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/orvane-video-test-XXXXXX";
    Dir = mkdtemp(pattern.data());
  }
  void TearDown() override {
    if (!Dir.empty()) {
      EXPECT_EQ(std::system(("rm -rf '" + Dir + "'").c_str()), 0);
    }
  }
  std::string File(const std::string& name) const { return Dir + "/" + name; }

  pid_t Start(const std::vector<std::string>& args) const {
    const std::string errFile = File("stderr.txt");
    pid_t pid = fork();
    if (pid == 0) {
      setenv("ORVANE_REGISTRY", File("registry.sqlite").c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      chdir(Dir.c_str());
      int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(ORVANE_RENDER_PATH)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ORVANE_RENDER_PATH, argv.data());
      _exit(127);
    }
    return pid;
  }
  Outcome Finish(pid_t pid) const {
    Outcome run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = ReadFile(File("stderr.txt"));
    return run;
  }
  Outcome Render(const std::vector<std::string>& args) const { return Finish(Start(args)); }

  // The stream as ffprobe sees it, frames counted by decoding.
  std::string Probe(const std::string& name) const {
    return Output(std::string(ORVANE_FFPROBE) +
                  " -v error -count_frames -show_entries "
                  "stream=codec_name,width,height,r_frame_rate,avg_frame_rate,nb_read_frames,"
                  "pix_fmt -of default=noprint_wrappers=1 '" +
                  File(name) + "'");
  }
  // Every frame decoded to RGB, one after another, in the order of the file.
  std::string Decoded(const std::string& input) const {
    return Output(std::string(ORVANE_FFMPEG) + " -v error -i '" + File(input) +
                  "' -f rawvideo -pix_fmt rgb24 -");
  }

  std::string Dir;
};

constexpr int kWidth = 320, kHeight = 240, kFrames = 12;

// Per frame: the PSNR of the video's frame against the PNG of the same frame, in dB.
std::vector<double> FramePsnr(const std::string& video, const std::string& pictures,
                              std::size_t pixels = std::size_t{kWidth} * kHeight) {
  const std::size_t frame = pixels * 3;
  std::vector<double> psnr;
  for (std::size_t at = 0; at + frame <= pictures.size() && at + frame <= video.size();
       at += frame) {
    double sum = 0;
    for (std::size_t i = at; i < at + frame; ++i) {
      const double d =
          static_cast<unsigned char>(video[i]) - static_cast<unsigned char>(pictures[i]);
      sum += d * d;
    }
    const double mse = sum / static_cast<double>(frame);
    psnr.push_back(mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse));
  }
  return psnr;
}

TEST_F(VideoTest, FfprobeSeesTheFramesSizeAndRateAsked) {
  const struct {
    const char* name;
    const char* codec;
    const char* rate;  // GIF keeps hundredths of a second: its average rate is the one kept
  } cases[] = {{"a.mp4", "codec_name=h264", "r_frame_rate=25/1"},
               {"a.webm", "codec_name=vp9", "r_frame_rate=25/1"},
               {"a.gif", "codec_name=gif", "avg_frame_rate=25/1"}};
  for (const auto& c : cases) {
    const Outcome run = Render({"--defaults", "--size", "160x120", "--frames", "12", "--turn", "30",
                                "--fps", "25", "--video", c.name});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string probe = Probe(c.name);
    EXPECT_NE(probe.find(c.codec), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=160\nheight=120"), std::string::npos) << probe;
    EXPECT_NE(probe.find(c.rate), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=12"), std::string::npos) << probe;
    if (std::string(c.name) != "a.gif") {
      EXPECT_NE(probe.find("pix_fmt=yuv420p"), std::string::npos) << probe;
    }
  }
}

TEST_F(VideoTest, DecodedFramesAreThePicturesOfTheirFrames) {
  const std::vector<std::string> turntable = {
      "--defaults", "--size", "320x240", "--frames", std::to_string(kFrames), "--turn", "15"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = turntable;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  ASSERT_EQ(Render(with({"--png-pattern", "f-%02d.png"})).code, 0);
  const std::string pictures = Decoded("f-%02d.png");
  ASSERT_EQ(pictures.size(), std::size_t{kWidth} * kHeight * 3 * kFrames);
  for (const char* video : {"a.mp4", "a.webm"}) {
    const Outcome run = Render(with({"--video", video}));
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<double> psnr = FramePsnr(Decoded(video), pictures);
    ASSERT_EQ(psnr.size(), std::size_t{kFrames}) << video;
    for (std::size_t k = 0; k < psnr.size(); ++k)
      EXPECT_GE(psnr[k], 40.0) << video << " frame " << k;
  }
  // Whole-pixel lines: two colours a frame, which the GIF keeps exactly.
  ASSERT_EQ(
      Render(with({"--lines", "pixel", "--crossings", "sign", "--png-pattern", "p-%02d.png"})).code,
      0);
  ASSERT_EQ(Render(with({"--lines", "pixel", "--crossings", "sign", "--video", "p.gif"})).code, 0);
  EXPECT_TRUE(Decoded("p.gif") == Decoded("p-%02d.png"));
}

TEST_F(VideoTest, VideoOptionsAreChecked) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--frames", "3", "--video", "a.avi"},
       "--video: expected a file name ending in .mp4, .webm or .gif, got \"a.avi\""},
      {{"--size", "321x240", "--frames", "3", "--video", "a.mp4"},
       "--video a.mp4: an MP4 video needs an even width and height"},
      {{"--size", "641x481", "--frames", "3", "--video", "a.webm"},
       "--video a.webm: a WebM video needs an even width and height (its colours are kept for "
       "2x2 pixels), not 641x481"},
      {{"--frames", "3", "--video", "a.gif", "--quality", "5"}, "a GIF has no quality to set"},
      {{"--frames", "3", "--video", "a.mp4", "--quality", "60"},
       "--quality for MP4 is from 0 to 51, not 60"},
      {{"--frames", "3", "--fps", "51", "--video", "a.gif"},
       "--video a.gif: a GIF shows each frame for whole hundredths of a second, and players "
       "show a frame of less than 2 for 10: it takes at most 50 frames a second, not 51"},
      {{"--frames", "3", "--fps", "0", "--video", "a.mp4"},
       "--fps: expected a whole number from 1 to 240"},
      {{"--frames", "3", "--fps", "24", "--png-pattern", "f%d.png"},
       "--fps and --quality are for --video FILE"},
      {{"--frames", "3", "--video", "a.mp4", "--png-pattern", "f%d.png"},
       "--video and --png-pattern both write the frames; give one of them"},
      {{"--video", "a.mp4"}, "--video needs --frames N"},
      {{"--frames", "3", "--verbose", "--png", "a.png"},
       "need --png-pattern PATTERN or --video FILE"},
      {{"--frames", "3", "--video", "/dev/null"}, "--video: expected a file name ending in .mp4"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--defaults"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Render(args);
    EXPECT_EQ(run.code, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(FilesIn(Dir).size(), 1u);  // stderr.txt: nothing was written
}

// The last frames of a video can take seconds to encode (VP9 holds 25 back, GIF and
// H.264 fewer), and a stop must end that too: Finish asks stop and says it was stopped,
// and the unfinished file is what the caller removes (ASan checks that nothing the muxer
// holds is lost). Without a stop, the same frames make a whole video.
TEST_F(VideoTest, AStopWhileTheLastFramesAreEncodedEndsTheVideo) {
  const int w = 160, h = 120;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  for (const char* name : {"s.webm", "s.mp4", "s.gif"}) {
    for (const bool stopping : {true, false}) {
      VideoSettings settings;
      ASSERT_TRUE(VideoFormatOfName(name, settings.format));
      settings.width = w;
      settings.height = h;
      VideoWriter writer;
      ASSERT_EQ(writer.Open(File(name), settings), "") << name;
      for (int k = 0; k < 30; ++k) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
          pixels[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 7 + k * 13) & 0xFFFFFF);
        ASSERT_EQ(writer.AddFrame(pixels.data(), w * 4u), "") << name;
      }
      int asked = 0;
      const std::string problem = writer.Finish([&] {
        ++asked;
        return stopping;
      });
      EXPECT_GT(asked, 0) << name;
      EXPECT_EQ(problem, stopping ? std::string(kVideoStopped) : std::string()) << name;
      if (!stopping) {
        EXPECT_NE(Output(std::string(ORVANE_FFPROBE) + " -v error -count_frames -show_entries " +
                         "stream=nb_read_frames -of csv=p=0 '" + File(name) + "'")
                      .find("30"),
                  std::string::npos)
            << name;
      }
    }
  }
}

// A stopped run leaves no half video and keeps the old file of that name: the video is
// written beside its name and renamed into place only when whole.
TEST_F(VideoTest, AStoppedRunKeepsTheOldFile) {
  {
    FILE* f = std::fopen(File("a.mp4").c_str(), "wb");
    std::fputs("the old video", f);
    std::fclose(f);
  }
  const pid_t pid = Start({"--defaults", "--size", "640x480", "--planes", "400", "--frames", "3600",
                           "--video", "a.mp4"});
  // A failed assertion below must not leave the run going.
  struct Reaper {
    pid_t pid;
    bool done = false;
    ~Reaper() {
      if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};
  // Waits until the new file beside it exists (the writer has started), for at most a
  // minute, then stops the run.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (FilesIn(Dir).size() < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(FilesIn(Dir).size(), 3u) << "no new file appeared";
  kill(pid, SIGTERM);
  const Outcome run = Finish(pid);
  reaper.done = true;
  EXPECT_EQ(run.code, 130) << run.err;
  EXPECT_NE(run.err.find("the video is discarded, a file of its name was left as it was"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(File("a.mp4")), "the old video");
  EXPECT_EQ(FilesIn(Dir).size(), 2u);  // a.mp4 and stderr.txt, no new file left
}

// Frame k of --animate C1=A..B --frames N has the decimal a user would type: the double
// nearest to A + k (B - A) / (N - 1), and so the picture of --c1 with that text.
TEST_F(VideoTest, AnimatedValuesAreTheDecimalsAUserTypes) {
  const std::vector<std::string> surface = {
      "--defaults", "--equation", "(x^2+y^2+z^2+C1)^2-4*(x^2+y^2)", "--range", "-2,2",
      "--size",     "160x120"};
  std::vector<std::string> animate = surface;
  for (const char* a :
       {"--animate", "C1=0.2..0.8", "--frames", "4", "--verbose", "--png-pattern", "f-%d.png"})
    animate.push_back(a);
  const Outcome run = Render(animate);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err,
            "frame 0: f-0.png, C1 = 0.2\nframe 1: f-1.png, C1 = 0.4\n"
            "frame 2: f-2.png, C1 = 0.6\nframe 3: f-3.png, C1 = 0.8\n");
  std::vector<std::string> single = surface;
  for (const char* a : {"--c1", "0.6", "--png", "single.png"}) single.push_back(a);
  ASSERT_EQ(Render(single).code, 0);
  EXPECT_EQ(ReadFile(File("f-2.png")), ReadFile(File("single.png")));
  // A turn and a video: the turn in the line too.
  std::vector<std::string> turning = surface;
  for (const char* a :
       {"--animate", "C1=-1..1", "--turn", "90", "--frames", "3", "--verbose", "--video", "t.gif"})
    turning.push_back(a);
  const Outcome turned = Render(turning);
  ASSERT_EQ(turned.code, 0) << turned.err;
  EXPECT_EQ(turned.err,
            "frame 0: t.gif, Z Rotate 70, C1 = -1\nframe 1: t.gif, Z Rotate 100, C1 = 0\n"
            "frame 2: t.gif, Z Rotate 130, C1 = 1\n");
}

// --style shaded and both for --turn and --animate: each PNG frame is byte for byte the
// single render of its angle or value in that style, and each frame of the video is that
// picture (PSNR against the PNG frame; the sections alone are far from it).
TEST_F(VideoTest, FramesAreDrawnInTheStyleAsked) {
  const std::vector<std::string> surface = {
      "--defaults", "--equation", "(x^2+y^2+z^2+C1)^2-4*(x^2+y^2)",
      "--c1",       "0.5",        "--range",
      "-2,2",       "--size",     "160x120"};
  const struct {
    const char* style;
    std::vector<std::string> motion;
    std::vector<std::string> middle;  // frame 1 as a single render
  } cases[] = {
      {"shaded", {"--turn", "90"}, {"--z-rotate", "100"}},
      {"both", {"--animate", "C1=0.2..0.8"}, {"--c1", "0.5"}},
  };
  for (const auto& c : cases) {
    auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> args = surface;
      args.insert(args.end(), c.motion.begin(), c.motion.end());
      for (const char* a : {"--frames", "3"}) args.push_back(a);
      args.insert(args.end(), more.begin(), more.end());
      return args;
    };
    const std::string style = c.style;
    ASSERT_EQ(Render(with({"--style", style, "--png-pattern", style + "-%d.png"})).code, 0);
    ASSERT_EQ(Render(with({"--png-pattern", "sections-%d.png"})).code, 0);
    std::vector<std::string> single = surface;
    single.insert(single.end(), c.middle.begin(), c.middle.end());
    for (const std::string& a :
         {std::string("--style"), style, std::string("--png"), std::string("single.png")})
      single.push_back(a);
    ASSERT_EQ(Render(single).code, 0);
    EXPECT_EQ(ReadFile(File(style + "-1.png")), ReadFile(File("single.png"))) << style;
    EXPECT_NE(ReadFile(File(style + "-1.png")), ReadFile(File("sections-1.png"))) << style;

    const Outcome run = Render(with({"--style", style, "--video", style + ".mp4"}));
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string video = Decoded(style + ".mp4");
    const std::vector<double> psnr = FramePsnr(video, Decoded(style + "-%d.png"), 160 * 120);
    const std::vector<double> apart = FramePsnr(video, Decoded("sections-%d.png"), 160 * 120);
    ASSERT_EQ(psnr.size(), 3u) << style;
    ASSERT_EQ(apart.size(), 3u) << style;
    for (std::size_t k = 0; k < psnr.size(); ++k) {
      EXPECT_GE(psnr[k], 40.0) << style << " frame " << k << ": " << psnr[k] << " dB";
      EXPECT_LT(apart[k], 20.0) << style << " frame " << k << ": " << apart[k] << " dB";
    }
  }
}

}  // namespace
