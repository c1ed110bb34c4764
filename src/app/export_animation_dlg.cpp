/*
 * Gathers the settings of an animation, a turn of the picture or a run of one constant through a
 * range, and has a worker thread draw it while the window stays responsive. OnExport lets MakeJob
 * check the fields and try the output files, then starts the worker; a timer calls OnTick, which
 * shows the progress and calls Finish once the worker is done. Finish joins the thread, then
 * either commits the files or abandons them. The threads share stop_, finished_ and permille_;
 * problem_ and the job are the worker's from its start until the join.
 */
#include "app/export_animation_dlg.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "app/export_animation_job.h"
#include "app/file_dialogs.h"
#include "options/number_text.h"
#include "settings/registry.h"

namespace {

// One entry of the format list. The suffix has no dot, so code that builds a name adds it; the
// filter is what the file dialog gets for the same format.
struct FormatChoice {
  const char* label;
  const char* filter;
  const char* suffix;
  CExportAnimationDlg::Kind kind;
};

// The combo box is filled in this order and its index is used directly as an index here, so
// entries may be reordered only in this table. The PNG entry stands outside the condition, which
// keeps the table from being empty in a build without video.
const FormatChoice kFormats[] = {
#if ORVANE_WITH_VIDEO
    {"MP4 video (H.264)", "MP4 video (*.mp4)", "mp4", CExportAnimationDlg::Kind::Mp4},
    {"WebM video (VP9)", "WebM video (*.webm)", "webm", CExportAnimationDlg::Kind::Webm},
    {"GIF animation", "GIF animation (*.gif)", "gif", CExportAnimationDlg::Kind::Gif},
#endif
    {"PNG frames (one file a frame)", "PNG image (*.png)", "png",
     CExportAnimationDlg::Kind::PngFrames},
};

// Indexed by the position in the style box, as kFormats is by the format box.
const struct {
  const char* label;
  PictureStyle style;
} kStyles[] = {{"Sections", PictureStyle::Sections},
               {"Shaded", PictureStyle::Shaded},
               {"Shaded with Sections", PictureStyle::Both}};

// The highest frame number is thus 3599, which fits the four digits FrameName pads to.
constexpr int kMaxFrames = 3600;  // as orvane-render's --frames
constexpr int kMaxSide = 8192;    // as its --size
constexpr unsigned kMaxFps = 240;
constexpr unsigned kDefaultFps = 30;

// Rounds down to an even number, but not below 2: 1081 gives 1080, 3 gives 2, and 1 would give 0
// but is raised to 2.
int EvenBelow(int v) { return std::max(2, v - v % 2); }

}  // namespace

