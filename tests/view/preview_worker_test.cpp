#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "settings/plot_parameters.h"
#include "view/preview_pacer.h"
#include "view/preview_render.h"
#include "view/preview_worker.h"

namespace {

// What a worker delivered, collected on the worker thread.
class Deliveries {
 public:
  void Add(const PreviewWorker::Delivery& d) {
    {
      std::lock_guard lock(Mutex);
      List.push_back(d);
    }
    // Sent after the lock is released, so a woken waiter does not at once block on the mutex.
    Changed.notify_all();
  }
  // Waits until there are at least count deliveries (false after 60 s).
  bool WaitFor(size_t count) {
    std::unique_lock lock(Mutex);
    // The predicate is tested before sleeping and after each wake-up, so deliveries that came
    // earlier count and a spurious wake-up does not end the wait.
    return Changed.wait_for(lock, std::chrono::seconds(60), [&] { return List.size() >= count; });
  }
  std::vector<PreviewWorker::Delivery> Copy() {
    // Returns a copy, so the test can look through it without the lock while the worker goes on
    // adding.
    std::lock_guard lock(Mutex);
    return List;
  }

 private:
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<PreviewWorker::Delivery> List;
};

// The angle makes each request's picture recognisable, and the number of planes sets how long it
// takes to draw.
PlotParameters Turned(double zRotate, unsigned planes = 12) {
  PlotParameters p;
  p.PlotEquation = "(sqrt(x^2+y^2)-6)^2+z^2-6.25";
  p.nZPlanes = planes;
  p.ZRotate = zRotate;
  return p;
}

}  // namespace

TEST(PreviewPacer, ChoosesTheFinestMeasuredLevelWithinTheBudget) {
  struct Measured {
    int level;
    double ms;
  };
  struct Case {
    const char* what;
    std::vector<Measured> measured;
    int expected;  // the next level
  };
  // With a budget of 33 ms a finer level is tried when the present one takes less than about half
  // of it: 10 and 12 ms lead on, 20 ms stays. Earlier frames at a level still count: 40 ms after
  // two of 10 keeps level 1, though 40 alone is over the budget, while 60 ms after two of 20 moves
  // to level 2.
  const Case kCases[] = {
      {"nothing measured: the coarsest", {}, 3},
      {"well within: the next finer one is tried", {{3, 10}}, 2},
      {"within, but not by half: stays", {{3, 20}}, 3},
      {"too slow even so: stays the coarsest", {{3, 40}}, 3},
      {"the finer one fits: stays there", {{3, 10}, {2, 20}}, 2},
      {"the finer one fits by half: the next is tried", {{3, 10}, {2, 12}}, 1},
      {"the finer one was too slow: back", {{3, 10}, {2, 12}, {1, 50}}, 2},
      {"the full picture fits", {{0, 20}}, 0},
      {"too slow: one coarser than the coarsest measured", {{1, 60}}, 2},
      {"a slow frame among fast ones steps down one level", {{1, 20}, {1, 20}, {1, 60}}, 2},
      {"and one among many does not", {{1, 10}, {1, 10}, {1, 40}}, 1},
  };
  for (const Case& c : kCases) {
    PreviewPacer pacer(33);
    for (const Measured& m : c.measured) pacer.Record(m.level, m.ms);
    EXPECT_EQ(pacer.NextLevel(), c.expected) << c.what;
    // Reset forgets the measurements, so the choice is the coarsest level again, as for a new
    // pacer.
    pacer.Reset();
    EXPECT_EQ(pacer.NextLevel(), kPreviewLevelCount - 1) << c.what;
  }
}

