// The shaded styles of a view: the shading of a finished picture made on a thread of its
// own (ShadedWorker), kept, and shown in place of the section picture once it is done.
// Until then, and whenever it is not for the window's present size, the sections show:
// the window is never blank while the shading is computed.
#include <QMenu>
#include <QPainter>

#include "app/orvane_view.h"
#include "resources/resource.h"
#include "view/shaded_worker.h"

void COrvaneView::SetStyle(PictureStyle style) {
  if (style == style_) return;
  style_ = style;
  if (const PlotParameters* values = PictureValues(); values != nullptr && !replaying_)
    RecordPicture(*values, PictureSurface());
  StartShading();
  update();
}

void COrvaneView::SetCutFaces(bool cut) {
  if (cut == cutFaces_) return;
  cutFaces_ = cut;
  StartShading();
}

void COrvaneView::StopShading() {
  // The window does not wait for the stop: a tile of a slow surface can take a while.
  if (shader_) {
    shader_->RequestStop();
    stoppingShaders_.push_back(std::move(shader_));
  }
  DropStoppedShaders();
  if (stoppingShaders_.empty()) shadeTimer_.stop();
  ReportShadeSettles();
}

void COrvaneView::DropStoppedShaders() {
  std::erase_if(stoppingShaders_,
                [](const std::unique_ptr<ShadedWorker>& worker) { return worker->Finished(); });
}

void COrvaneView::ReportShadeSettles() {
  for (; shadeSettles_ > 0; --shadeSettles_)
    if (live_ != nullptr) live_->SettledPictureDrawn();
}

void COrvaneView::ChangeBegan() {
  // The shading is for the picture the change leaves; what is kept of it stays.
  if (shader_) StopShading();
}

void COrvaneView::StartShading() {
  StopShading();
  shaded_ = QImage();
  shading_ = QImage();
  update();
  const PlotParameters* values = PictureValues();
  if (!Shades(style_) || PictureReady == 0 || worker_ || values == nullptr) return;
  const QSize size = ReplaySize();
  if (size.isEmpty()) return;
  QImage sections;
  if (style_ == PictureStyle::Both) sections = cache_.Picture(MetaFilePath, size);
  ShadedRenderOptions options;
  options.engine = EngineOptions;
  options.raysPerSide = 2;
  options.cutFaces = cutFaces_;
  shader_ = std::make_unique<ShadedWorker>(*values, size, style_, options, std::move(sections));
  if (!shader_->Start()) {
    shader_.reset();
    return;
  }
  shadeTimer_.start();
}

void COrvaneView::PollShading() {
  DropStoppedShaders();
  if (!shader_) {
    if (stoppingShaders_.empty()) shadeTimer_.stop();
    return;
  }
  if (!shader_->Finished()) return;
  if (stoppingShaders_.empty()) shadeTimer_.stop();
  shader_->Join();
  if (shader_->Result() == 0) {
    shaded_ = shader_->Picture();
    shading_ = shader_->Shading();
  }
  shader_.reset();
  update();
  ReportShadeSettles();
}

const QImage* COrvaneView::ShadedPictureToShow() const {
  if (!Shades(style_) || PictureReady == 0 || worker_ || shaded_.isNull()) return nullptr;
  if (shaded_.size() != ReplaySize()) return nullptr;
  return &shaded_;
}

bool IsStyleCommand(int command) {
  return command == ID_OPTIONS_STYLE_SECTIONS || command == ID_OPTIONS_STYLE_SHADED ||
         command == ID_OPTIONS_STYLE_BOTH || command == ID_OPTIONS_CUT_FACES;
}

bool StyleCommandChecked(const COrvaneView& view, int command) {
  switch (command) {
    case ID_OPTIONS_STYLE_SECTIONS:
      return view.Style() == PictureStyle::Sections;
    case ID_OPTIONS_STYLE_SHADED:
      return view.Style() == PictureStyle::Shaded;
    case ID_OPTIONS_STYLE_BOTH:
      return view.Style() == PictureStyle::Both;
    case ID_OPTIONS_CUT_FACES:
      return view.CutFaces();
    default:
      return false;
  }
}

void COrvaneView::AddStyleMenuItems(QMenu& menu) {
  menu.addSeparator();
  const struct {
    const char* text;
    int command;
  } items[] = {{"Sec&tions", ID_OPTIONS_STYLE_SECTIONS},
               {"S&haded", ID_OPTIONS_STYLE_SHADED},
               {"Shaded w&ith Sections", ID_OPTIONS_STYLE_BOTH},
               {"Cut &Faces", ID_OPTIONS_CUT_FACES}};
  for (const auto& item : items) {
    QAction* action = menu.addAction(QString::fromUtf8(item.text));
    action->setCheckable(true);
    action->setChecked(StyleCommandChecked(*this, item.command));
    const int command = item.command;
    QObject::connect(action, &QAction::triggered, this,
                     [this, command] { OnCmdMsg(command, true); });
  }
}