// Builds the widgets and sets their first values before any signal is connected, so no handler
// runs on a half-built dialog. The size, style and cut faces come from the caller as starting
// values; the parameters and ranges are kept for MakeJob and OnConstantChanged.
CExportAnimationDlg::CExportAnimationDlg(QWidget* parent, const PlotParameters& parameters,
                                         const ConstantLimits& ranges, QSize size,
                                         PictureStyle style, bool cutFaces,
                                         const PlotEngineOptions& engine)
    : QDialog(parent),
      parameters_(parameters),
      ranges_(ranges),
      engine_(engine),
      cutFaces_(cutFaces) {
  setWindowTitle(QStringLiteral("Export Animation"));
  motion_ = new QComboBox(this);
  motion_->addItem(QStringLiteral("Turn about the z axis"));
  motion_->addItem(QStringLiteral("Run a constant through a range"));

  // Each motion has its options in a widget of its own, so that OnMotionChanged can show or hide
  // them, and SetWorking disable them, as one.
  turnRow_ = new QWidget(this);
  auto* turnForm = new QFormLayout(turnRow_);
  turnForm->setContentsMargins(0, 0, 0, 0);
  turn_ = new QDoubleSpinBox(turnRow_);
  turn_->setDecimals(3);
  turn_->setRange(-36000, 36000);
  turn_->setValue(360);
  turn_->setSuffix(QStringLiteral(" degrees"));
  turnForm->addRow(QStringLiteral("&Turn by:"), turn_);

  constantRow_ = new QWidget(this);
  auto* constantForm = new QFormLayout(constantRow_);
  constantForm->setContentsMargins(0, 0, 0, 0);
  constant_ = new QComboBox(constantRow_);
  // The box's index is the constant's number less one: C1 is index 0, the form in which MakeJob
  // hands it on.
  for (int i = 1; i <= 8; ++i) constant_->addItem(QStringLiteral("C%1").arg(i));
  from_ = new QLineEdit(constantRow_);
  to_ = new QLineEdit(constantRow_);
  auto* range = new QHBoxLayout;
  range->addWidget(from_);
  range->addWidget(new QLabel(QStringLiteral("to"), constantRow_));
  range->addWidget(to_);
  constantForm->addRow(QStringLiteral("C&onstant:"), constant_);
  auto* fromLabel = new QLabel(QStringLiteral("&From:"), constantRow_);
  fromLabel->setBuddy(from_);
  constantForm->addRow(fromLabel, range);

  frames_ = new QSpinBox(this);
  frames_->setRange(1, kMaxFrames);
  frames_->setValue(120);
  fps_ = new QSpinBox(this);
  fps_->setRange(1, static_cast<int>(kMaxFps));
  fps_->setValue(static_cast<int>(kDefaultFps));
  fps_->setSuffix(QStringLiteral(" frames a second"));
  width_ = new QSpinBox(this);
  width_->setRange(2, kMaxSide);
  // Only the suggested size is made even; the boxes accept odd numbers, and for a video
  // CheckVideoSettings has the last word.
  width_->setValue(EvenBelow(std::clamp(size.width(), 2, kMaxSide)));
  height_ = new QSpinBox(this);
  height_->setRange(2, kMaxSide);
  height_->setValue(EvenBelow(std::clamp(size.height(), 2, kMaxSide)));
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(width_);
  sizeRow->addWidget(new QLabel(QStringLiteral("x"), this));
  sizeRow->addWidget(height_);
  sizeRow->addWidget(new QLabel(QStringLiteral("pixels"), this));
  sizeRow->addStretch(1);

  style_ = new QComboBox(this);
  for (const auto& s : kStyles) {
    style_->addItem(QString::fromUtf8(s.label));
    // A style that matches no entry leaves the first one selected.
    if (s.style == style) style_->setCurrentIndex(style_->count() - 1);
  }
  format_ = new QComboBox(this);
  for (const FormatChoice& f : kFormats) format_->addItem(QString::fromUtf8(f.label));
  file_ = new QLineEdit(this);
  file_->setMinimumWidth(320);
  browse_ = new QPushButton(QStringLiteral("&Browse..."), this);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(browse_);

  progress_ = new QProgressBar(this);
  // In thousandths, the unit in which the worker reports through permille_.
  progress_->setRange(0, 1000);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  export_ = new QPushButton(QStringLiteral("&Export"), this);
  export_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Close"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(export_);
  buttons->addWidget(cancel_);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Motion:"), motion_);
  auto* motionOptions = new QVBoxLayout;
  motionOptions->addWidget(turnRow_);
  motionOptions->addWidget(constantRow_);
  form->addRow(QString(), motionOptions);
  form->addRow(QStringLiteral("Fr&ames:"), frames_);
  form->addRow(QStringLiteral("&Rate:"), fps_);
  auto* sizeLabel = new QLabel(QStringLiteral("&Size:"), this);
  sizeLabel->setBuddy(width_);
  form->addRow(sizeLabel, sizeRow);
  form->addRow(QStringLiteral("St&yle:"), style_);
  form->addRow(QStringLiteral("For&mat:"), format_);
  auto* fileLabel = new QLabel(QStringLiteral("File &name:"), this);
  fileLabel->setBuddy(file_);
  form->addRow(fileLabel, fileRow);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  layout->addLayout(buttons);

  // The worker must not touch widgets, so it only sets shared values and this timer reads them in
  // the window's thread, 20 times a second.
  timer_ = new QTimer(this);
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, [this] { OnTick(); });
  connect(motion_, &QComboBox::currentIndexChanged, this, [this] { OnMotionChanged(); });
  connect(constant_, &QComboBox::currentIndexChanged, this, [this] { OnConstantChanged(); });
  connect(format_, &QComboBox::currentIndexChanged, this, [this] { OnFormatChanged(); });
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(export_, &QPushButton::clicked, this, [this] { OnExport(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // The first selections were made before the connections, so the handlers are called by hand: one
  // fills in the range of C1, the other hides the options of the motion not chosen.
  OnConstantChanged();
  OnMotionChanged();
}

// The thread uses members of this dialog, so it has to be stopped and joined before they go. Only
// then may the job be abandoned, since the worker writes to it until it ends. Nothing is committed
// on this path.
CExportAnimationDlg::~CExportAnimationDlg() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  if (job_) job_->Abandon();
}

// A combo box without a selection has index -1, which the max turns into the first entry.
CExportAnimationDlg::Kind CExportAnimationDlg::CurrentKind() const {
  return kFormats[std::max(0, format_->currentIndex())].kind;
}

// Puts the frame number before the suffix and keeps the folder: "out/wave.v2.png" with k = 7 gives
// "out/wave.v2-0007.png". A name without a suffix gets "png". The number is filled into the
// literal alone, before the parts are joined, so a percent sign in the user's name is left as it
// is.
QString CExportAnimationDlg::FrameName(const QString& name, unsigned k) {
  const QFileInfo info(name);
  QString base = info.completeBaseName();
  const QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
  QString frame = base + QStringLiteral("-%1.").arg(k, 4, 10, QLatin1Char('0')) + suffix;
  const int slash = name.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? frame : name.left(slash + 1) + frame;
}

void CExportAnimationDlg::OnMotionChanged() {
  const bool turning = motion_->currentIndex() == 0;
  turnRow_->setVisible(turning);
  constantRow_->setVisible(!turning);
  // The message and the bar belong to the last export, which no longer matches the settings.
  status_->clear();
  progress_->setValue(0);
}

// The range of the chosen constant: the one kept with the surface, else its value +-
// twice its size (as the Constants panel offers), else 0 to 1.
void CExportAnimationDlg::OnConstantChanged() {
  const auto i = static_cast<std::size_t>(std::max(0, constant_->currentIndex()));
  double lo = 0, hi = 1;
  // A kept range wins over one derived from the value. Otherwise a value of 3 gives -3 to 9 and -3
  // gives -9 to 3; the size is taken without its sign so that lo stays below hi. Zero, or a text
  // that is not a number, would give no width or no value, and keeps 0 to 1.
  if (ranges_.Stored[i]) {
    lo = ranges_.Min[i];
    hi = ranges_.Max[i];
  } else if (double v = 0;
             ParseReal(parameters_.*ConstantField(static_cast<int>(i)), v) && v != 0) {
    lo = v - 2 * std::abs(v);
    hi = v + 2 * std::abs(v);
  }
  from_->setText(QString::fromStdString(ConstantText(lo)));
  to_->setText(QString::fromStdString(ConstantText(hi)));
}

void CExportAnimationDlg::OnFormatChanged() {
  const FormatChoice& f = kFormats[std::max(0, format_->currentIndex())];
  const QString name = file_->text();
  if (!name.isEmpty()) {
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    // Only the last suffix is exchanged: "out/wave.v2.mp4" becomes "out/wave.v2.gif" when GIF is
    // chosen. The folder is cut off here and put back in front below.
    const QString renamed =
        QFileInfo(name).completeBaseName() + QStringLiteral(".") + QString::fromUtf8(f.suffix);
    file_->setText(slash < 0 ? renamed : name.left(slash + 1) + renamed);
  }
  status_->clear();
  progress_->setValue(0);
}

// Fills in a name only while the field is empty, so a name the user typed or chose is never
// replaced.
void CExportAnimationDlg::SuggestFileName(const QString& base) {
  if (!file_->text().isEmpty() || base.isEmpty()) return;
  const FormatChoice& f = kFormats[std::max(0, format_->currentIndex())];
  file_->setText(base + QStringLiteral(".") + QString::fromUtf8(f.suffix));
}

void CExportAnimationDlg::OnBrowse() {
  const FormatChoice& f = kFormats[std::max(0, format_->currentIndex())];
  FileDialogRequest request;
  request.Save = true;
  request.FileName = file_->text();
  request.Caption = QStringLiteral("Export Animation");
  request.Filters = QString::fromUtf8(f.filter);
  QString name = AskFileName(this, request);
  // No name came back, so the field keeps what it had.
  if (name.isEmpty()) return;
  // A different suffix is added to, not replaced: with MP4 chosen, "wave.mov" becomes
  // "wave.mov.mp4", while "WAVE.MP4" stays as it is.
  if (QFileInfo(name).suffix().compare(QString::fromUtf8(f.suffix), Qt::CaseInsensitive) != 0)
    name += QStringLiteral(".") + QString::fromUtf8(f.suffix);
  file_->setText(name);
}

// Fills job from the fields and tries its output files; on the first problem it shows the reason
// in the status line and returns false. On success name is the file to report, for PNG frames the
// first of them. It runs in the window's thread before the worker starts, so it may read the
// widgets.
bool CExportAnimationDlg::MakeJob(AnimationJob& job, QString& name) {
  auto refuse = [this](const QString& why) {
    status_->setText(why);
    return false;
  };
  name = file_->text().trimmed();
  if (name.isEmpty()) return refuse(QStringLiteral("Give a file name to export to."));
  job.parameters = parameters_;
  job.picture.style = kStyles[std::max(0, style_->currentIndex())].style;
  job.picture.shading.engine = engine_;
  job.picture.shading.raysPerSide = 2;
  job.picture.shading.cutFaces = cutFaces_;
  job.size = QSize(width_->value(), height_->value());
  job.motion.frames = static_cast<unsigned>(frames_->value());
  job.motion.turning = motion_->currentIndex() == 0;
  job.motion.turnDegrees = turn_->value();
  if (!job.motion.turning) {
    job.motion.constant = std::max(0, constant_->currentIndex());
    job.motion.fromText = from_->text().trimmed().toStdString();
    job.motion.toText = to_->text().trimmed().toStdString();
    double v = 0;
    // The texts themselves go into the job; the parsed number serves only to refuse a range that
    // is not numeric.
    if (!ParseReal(job.motion.fromText, v) || !ParseReal(job.motion.toText, v))
      return refuse(QStringLiteral("The range of C%1 needs two numbers, such as 0.5 and 2.")
                        .arg(job.motion.constant + 1));
  }
  // Every frame's record is checked before the first is drawn.
  for (unsigned k = 0; k < job.motion.frames; ++k) {
    // The record made here is thrown away; only the problem text counts. A constant that makes the
    // equation fail halfway through its range is so reported at once, with its frame number,
    // instead of after many drawn frames.
    PlotParameters frame;
    if (const std::string problem = FrameRecord(job.parameters, job.motion, k, frame);
        !problem.empty())
      return refuse(QStringLiteral("Frame %1 cannot be drawn: %2.")
                        .arg(k)
                        .arg(QString::fromStdString(problem)));
  }
  job.kind = CurrentKind();
#if ORVANE_WITH_VIDEO
  // PNG frames have no rate, so the rate box matters only for the video formats.
  if (job.kind != Kind::PngFrames) {
    job.video.format = job.kind == Kind::Mp4    ? VideoFormat::Mp4
                       : job.kind == Kind::Webm ? VideoFormat::Webm
                                                : VideoFormat::Gif;
    job.video.width = job.size.width();
    job.video.height = job.size.height();
    job.video.fps = static_cast<unsigned>(fps_->value());
    if (const std::string problem = CheckVideoSettings(job.video); !problem.empty())
      return refuse(QString::fromStdString(problem) + QStringLiteral("."));
  }
#endif
  // Never over the settings store, and written beside the names: the old files stay until
  // the new ones are whole (Finish puts them in place).
  std::vector<QString> names;
  if (job.kind == Kind::PngFrames) {
    for (unsigned k = 0; k < job.motion.frames; ++k) names.push_back(FrameName(name, k));
  } else {
    names.push_back(name);
  }
  // A vector built at its final length and swapped in never has to move or copy an OutputFile, as
  // a resize might.
  std::vector<OutputFile>(names.size()).swap(job.files);
  job.paths.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string path = QFile::encodeName(names[i]).toStdString();
    job.paths.push_back(path);
    std::string problem = SettingsFileClash(path);
    // Opened only when the clash check has passed, so a path that belongs to the settings is not
    // touched.
    if (problem.empty()) problem = job.files[i].Open(path);
    if (problem.empty() && !job.files[i].ReplacesFile())
      problem = "an animation is written to a file, not to a pipe or a device";
    // A frame's file is only tried here; the worker opens it again as it writes it.
    if (job.kind == Kind::PngFrames) job.files[i].Abandon();
    if (!problem.empty()) {
      // Files opened earlier in the loop are given up too, so a refusal leaves no partial output.
      job.Abandon();
      return refuse(QStringLiteral("Cannot write ") + names[i] + QStringLiteral(": ") +
                    QString::fromStdString(problem) + QStringLiteral("."));
    }
  }
  if (job.kind == Kind::PngFrames) name = names.front();
  return true;
}