TEST(PreviewWorker, TheLatestRequestWinsAndTheOthersAreDropped) {
  // Declared before the worker, whose callback refers to it, so that it outlives the worker's
  // thread.
  Deliveries got;
  PreviewWorker worker([&](const PreviewWorker::Delivery& d) { got.Add(d); });
  const QSize size(320, 240);
  // The first keeps the worker busy while the others come in (unless the worker has
  // not even taken it yet); of the others only the last is drawn.
  worker.Request(Turned(0, 60), size);
  const int kRequests = 9;
  for (int k = 1; k <= kRequests; ++k) worker.Request(Turned(10.0 * k), size);
  const auto isLatest = [&](const PreviewWorker::Delivery& d) {
    return d.Image == RenderPreview(Turned(10.0 * kRequests), size, d.Level).Image;
  };
  ASSERT_TRUE(got.WaitFor(1));
  // If the first picture is already the latest request's, no other follows from this batch; if
  // not, an earlier request was under way and the latest comes second.
  size_t delivered = isLatest(got.Copy()[0]) ? 1 : 2;
  ASSERT_TRUE(got.WaitFor(delivered));
  EXPECT_TRUE(isLatest(got.Copy()[delivered - 1])) << "the latest of the requests was drawn";
  // Ten requests were made, so 8 were dropped if two pictures came and 9 if one did.
  EXPECT_EQ(worker.Dropped(), kRequests + 1 - delivered);
  // Nothing else was waiting: one more request gives exactly one more picture.
  worker.Request(Turned(500), size);
  ASSERT_TRUE(got.WaitFor(delivered + 1));
  const auto list = got.Copy();
  EXPECT_EQ(list.size(), delivered + 1);
  for (const auto& d : list) EXPECT_EQ(d.Image.size(), size);
}

TEST(PreviewWorker, NothingOfACancelledGenerationIsDelivered) {
  Deliveries got;
  PreviewWorker worker([&](const PreviewWorker::Delivery& d) { got.Add(d); });
  const QSize size(640, 480);
  const std::uint64_t old = worker.Request(Turned(0, 1000), size);  // long
  worker.Request(Turned(5), size);                                  // waiting behind it
  const std::uint64_t fresh = worker.Cancel();
  // What came before Cancel returned may be of the old generation; nothing after.
  const size_t before = got.Copy().size();
  EXPECT_GT(fresh, old);
  EXPECT_EQ(worker.Generation(), fresh);
  EXPECT_EQ(worker.Request(Turned(7), size), fresh);
  ASSERT_TRUE(got.WaitFor(before + 1));
  const auto list = got.Copy();
  // Exactly one more picture shows that neither the long plot nor the request waiting behind it
  // was delivered after Cancel.
  ASSERT_EQ(list.size(), before + 1);
  EXPECT_EQ(list.back().Generation, fresh);
  EXPECT_EQ(list.back().Image, RenderPreview(Turned(7), size, list.back().Level).Image);
}

TEST(PreviewWorker, DestroyedWhileDrawing) {
  Deliveries got;
  {
    PreviewWorker worker([&](const PreviewWorker::Delivery& d) { got.Add(d); });
    worker.Request(Turned(0, 400), QSize(640, 480));
    worker.Request(Turned(1, 400), QSize(640, 480));
  }
  // The inner scope has ended, so the worker is gone and the list is final. Neither the plot under
  // way nor the waiting one may have been delivered.
  EXPECT_TRUE(got.Copy().empty());
}

// A shaded preview held still sharpens: the same request again at each finer level, down
// to the full resolution, and then nothing more; a new request takes over at once.
TEST(PreviewWorker, AShadedPreviewIsRefinedWhileNothingNewIsAsked) {
  Deliveries got;
  PreviewWorker worker([&](const PreviewWorker::Delivery& d) { got.Add(d); });
  const QSize size(160, 120);
  const PreviewLook look{PictureStyle::Shaded, false};
  worker.Request(Turned(30), size, look);  // nothing measured: the coarsest level first
  ASSERT_TRUE(got.WaitFor(kPreviewLevelCount));
  auto list = got.Copy();
  for (int k = 0; k < kPreviewLevelCount; ++k) {
    EXPECT_EQ(list[k].Level, kPreviewLevelCount - 1 - k);
    EXPECT_EQ(list[k].Image, RenderPreview(Turned(30), size, list[k].Level, {}, {}, look).Image);
  }
  // Refined to the end: one more request gives its pictures and no other.
  worker.Request(Turned(40), size, look);
  ASSERT_TRUE(got.WaitFor(kPreviewLevelCount + 1));
  list = got.Copy();
  const int level = list[kPreviewLevelCount].Level;
  ASSERT_TRUE(got.WaitFor(kPreviewLevelCount + 1 + level));
  list = got.Copy();
  ASSERT_EQ(list.back().Level, 0);
  EXPECT_EQ(list.back().Image, RenderPreview(Turned(40), size, 0, {}, {}, look).Image);
  worker.Request(Turned(50), size);  // sections: never refined
  ASSERT_TRUE(got.WaitFor(list.size() + 1));
  worker.Cancel();
  EXPECT_EQ(got.Copy().size(), list.size() + 1);
}
