/*
 * Exports a surface in one of two ways: a picture is saved at once through the callback the owner
 * gave, while a mesh or a set of sheets is built on a worker thread. For the second, OnExport
 * copies the choices into a job, opens the working state and starts the thread and the timer;
 * RunSolidJob builds and writes; OnTick shows the counts and calls Finish when the worker is done.
 * The worker touches no widget. Finish joins it before reading the outcome, and there alone a
 * finished file replaces the old one.
 */
#include "app/export_dlg.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/file_dialogs.h"
#include "expression/equation.h"
#include "mesh/mesh_files.h"
#include "mesh/section_sheets.h"
#include "mesh/solid_mesher.h"
#include "settings/registry.h"
#include "view/plot_setup.h"
#include "view/view_plot.h"

namespace {

// One row of the format list: the text shown, the file dialog's filter, the suffix without its
// dot, and the kind it stands for.
struct ExportFormat {
  const char* label;
  const char* filter;
  const char* suffix;
  CExportDlg::Kind kind;
};

// The combo box is filled in this order and its index is used to look up the row. The order
// differs from that of Kind (row 6 is ThreeMf, while Kind's value 6 is Sheets), so an index must
// never be cast to a Kind.
const ExportFormat kFormats[] = {
    {"PNG image", "PNG image (*.png)", "png", CExportDlg::Kind::Png},
    {"SVG drawing", "SVG drawing (*.svg)", "svg", CExportDlg::Kind::Svg},
    {"Plot metafile", kMetaFileFilter, kMetaFileSuffix, CExportDlg::Kind::MetaFile},
    {"Mesh of the solid (STL)", "STL mesh (*.stl)", "stl", CExportDlg::Kind::Stl},
    {"Mesh of the solid (OBJ)", "OBJ mesh (*.obj)", "obj", CExportDlg::Kind::Obj},
    {"Mesh of the solid (PLY)", "PLY mesh (*.ply)", "ply", CExportDlg::Kind::Ply},
    {"Mesh of the solid (3MF, mm)", "3MF model (*.3mf)", "3mf", CExportDlg::Kind::ThreeMf},
    {"Section sheets (SVG, mm)", "SVG sheets (*.svg)", "svg", CExportDlg::Kind::Sheets},
    {"Section sheets (DXF, mm)", "DXF drawing (*.dxf)", "dxf", CExportDlg::Kind::SheetsDxf},
};

// The planes of the sheets, in the order of the dialog's list.
constexpr SheetAxis kSheetAxes[] = {SheetAxis::View, SheetAxis::X, SheetAxis::Y, SheetAxis::Z};

// True for the sheets as well as the meshes: whatever is not one of the three picture kinds goes
// to the worker. A kind added to the enum counts as solid until it is named here.
bool IsSolid(CExportDlg::Kind kind) {
  return kind != CExportDlg::Kind::Png && kind != CExportDlg::Kind::Svg &&
         kind != CExportDlg::Kind::MetaFile;
}

// A subset of IsSolid; it separates the sheets' options and writers from those of the meshes.
bool IsSheets(CExportDlg::Kind kind) {
  return kind == CExportDlg::Kind::Sheets || kind == CExportDlg::Kind::SheetsDxf;
}

// Writes bytes through a QSaveFile, left open for the dialog to commit or drop: the old
// file stays until the new one is whole and put in place.
QString WriteWhole(QSaveFile& file, const std::function<bool(QSaveFile&)>& write) {
  // Never over the settings store: the library would be replaced by a mesh.
  if (const std::string clash = SettingsFileClash(QFile::encodeName(file.fileName()).toStdString());
      !clash.empty())
    return QString::fromStdString(clash);
  // From here the bytes go to a temporary file of QSaveFile's, not to the named one.
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (!write(file)) {
    // Read before the file is cancelled and closed, so that the text is that of the failed write.
    const QString problem = file.errorString();
    file.cancelWriting();
    file.commit();  // drops the new file and closes it
    // The device has no error of its own when write gave up for another reason, such as a cancel.
    return problem.isEmpty() ? QStringLiteral("the file could not be written") : problem;
  }
  // Success leaves the file open, and Finish takes that as the sign that there is something to
  // commit.
  return QString();
}

}  // namespace