// The job stays local until MakeJob accepts it, so a refused export leaves job_ as it was and the
// dialog ready for another try.
void CExportAnimationDlg::OnExport() {
  if (Working()) return;
  auto job = std::make_unique<AnimationJob>();
  QString name;
  if (!MakeJob(*job, name)) return;
  job_ = std::move(job);
  name_ = name;
  // The flags and the problem text must be reset before the thread starts: a stop_ left over from
  // a cancelled run would end the new one at once.
  stop_ = false;
  finished_ = false;
  permille_ = 0;
  problem_.clear();
  SetWorking(true);
  status_->setText(QStringLiteral("Drawing %1 frames...").arg(job_->motion.frames));
  // The worker gets a plain pointer; job_ keeps ownership and is reset only after the join in
  // Finish.
  AnimationJob* work = job_.get();
  worker_ = std::thread([this, work] {
    problem_ = WriteAnimation(*work, stop_, permille_);
    // Set last, after problem_ is stored, since it tells OnTick that the result is ready.
    finished_ = true;
  });
  timer_->start();
}

void CExportAnimationDlg::OnTick() {
  progress_->setValue(static_cast<int>(permille_.load()));
  if (finished_) Finish();
}

// Runs in the window's thread once the worker has set finished_. The join comes before problem_
// and the job are read, so the two threads never use them at the same time.
void CExportAnimationDlg::Finish() {
  timer_->stop();
  worker_.join();
  finished_ = false;
  QString outcome;
  // Put in place only now, and not when Cancel was pressed while the dialog worked.
  std::string problem = stop_ ? std::string(kAnimationStopped) : problem_;
  // Commit may fail as well, and its problem then takes the same path as one from the drawing.
  if (problem.empty()) problem = job_->Commit();
  if (problem.empty()) {
    // name_ holds the first frame's name, so the last is derived again from the field, which has
    // been disabled since the export began and still holds the typed name. With "wave.png" and 120
    // frames this reads "wave-0000.png to wave-0119.png".
    outcome = job_->kind == Kind::PngFrames
                  ? QStringLiteral("Written: %1 frames, %2 to %3.")
                        .arg(job_->motion.frames)
                        .arg(QFileInfo(name_).fileName(),
                             QFileInfo(FrameName(file_->text().trimmed(), job_->motion.frames - 1))
                                 .fileName())
                  : QStringLiteral("Written: %1 (%2 frames).").arg(name_).arg(job_->motion.frames);
  } else {
    job_->Abandon();
    // A problem of one file (a frame, or putting the files in place) begins with its name.
    const bool named = std::any_of(job_->paths.begin(), job_->paths.end(), [&](const auto& path) {
      // True only when the text starts with the path; searching from position 0 alone avoids a
      // match further on. Such a problem is shown without name_ in front, which would name a file
      // twice or name the wrong one.
      return problem.rfind(path + ": ", 0) == 0;
    });
    outcome = problem == kAnimationStopped
                  ? QStringLiteral("Cancelled; nothing was written.")
                  : QStringLiteral("Cannot write ") +
                        (named ? QString() : name_ + QStringLiteral(": ")) +
                        QString::fromStdString(problem) + QStringLiteral("; nothing was written.");
  }
  job_.reset();
  status_->setText(outcome);
  progress_->setValue(problem.empty() ? 1000 : 0);
  SetWorking(false);
}

// Locks the settings while the worker runs. The cancel button is left out of the list because it
// must stay usable; it changes its label instead. Disabling the two option rows also disables the
// boxes inside them.
void CExportAnimationDlg::SetWorking(bool working) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{motion_, turnRow_, constantRow_, frames_, fps_, width_,
                                       height_, style_, format_, file_, browse_, export_})
    w->setEnabled(!working);
  cancel_->setText(working ? QStringLiteral("Cancel") : QStringLiteral("Close"));
}

// The Close button, the Escape key and the window's close button all come here. While an export
// runs they only ask it to stop and the dialog stays open; a second call after Finish closes it.
// Waiting for the thread here would freeze the window.
void CExportAnimationDlg::reject() {
  if (Working()) {
    // Cancel: the worker stops before its next plane or tile; Finish reports it.
    stop_ = true;
    status_->setText(QStringLiteral("Cancelling..."));
    return;
  }
  QDialog::reject();
}
