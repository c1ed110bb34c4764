// PlotFileOpener: its count ends at the total when the open completes, and a stop asked
// for at any moment takes effect, however fast its thread is.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/view/view_test_support.h"
#include "view/meta_file_reader.h"
#include "view/plot_file_opener.h"

namespace {

// Waits for the opener's step to end, as the window's poll does, for at most a minute
// (the steps here take well under a second on a quiet machine).
bool WaitForStep(const PlotFileOpener& opener) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!opener.StepFinished()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string LargePicture() {
  std::string text = "Vantrel Capture Mono\nS=16777215,0\n";
  for (int i = 0; i < 20000; ++i) text += "M=    10,    10\nD=   400,   300\n";
  return text;
}

TEST(PlotFileOpener, CountEndsAtTheTotalWhenTheOpenCompletes) {
  ScratchFile from("large.orvplot"), to("copy.orvplot");
  from.Write(LargePicture());
  PlotFileOpener opener(from.path(), to.path());
  ASSERT_TRUE(opener.Start());
  ASSERT_TRUE(WaitForStep(opener));
  EXPECT_EQ(opener.Done() * 3, opener.Total() * 2);  // the copy and the scan of three reads
  opener.Join();
  ASSERT_EQ(opener.Problem(), "");
  EXPECT_FALSE(opener.Extent().isEmpty());
  ASSERT_TRUE(opener.ReplayAt(QSize(420, 320)));
  ASSERT_TRUE(WaitForStep(opener));
  EXPECT_EQ(opener.Done(), opener.Total());
  opener.Join();
  EXPECT_FALSE(opener.Replayed().isNull());
}

// Asked for at once, after the first step, or as soon as the count moves: whenever the
// stop comes, the open does not end as if it had not been asked for.
TEST(PlotFileOpener, StopAskedForAtAnyMomentTakesEffect) {
  enum When { AtOnce, WhenTheCountMoves, AfterTheFirstStep };
  for (When when : {AtOnce, WhenTheCountMoves, AfterTheFirstStep}) {
    ScratchFile from("large.orvplot"), to("copy.orvplot");
    from.Write(LargePicture());
    PlotFileOpener opener(from.path(), to.path());
    ASSERT_TRUE(opener.Start());
    if (when == AtOnce) opener.RequestStop();
    if (when == WhenTheCountMoves) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (opener.Done() == 0 && !opener.StepFinished() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
      opener.RequestStop();
    }
    ASSERT_TRUE(WaitForStep(opener)) << when;
    opener.Join();
    if (when == AfterTheFirstStep) {
      ASSERT_EQ(opener.Problem(), "");
      opener.RequestStop();
    }
    bool stopped = opener.Problem() == kPlotFileCopyStopped;
    if (opener.Problem().empty()) {
      // The first step had ended: the replay is stopped at once.
      ASSERT_TRUE(opener.ReplayAt(QSize(420, 320)));
      ASSERT_TRUE(WaitForStep(opener)) << when;
      opener.Join();
      stopped = opener.Replayed().isNull();
    }
    EXPECT_TRUE(stopped) << when;
  }
}

}  // namespace