CExportDlg::CExportDlg(QWidget* parent, const PlotParameters& parameters, SavePicture savePicture)
    : QDialog(parent), parameters_(parameters), savePicture_(std::move(savePicture)) {
  setWindowTitle(QStringLiteral("Export"));
  format_ = new QComboBox(this);
  for (const ExportFormat& f : kFormats) format_->addItem(QString::fromUtf8(f.label));
  file_ = new QLineEdit(this);
  file_->setMinimumWidth(320);
  browse_ = new QPushButton(QStringLiteral("&Browse..."), this);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(browse_);

  // One parent for the solid's options, so that they are hidden or disabled together.
  solidOptions_ = new QWidget(this);
  auto* solidForm = new QFormLayout(solidOptions_);
  solidForm->setContentsMargins(0, 0, 0, 0);
  cells_ = new QSpinBox(solidOptions_);
  cells_->setRange(static_cast<int>(kMinMeshCells), static_cast<int>(kMaxMeshCells));
  cells_->setValue(static_cast<int>(kDefaultMeshCells));
  solid_ = new QComboBox(solidOptions_);
  // The order counts: OnExport reads index 0 as the negative side and any other as the positive.
  solid_->addItem(QStringLiteral("Where F < 0"));
  solid_->addItem(QStringLiteral("Where F >= 0"));
  // The limits are those of orvane-render's --mesh-cells, --mesh-thickness and
  // --sheet-scale, from the same constants; the sheet scale's three decimals reach its
  // smallest value.
  thickness_ = new QDoubleSpinBox(solidOptions_);
  thickness_->setDecimals(4);
  thickness_->setRange(0, kMaxMeshThickness);
  // Qt shows this text in place of the number at the range's minimum, here a thickness of 0.
  thickness_->setSpecialValueText(QStringLiteral("None (one side)"));
  scale_ = new QDoubleSpinBox(solidOptions_);
  scale_->setDecimals(3);
  scale_->setRange(kMinSheetScale, kMaxSheetScale);
  // setValue() rounds to the decimals and clamps to the range in force, so both are set before it.
  scale_->setValue(kDefaultSheetScale);
  scale_->setSuffix(QStringLiteral(" mm per unit"));
  // --mesh-scale: millimetres per world unit in the mesh files, down to its smallest value.
  meshScale_ = new QDoubleSpinBox(solidOptions_);
  meshScale_->setDecimals(6);
  meshScale_->setRange(kMinMeshScale, kMaxMeshScale);
  meshScale_->setValue(kDefaultMeshScale);
  meshScale_->setSuffix(QStringLiteral(" mm per unit"));
  // --sections-axis.
  axis_ = new QComboBox(solidOptions_);
  // These items follow kSheetAxes entry for entry: index 1 is the x axis in both.
  axis_->addItem(QStringLiteral("As the view draws them"));
  axis_->addItem(QStringLiteral("Across the x axis"));
  axis_->addItem(QStringLiteral("Across the y axis"));
  axis_->addItem(QStringLiteral("Across the z axis (horizontal)"));
  solidForm->addRow(QStringLiteral("&Cells along the longest side:"), cells_);
  solidForm->addRow(QStringLiteral("S&olid:"), solid_);
  solidForm->addRow(QStringLiteral("Shell &thickness:"), thickness_);
  solidForm->addRow(QStringLiteral("&Mesh scale:"), meshScale_);
  solidForm->addRow(QStringLiteral("Sheet &scale:"), scale_);
  solidForm->addRow(QStringLiteral("Sheet &planes:"), axis_);

  progress_ = new QProgressBar(this);
  progress_->setRange(0, 1);
  progress_->setValue(0);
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
  form->addRow(QStringLiteral("&Format:"), format_);
  // The label is made by hand because the row's field is a layout, for which the form sets no
  // buddy; without one, Alt+N would not reach the name.
  auto* fileLabel = new QLabel(QStringLiteral("File &name:"), this);
  fileLabel->setBuddy(file_);
  form->addRow(fileLabel, fileRow);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(solidOptions_);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  layout->addLayout(buttons);

  timer_ = new QTimer(this);
  // The worker only stores counts, and the dialog fetches them about 20 times a second while the
  // timer runs. OnExport starts it and Finish stops it.
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, [this] { OnTick(); });
  connect(format_, &QComboBox::currentIndexChanged, this, [this] { OnFormatChanged(); });
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(export_, &QPushButton::clicked, this, [this] { OnExport(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // The items were added before the signal was connected, so the first format's state is set by a
  // direct call.
  OnFormatChanged();
}

// The worker uses this object and the file in saving_, so it has to be joined before any member
// goes; destroying a joinable std::thread would also end the program. A file still uncommitted is
// then discarded by QSaveFile.
CExportDlg::~CExportDlg() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

CExportDlg::Kind CExportDlg::CurrentKind() const {
  // A combo box without a choice gives -1, which is taken as the first row.
  const int i = std::max(0, format_->currentIndex());
  return kFormats[i].kind;
}

void CExportDlg::OnFormatChanged() {
  const Kind kind = CurrentKind();
  solidOptions_->setVisible(IsSolid(kind));
  progress_->setVisible(IsSolid(kind));
  // The sheets and the meshes have separate scales, and only the one that OnExport will read is
  // enabled.
  scale_->setEnabled(IsSheets(kind));
  axis_->setEnabled(IsSheets(kind));
  meshScale_->setEnabled(IsSolid(kind) && !IsSheets(kind));
  const ExportFormat& f = kFormats[std::max(0, format_->currentIndex())];
  // Keep the name, with the suffix of the new format.
  QString name = file_->text();
  // Only the last suffix is replaced: "out/torus.v2.png" becomes "out/torus.v2.stl" for STL.
  if (!name.isEmpty()) {
    const QFileInfo info(name);
    name = info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral(".") +
           QString::fromUtf8(f.suffix);
    // QFileInfo gives "." as the path of a bare name, which would turn "torus.png" into
    // "./torus.svg". The folder is left out unless the user typed it.
    if (info.path() == QStringLiteral(".") && !file_->text().startsWith(QStringLiteral("./")))
      name = info.completeBaseName() + QStringLiteral(".") + QString::fromUtf8(f.suffix);
    file_->setText(name);
  }
  status_->clear();
}

void CExportDlg::SuggestFileName(const QString& base) {
  if (!file_->text().isEmpty() || base.isEmpty()) return;
  const ExportFormat& f = kFormats[std::max(0, format_->currentIndex())];
  file_->setText(base + QStringLiteral(".") + QString::fromUtf8(f.suffix));
}

void CExportDlg::OnBrowse() {
  const ExportFormat& f = kFormats[std::max(0, format_->currentIndex())];
  FileDialogRequest request;
  request.Save = true;
  request.FileName = file_->text();
  request.Caption = QStringLiteral("Export");
  request.Filters = QString::fromUtf8(f.filter);
  QString name = AskFileName(this, request);
  // A cancelled file dialog leaves the name as it was.
  if (name.isEmpty()) return;
  // The suffix is added, not exchanged: "torus.v2" becomes "torus.v2.stl", while "TORUS.STL" is
  // kept.
  if (QFileInfo(name).suffix().compare(QString::fromUtf8(f.suffix), Qt::CaseInsensitive) != 0)
    name += QStringLiteral(".") + QString::fromUtf8(f.suffix);
  file_->setText(name);
}

// The choices of one export, held by value so that the worker need not read the widgets. scale is
// in millimetres per unit and comes from the sheet or the mesh control, depending on kind.
struct CExportDlg::SolidJob {
  Kind kind;
  QString name;
  SolidShape shape;
  unsigned cells;
  double scale;
  SheetAxis axis;
  PlotParameters p;
};

// Runs on the worker: compiles the equation, sets up a plot, builds the mesh or the sheets from
// samplers of it, and writes them through WriteWhole. Of the dialog it uses just the atomic counts
// and the stop flag. Its "Written" line is provisional, since the file is not yet in place and
// Finish may replace the text.
QString CExportDlg::RunSolidJob(const SolidJob& job, QSaveFile& file) {
  const Kind kind = job.kind;
  const QString& name = job.name;
  const PlotParameters& p = job.p;
  QString outcome;
  auto equation = std::make_unique<CEquation>();
  if (p.Compile(*equation) != 0) {
    outcome = QString::fromUtf8(equation->StatusText);
  } else {
    CViewPlot plot(equation.release());
    SetUpViewPlot(plot, p, 640, 480, "");
    const MeshRegion region = RegionOfPlot(plot);
    // The factory refers to plot, so it may be used only while this block's plot is alive.
    const SamplerFactory samplers = [&plot] { return plot.CreateSampler(PlotMath::Fast); };
    const QString title = QString::fromStdString("F = " + p.PlotEquation);
    auto progress = [this](unsigned done, unsigned total) {
      // OnTick ignores a total of 0, so the bar stays in its busy state until a report with a real
      // total has come.
      total_ = total;
      done_ = done;
    };
    const char* status = "";
    QString problem;
    if (IsSheets(kind)) {
      SectionOptions options;
      options.cells = job.cells;
      options.shape = job.shape;
      SectionControl control{progress, &stop_};
      std::vector<SectionSheet> sheets;
      const SheetGeometry geometry = SheetGeometryOfPlot(plot, job.axis);
      status = BuildSectionSheets(geometry, region, options, samplers, sheets, control);
      if (status[0] == '\0')
        problem = WriteWhole(file, [&](QSaveFile& out) {
          // The stop flag is polled with each piece written; a stop and a short write both answer
          // false.
          const ByteSink sink = [this, &out](const void* d, std::size_t n) {
            return !stop_ && out.write(static_cast<const char*>(d), static_cast<qint64>(n)) ==
                                 static_cast<qint64>(n);
          };
          return (kind == Kind::SheetsDxf
                      ? WriteSectionsDxf(sheets, geometry, job.scale, title.toStdString(), sink)
                      : WriteSectionsSvg(sheets, geometry, job.scale, title.toStdString(), sink))
              .empty();
        });
    } else {
      MeshOptions options;
      options.cells = job.cells;
      options.shape = job.shape;
      MeshControl control{progress, &stop_};
      SolidMesh mesh;
      status = BuildSolidMesh(region, options, samplers, mesh, control);
      if (status[0] == '\0') {
        // Sheets took the other branch and pictures get no job, so the last case can only be PLY.
        const MeshFormat format = kind == Kind::Stl       ? MeshFormat::Stl
                                  : kind == Kind::Obj     ? MeshFormat::Obj
                                  : kind == Kind::ThreeMf ? MeshFormat::ThreeMf
                                                          : MeshFormat::Ply;
        // Kept outside the lambda, because WriteWhole passes on no more than success or failure.
        std::string why;
        problem = WriteWhole(file, [&](QSaveFile& out) {
          why = WriteMesh(
              mesh, format, title.toStdString(),
              [this, &out](const void* d, std::size_t n) {
                return !stop_ && out.write(static_cast<const char*>(d), static_cast<qint64>(n)) ==
                                     static_cast<qint64>(n);
              },
              job.scale);
          return why.empty();
        });
        // These two reasons concern the mesh, not the device, so they replace WriteWhole's general
        // text.
        if (why == kMeshFileFloatCollapse || why == kMeshFileTooLarge)
          problem = QString::fromStdString(why);
        if (problem.isEmpty()) {
          outcome =
              QStringLiteral("Written: %1 (%2 triangles)").arg(name).arg(mesh.TriangleCount());
          // Thin parts are no failure: the file stays written and the outcome only gains a
          // warning.
          if (const std::string thin = ThinPartsWarning(mesh, job.cells); !thin.empty())
            outcome +=
                QStringLiteral(". Warning: ") + QString::fromStdString(thin) + QStringLiteral(".");
        }
      }
    }
    // The first match decides: a stopped build, a failed build, a failed write, then success. A
    // mesh has set its outcome with the triangle count already, and the last case leaves that
    // alone. A cancel during the writing ends up as a write problem here, which Finish turns into
    // "Cancelled".
    if (status == kMeshStatusStopped || status == kSectionStatusStopped)
      outcome = QStringLiteral("Cancelled; nothing was written.");
    else if (status[0] != '\0')
      outcome = QString::fromUtf8(status) + QStringLiteral("; nothing was written.");
    else if (!problem.isEmpty())
      outcome = QStringLiteral("Cannot write ") + name + QStringLiteral(": ") + problem;
    else if (outcome.isEmpty())
      outcome = QStringLiteral("Written: ") + name;
  }
  return outcome;
}

void CExportDlg::OnExport() {
  if (Working()) return;
  const QString name = file_->text().trimmed();
  if (name.isEmpty()) {
    status_->setText(QStringLiteral("Give a file name to export to."));
    return;
  }
  const Kind kind = CurrentKind();
  if (!IsSolid(kind)) {
    // Pictures are saved on this thread before the call returns, so they need neither timer nor
    // Cancel. An empty callback is reported as a problem rather than called.
    const QString problem = savePicture_ ? savePicture_(kind, name) : QStringLiteral("no picture");
    status_->setText(problem.isEmpty()
                         ? QStringLiteral("Written: ") + name
                         : QStringLiteral("Cannot write ") + name + QStringLiteral(": ") + problem);
    return;
  }
  // The worker gets copies of everything it uses.
  SolidShape shape;
  shape.side = solid_->currentIndex() == 0 ? MeshSolid::Negative : MeshSolid::Positive;
  shape.thickness = thickness_->value();
  const unsigned cells = static_cast<unsigned>(cells_->value());
  const double scale = IsSheets(kind) ? scale_->value() : meshScale_->value();
  const SheetAxis axis = kSheetAxes[std::max(0, axis_->currentIndex())];
  const PlotParameters p = parameters_;
  // Cleared before the thread starts: a stop left from an earlier cancel would end the new job at
  // once.
  stop_ = false;
  finished_ = false;
  done_ = 0;
  total_ = 0;
  outcome_.clear();
  // Made here and committed by Finish, on this thread: a Cancel pressed before Finish,
  // however soon the worker ends, leaves the old file as it was.
  saving_ = std::make_unique<QSaveFile>(name);
  // Disabling solidOptions_ disables the controls inside it. The cancel button is left out, as it
  // is the way to stop the work.
  for (QWidget* w :
       std::initializer_list<QWidget*>{format_, file_, browse_, solidOptions_, export_})
    w->setEnabled(false);
  cancel_->setText(QStringLiteral("Cancel"));
  progress_->setRange(0, 0);  // busy until the first count arrives
  status_->setText(IsSheets(kind) ? QStringLiteral("Cutting the sections...")
                                  : QStringLiteral("Meshing the solid..."));
  // The job is moved into the thread, but the file is a reference to what saving_ holds, so
  // saving_ must stay until the worker is joined.
  worker_ = std::thread(
      [this, job = SolidJob{kind, name, shape, cells, scale, axis, p}, &file = *saving_] {
        outcome_ = RunSolidJob(job, file);
        // Stored last: this atomic store is what lets the dialog read outcome_, a plain string,
        // without a lock.
        finished_ = true;
      });
  timer_->start();
}

// Each count is read once, so the range and the test use the same total. With 50 of 200 done the
// bar stands at a quarter.
void CExportDlg::OnTick() {
  const unsigned total = total_, done = done_;
  if (total > 0) {
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(static_cast<int>(done));
  }
  if (finished_) Finish();
}

// Back to idle. The join comes before outcome_ and saving_ are used, and it also makes Working()
// false, so that a new export or closing is possible again.
void CExportDlg::Finish() {
  timer_->stop();
  worker_.join();
  finished_ = false;
  // The file is put in place only now, unless Cancel was pressed while the dialog worked.
  if (saving_->isOpen()) {
    if (stop_) {
      saving_->cancelWriting();
      saving_->commit();  // drops the new file and closes it
      outcome_ = QStringLiteral("Cancelled; nothing was written.");
    } else if (!saving_->commit()) {
      outcome_ = QStringLiteral("Cannot write ") + saving_->fileName() + QStringLiteral(": ") +
                 saving_->errorString();
    }
  } else if (stop_) {
    // The file was never opened, or WriteWhole dropped it already. The worker's text stands unless
    // the user cancelled, since the cancel may have caused the failure it tells of.
    outcome_ = QStringLiteral("Cancelled; nothing was written.");
  }
  saving_.reset();
  status_->setText(outcome_);
  progress_->setRange(0, 1);
  // The bar is filled by the wording: a success text must go on starting with "Written", or the
  // bar ends empty.
  progress_->setValue(outcome_.startsWith(QStringLiteral("Written")) ? 1 : 0);
  for (QWidget* w :
       std::initializer_list<QWidget*>{format_, file_, browse_, solidOptions_, export_})
    w->setEnabled(true);
  cancel_->setText(QStringLiteral("Close"));
}

// Reached by the Close or Cancel button and by Escape. While the worker runs it only asks for a
// stop and keeps the dialog open; once Finish has run, the next call closes it.
void CExportDlg::reject() {
  if (Working()) {
    // Cancel: the worker stops at its next poll; Finish reports it.
    stop_ = true;
    status_->setText(QStringLiteral("Cancelling..."));
    return;
  }
  QDialog::reject();
}
