/*
 * Renders a shaded picture on its own thread. Start launches Run, which renders the shading,
 * composes the styled picture from it and raises done_ at the end; Join then makes the results
 * ready to read. A stop request travels through stop_ and the callback in options_.
 */
#include "view/shaded_worker.h"

#include <memory>
#include <new>
#include <system_error>
#include <utility>

ShadedWorker::ShadedWorker(const PlotParameters& p, QSize size, PictureStyle style,
                           ShadedRenderOptions options, QImage sections)
    : parameters_(p),
      size_(size),
      style_(style),
      options_(std::move(options)),
      sections_(std::move(sections)) {
  // The callback captures this, so the worker must keep its address while the thread runs.
  options_.stop = [this] { return stop_.load(std::memory_order_relaxed); };
}

ShadedWorker::~ShadedWorker() {
  RequestStop();
  Join();
}

bool ShadedWorker::Start() {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ShadedWorker::Join() {
  if (thread_.joinable()) thread_.join();
  joined_ = true;
}

void ShadedWorker::Run() {
  try {
    result_ = RenderShaded(parameters_, size_.width(), size_.height(), options_, shading_, status_);
    if (result_ == 0) {
      picture_ = ComposeStyle(parameters_, style_, options_.engine, shading_, std::move(sections_),
                              options_.stop);
      if (picture_.isNull()) result_ = 1;
      // The shaded style's underlay in an SVG is the whole picture: it has no lines.
      if (style_ == PictureStyle::Shaded) shading_ = picture_;
    }
  } catch (const std::bad_alloc&) {
    result_ = 1;
    status_ = "not enough memory for the shaded picture";
    picture_ = shading_ = QImage();
  }
  // Set last: a reader that sees true through Finished also sees the results written above.
  done_.store(true, std::memory_order_release);
}
