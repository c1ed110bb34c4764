#include "view/shaded_worker.h"

#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "expression/equation.h"
#include "view/image_plot_target.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

QImage SectionsOnBlack(const PlotParameters& p, QSize size, const PlotEngineOptions& engine,
                       const std::function<bool()>& stop) {
  PlotParameters black = p;
  black.BackgroundColor = 0;
  auto equation = std::make_unique<CEquation>();
  if (black.Compile(*equation) != 0) return {};
  ImagePlotTarget target(size);
  if (target.Image().isNull()) return {};
  int drawn;
  {
    CViewPlot plot(equation.release());
    SetUpViewPlot(plot, black, size.width(), size.height(), "");
    plot.EngineOptions = engine;
    plot.AttachView(&target);
    plot.StopRequested = stop;
    drawn = plot.Plot();
  }
  return drawn == 0 ? target.Image() : QImage();
}

ShadedWorker::ShadedWorker(const PlotParameters& p, QSize size, PictureStyle style,
                           ShadedRenderOptions options, QImage sections)
    : parameters_(p),
      size_(size),
      style_(style),
      options_(std::move(options)),
      sections_(std::move(sections)) {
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
    if (result_ == 0 && style_ == PictureStyle::Both) {
      const QImage black = SectionsOnBlack(parameters_, size_, options_.engine, options_.stop);
      if (black.isNull() || sections_.size() != size_) {
        result_ = 1;
      } else {
        picture_ = ComposeSectionsOverShading(shading_, sections_, black);
      }
    } else if (result_ == 0) {
      picture_ = shading_;
    }
  } catch (const std::bad_alloc&) {
    result_ = 1;
    status_ = "not enough memory for the shaded picture";
    picture_ = shading_ = QImage();
  }
  done_.store(true, std::memory_order_release);
}
