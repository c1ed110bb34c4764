// The loading of the video module: where it is looked for, and the problems of a module
// that is missing, no library, or of another version.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "video/video_encoder.h"

namespace {

TEST(VideoModule, IsLookedForAtItsPlaceBesideThePrograms) {
  std::string problem;
  const std::string path = VideoModulePath(problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(path, std::filesystem::canonical(ORVANE_VIDEO_MODULE).string());
  std::string loadProblem;
  EXPECT_NE(LoadVideoModule(path, loadProblem), nullptr) << loadProblem;
  EXPECT_EQ(loadProblem, "");
}

TEST(VideoModule, AModuleThatCannotServeIsRefusedWithTheReason) {
  const std::string missing = std::string(ORVANE_VIDEO_MODULE) + ".missing";
  struct Case {
    std::string path, why;
  };
  const Case cases[] = {
      {missing, missing + ": cannot open shared object file: No such file or directory"},
      {ORVANE_VIDEO_TEST_SOURCE, ORVANE_VIDEO_TEST_SOURCE},  // no library: dlerror's words
      {ORVANE_STALE_VIDEO_MODULE,
       "the module is of version 0, this program needs " + std::to_string(kVideoModuleVersion)},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(LoadVideoModule(c.path, problem), nullptr) << c.path;
    const std::string prefix = "video support is not installed: " + c.path + ": ";
    EXPECT_EQ(problem.rfind(prefix, 0), 0u) << problem;
    EXPECT_NE(problem.find(c.why, prefix.size()), std::string::npos) << problem;
  }
}

}  // namespace
