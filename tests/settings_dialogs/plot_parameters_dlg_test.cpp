// The Edit Plot Parameters dialog, driven through its controls against a store of its
// own per test: opening, Test, OK, the order and checks of the exchange, radio buttons,
// colours, and the surface library (New, Delete, Defaults, a change of surface).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/data_exchange.h"
#include "dialogs/dialog_units.h"
#include "dialogs/gui_test_support.h"
#include "expression/equation.h"
#include "resources/resource.h"
#include "settings/registry.h"
#include "settings/seed_library.h"
#include "settings/surface_library.h"
#include "settings/test_records.h"
#include "store/reg_store.h"
#include "settings_dialogs/color_dialog.h"
#include "settings_dialogs/plot_parameters_dlg.h"

using guitest::ControlById;
using guitest::RunWithModal;

#ifndef ORVANE_STORE_WRITER
#error "ORVANE_STORE_WRITER must name the store writer program"
#endif

namespace {

// Answers the message boxes in turn (IDOK once the answers run out) and records them.
class Answers {
 public:
  // The handler keeps a pointer to this object, so each later message box is answered from
  // answers_ and no real box is shown. Answers are used from the front: Answers({IDCANCEL, IDOK})
  // cancels the first box, accepts the second, and accepts any that follow. A test that expects no
  // box still needs one of these, and checks that texts is empty.
  explicit Answers(std::deque<int> answers = {}) : answers_(std::move(answers)) {
    previous_ = SetMessageBoxHandler([this](const std::string& text, unsigned type) {
      texts << QString::fromStdString(text);
      types.push_back(type);
      if (answers_.empty()) return IDOK;
      const int answer = answers_.front();
      answers_.pop_front();
      return answer;
    });
  }
  // Puts back the handler found at construction, so nested objects must end in reverse order, as
  // local variables do. In a test with two of them, the younger one gets all boxes while it lives
  // and the older one's texts stop growing.
  ~Answers() { SetMessageBoxHandler(previous_); }
  // The installed handler holds the address of the original, and the destructor undoes one
  // installation, so a copy would restore the handler twice.
  Answers(const Answers&) = delete;
  Answers& operator=(const Answers&) = delete;

  // Both lists grow by one per box, so texts[i] and types[i] belong to the same box. The types are
  // the raw flags; tests mask them with 0x0F to compare the button set without the icon and other
  // bits.
  QStringList texts;
  std::vector<unsigned> types;

 private:
  std::deque<int> answers_;
  MessageBoxHandler previous_;
};

// Puts a colour dialog in place that answers with the colours in turn (Cancel once they
// run out) and records the colour it was opened with.
class ColorAnswers {
 public:
  // The colour is passed in and out by the same reference. A Cancel returns false and leaves it as
  // it was, so the caller must not take it as a new choice. ColorAnswers with an empty list
  // therefore cancels from the first opening on.
  explicit ColorAnswers(std::deque<std::uint32_t> colors) : colors_(std::move(colors)) {
    previous_ = SetColorDialogHandler([this](std::uint32_t& color) {
      // Recorded before the answer overwrites it; afterwards the starting colour would be lost.
      openedWith.push_back(color);
      if (colors_.empty()) return false;
      color = colors_.front();
      colors_.pop_front();
      return true;
    });
  }
  ~ColorAnswers() { SetColorDialogHandler(previous_); }
  ColorAnswers(const ColorAnswers&) = delete;
  ColorAnswers& operator=(const ColorAnswers&) = delete;

  std::vector<std::uint32_t> openedWith;

 private:
  std::deque<std::uint32_t> colors_;
  ColorDialogHandler previous_;
};

// Works on its own copies of the name and the record, so the caller's stay as they were whatever
// the save does to its arguments. The result of the save is dropped; a failure shows only when the
// test reads the surface or opens the dialog.
void StoreSurface(const std::string& name, PlotParameters p) {
  std::string surface = name;
  SaveSurface(surface, p);
}

// The record starts with the defaults, and a failed read only writes a warning to the log. It does
// not fail the test by itself: the comparison made with the returned record has to do that.
PlotParameters StoredSurface(const std::string& name) {
  PlotParameters p;
  if (ReadSurface(name, p) != 0) qWarning("no surface %s", name.c_str());
  return p;
}

// The stored text of a value, or "(none)".
QString StoredText(const std::string& surface, const std::string& value) {
  RegKey key;
  std::string path = std::string(kSurfacesKey) + "\\" + surface;
  // The 0 asks for an existing key only, which is what lets this helper tell a missing surface
  // from an empty one. switchSurfaces passes 1 where it wants the key made.
  if (OpenRegKey(path, 0, key) != 0) return "(no key)";
  std::string text = "(none)";
  // The result is not looked at; a missing value is told by the text staying as it was preset.
  // Unlike StoredSurface, this shows the form a number has in the store, such as "   3.00000", ten
  // characters wide with five decimals.
  GetRegText(key, value, text);
  CloseRegKey(key);
  return QString::fromStdString(text);
}

// The names of the values a surface key holds; "(no key)" when it is missing.
QStringList StoredValueNames(const std::string& surface) {
  RegKey key;
  if (OpenRegKey(std::string(kSurfacesKey) + "\\" + surface, 0, key) != 0) return {"(no key)"};
  QStringList names;
  char buffer[200];
  // Values are read by position from 0 until a call fails, so an empty key gives an empty list.
  // That differs from the single entry "(no key)", and tests use it to prove that a surface exists
  // with nothing stored in it.
  for (std::uint32_t i = 0; EnumRegValue(key, i, buffer, sizeof buffer) == 0; ++i) names << buffer;
  CloseRegKey(key);
  return names;
}

// Keeps the order ListSurfaces gives. The tests compare the whole list with the entries of the
// dialog's surface list, so the order counts as well as the names.
QStringList StoredSurfaces() {
  std::vector<std::string> names;
  ListSurfaces(names);
  QStringList out;
  for (const auto& n : names) out << QString::fromStdString(n);
  return out;
}

// Asks whether the value itself is in the store, without going through GetCurrentSurface. It is
// false when the settings key is missing and also when the key is there without the value, the
// state a first opening ended by Cancel leaves.
bool CurrentSurfaceStored() {
  RegKey key;
  if (OpenRegKey(kSettingsKey, 0, key) != 0) return false;
  char buffer[200];
  const bool stored = GetRegString(key, kCurrentSurfaceValue, buffer, sizeof buffer) == 0;
  CloseRegKey(key);
  return stored;
}

// Reads the entries by index without opening the list. That matters for the program list, where
// opening is itself an action that compiles the equation.
QStringList Entries(const QComboBox* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
  return out;
}

// The dialog is itself a PlotParameters, so its fields can be compared with a record in one step.
// The result is a reference and follows the dialog; a test that needs the values of one moment
// copies them into a record first.
const PlotParameters& Fields(const CPlotParametersDlg& d) {
  return static_cast<const PlotParameters&>(d);
}

// The dialog as the Draw Plot command runs it: with an equation of its own.
struct Dialog {
  // Declared before the dialog, so it is built first and destroyed last. The dialog compiles into
  // this object and must not outlive it.
  std::unique_ptr<CEquation> equation = std::make_unique<CEquation>();
  CPlotParametersDlg d;

  // Without this call Test does nothing and OK refuses with "Plot equation errors"; the tests that
  // build a bare CPlotParametersDlg check just that.
  Dialog() { d.SetEquation(*equation); }
  // Shows it without a modal loop; the first showing runs OnInitDialog.
  void Open() { d.show(); }

  // For a check box this gives its label, not its state: "Show Color" whether checked or not. Use
  // Checked for the state.
  QString Text(int id) const { return QString::fromStdString(d.GetDlgItemText(id)); }
  // Goes through key events as a user's typing does, so the fields of the dialog stay untouched
  // until an exchange. Key clicks add to the text present, hence the clear first; an empty text
  // leaves the box empty.
  void Type(int id, const QString& text) {
    auto* edit = d.DlgItem<QLineEdit>(id);
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  // Serves push buttons and radio buttons alike. Qt ignores click() on a disabled button, so a
  // button that is wrongly disabled shows up as a missing effect, not as an error here.
  void Click(int id) { d.DlgItem<QAbstractButton>(id)->click(); }
  int Checked(int id) const { return d.IsDlgButtonChecked(id); }
  QComboBox* SurfaceList() const { return d.DlgItem<QComboBox>(IDC_SURFACE_LIST); }
  QComboBox* ProgramList() const { return d.DlgItem<QComboBox>(IDC_VIEW_PROGRAM); }
  // The user picks entry name in the surface list.
  void Choose(const QString& name) {
    QComboBox* list = SurfaceList();
    // MatchFixedString alone ignores case; with the second flag the entry must match exactly.
    const int index = list->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // A failed check returns from this helper only. The test is marked as failed but its body goes
    // on with the old surface, so later messages may just follow from this one.
    QVERIFY2(index >= 0, qPrintable(name));
    list->setCurrentIndex(index);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand. Without it the list would show the new name while the dialog stayed on the old
    // surface.
    emit list->activated(index);
  }
  // The colour in the middle of a swatch, as it is drawn.
  QColor Swatch(int id) const {
    // Renders the widget and reads one pixel, so it checks what is painted and not what the field
    // holds. The middle keeps clear of any frame.
    QWidget* swatch = d.GetDlgItem(id);
    return swatch->grab().toImage().pixelColor(swatch->width() / 2, swatch->height() / 2);
  }
};

// The exchanged controls in the order of the exchange, with the fields they fill and a
// valid text that differs from the default. Check boxes take "1" / "0".
struct Exchanged {
  int id;
  const char* field;  // nullptr for the Status box, which no record holds
  const char* typed;
};
// The order is part of what is tested. An exchange stops at the first bad control, so fields above
// it have new values and fields below keep their old ones. With a bad Plot Scale, XMin to
// RemoveHidden are taken, while the contours, the sphere, the constants and the equation are not.
// Radio buttons and colours are absent because they are not typed.
const Exchanged kExchangeOrder[] = {
    {IDC_XMIN, "XMin", "-1.5"},
    {IDC_XMAX, "XMax", "2.5"},
    {IDC_YMIN, "YMin", "-3.5"},
    {IDC_YMAX, "YMax", "4.5"},
    {IDC_ZMIN, "ZMin", "-5.5"},
    {IDC_ZMAX, "ZMax", "6.5"},
    {IDC_ZROTATE, "ZRotate", "33"},
    {IDC_XYTILT, "XYTilt", "44"},
    {IDC_SHOW_COLOR, "ShowColor", "1"},
    {IDC_REMOVE_HIDDEN, "RemoveHidden", "0"},
    {IDC_PLOT_SCALE, "PlotScale", "0.5"},
    {IDC_NZPLANES, "nZPlanes", "77"},
    {IDC_SPHERE_RADIUS, "SphereRadius", "9"},
    {IDC_SPHERE_XCENTER, "SphereXCenter", "1"},
    {IDC_SPHERE_YCENTER, "SphereYCenter", "2"},
    {IDC_SPHERE_ZCENTER, "SphereZCenter", "3"},
    {IDC_INVERT_CLIP, "InvertClip", "1"},
    {IDC_C1, "C1", "11"},
    {IDC_C2, "C2", "12"},
    {IDC_C3, "C3", "13"},
    {IDC_C4, "C4", "14"},
    {IDC_C5, "C5", "15"},
    {IDC_C6, "C6", "16"},
    {IDC_C7, "C7", "17"},
    {IDC_C8, "C8", "18"},
    {IDC_STATUS, nullptr, ""},
    {IDC_PLOT_EQUATION, "PlotEquation", "x+y"},
    {IDC_SHOW_AXIS, "ShowAxis", "1"},
};

// Finds the field by its name in kPlotFields and converts the text by its kind. A name not in the
// table changes nothing. The conversions throw on text that does not start with a number, so for
// numeric fields pass only text that can be read.
void SetField(PlotParameters& p, const char* name, const std::string& text) {
  for (const PlotField& f : kPlotFields) {
    if (std::string(f.name) != name) continue;
    switch (f.kind) {
      case FieldKind::Text:
        p.*f.text = text;
        break;
      case FieldKind::Real:
        p.*f.real = std::stod(text);
        break;
      case FieldKind::Dword:
        p.*f.dword = static_cast<std::uint32_t>(std::stoul(text));
        break;
    }
  }
}

}  // namespace

// Qt Test runs init and cleanup around every test function and, where there is a _data function of
// the same name, around every one of its rows. Each row therefore starts on a store of its own,
// and no test may count on what an earlier one saved.
class PlotParametersDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void layout();
  void opensOnEmptyStore();
  void opensOnCurrentSurface();
  void testEquation_data();
  void testEquation();
  void okRefusedWithEquationErrors();
  void warningsBesideStatusAndOneQuestion();
  void restoreBuiltIn();
  void okWithPlotScaleOutOfRange();
  void okReturnsTheValuesOnScreen();
  void endingTheDialog_data();
  void endingTheDialog();
  void exchangeOrder_data();
  void exchangeOrder();
  void typedTextSurvivesRepaintsAndMessages();
  void radioClickDiscardsTypedValue_data();
  void radioClickDiscardsTypedValue();
  void storedClipMode_data();
  void storedClipMode();
  void newSurface_data();
  void newSurface();
  void switchSurfaces();
  void deleteSurface_data();
  void deleteSurface();
  void defaults();
  void colorButtons_data();
  void colorButtons();
  void syntaxAndHelp_data();
  void syntaxAndHelp();
  void busyStore();
  void unusableStore_data();
  void unusableStore();

 private:
  // Holds the store file of the running test. It is replaced in init and emptied in cleanup, so
  // paths built from it are good within one row only.
  std::unique_ptr<QTemporaryDir> dir_;
};

// The directory is new and the file in it does not exist yet, so every test begins with an empty
// store. The path is set for the whole process: the dialog and the helpers above all reach the
// same file without being told.
void PlotParametersDlgTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  UseSettingsFile(dir_->filePath("registry.sqlite").toStdString());
}

// Turns to another file name before the directory goes, so that the test's own store is no longer
// the one in use when it is deleted. Windows refuses to delete a file that is still open.
void PlotParametersDlgTest::cleanup() {
  UseSettingsFile(dir_->filePath("unused.sqlite").toStdString());
  dir_.reset();
}

// Places are given in dialog units and converted for the dialog's font, so the table holds for any
// font size. The dialog is never shown here: the controls, their texts and the title must be there
// once it is constructed, before OnInitDialog runs.
void PlotParametersDlgTest::layout() {
  struct Control {
    int id;
    const char* text;
    int x, y, cx, cy;
  };
  // Every numbered control at its place in dialog units, with its text. The Invert check
  // box and the two range radio buttons are 10 units high: at 8 their indicators are cut.
  const Control controls[] = {
      {IDC_NEW_SURFACE, "New", 18, 38, 30, 14},
      {IDC_DELETE_SURFACE, "Delete", 51, 38, 32, 14},
      {IDC_DEFAULTS, "Defaults", 86, 38, 35, 14},
      {IDC_RESTORE_BUILTIN, "Restore Built-in", 124, 38, 55, 14},
      {IDC_LINE_COLOR, "Line Color", 210, 18, 41, 15},
      {IDC_LINE_COLOR_SWATCH, "", 252, 18, 19, 15},
      {IDC_BACK_COLOR, "Back Color", 210, 37, 41, 15},
      {IDC_BACK_COLOR_SWATCH, "", 252, 37, 19, 15},
      {IDC_PARAMETERS_HELP, "Help", 298, 14, 31, 17},
      {IDOK, "OK", 342, 14, 31, 17},
      {IDC_SAVE, "Save", 298, 39, 31, 17},
      {IDC_PARAMETERS_CANCEL, "Cancel", 342, 39, 31, 17},
      {IDC_TEST, "Test", 24, 77, 33, 11},
      {IDC_SYNTAX, "Syntax", 24, 92, 33, 11},
      {IDC_C1, "", 80, 76, 37, 12},
      {IDC_C2, "", 136, 76, 37, 12},
      {IDC_C3, "", 192, 76, 37, 12},
      {IDC_C4, "", 248, 76, 37, 12},
      {IDC_C5, "", 80, 92, 37, 12},
      {IDC_C6, "", 136, 92, 37, 12},
      {IDC_C7, "", 192, 92, 37, 12},
      {IDC_C8, "", 248, 92, 37, 12},
      {IDC_PLOT_EQUATION, "", 51, 111, 316, 12},
      {IDC_STATUS, "", 51, 127, 316, 12},
      {IDC_XYTILT, "", 63, 174, 25, 12},
      {IDC_ZROTATE, "", 63, 190, 25, 12},
      {IDC_CLIP_NONE, "None", 142, 169, 31, 10},
      {IDC_INVERT_CLIP, "Invert", 108, 181, 32, 10},
      {IDC_CLIP_CUBE, "Cube", 142, 181, 33, 10},
      {IDC_CLIP_SPHERE, "Sphere", 142, 193, 35, 10},
      {IDC_PLOT_SCALE, "", 80, 221, 25, 12},
      {IDC_NZPLANES, "", 80, 237, 25, 12},
      {IDC_REMOVE_HIDDEN, "Hidden Line", 120, 222, 52, 12},
      {IDC_SHOW_COLOR, "Show Color", 120, 238, 52, 10},
      {IDC_SHOW_AXIS, "Show Axis", 120, 251, 52, 12},
      {IDC_USE_CUBE, "", 249, 172, 12, 10},
      {IDC_USE_SPHERE, "", 335, 172, 11, 10},
      {IDC_XMIN, "", 223, 205, 25, 12},
      {IDC_XMAX, "", 253, 205, 25, 12},
      {IDC_YMIN, "", 223, 221, 25, 12},
      {IDC_YMAX, "", 253, 221, 25, 12},
      {IDC_ZMIN, "", 223, 237, 25, 12},
      {IDC_ZMAX, "", 253, 237, 25, 12},
      {IDC_SPHERE_RADIUS, "", 325, 192, 25, 12},
      {IDC_SPHERE_XCENTER, "", 325, 207, 25, 12},
      {IDC_SPHERE_YCENTER, "", 325, 222, 25, 12},
      {IDC_SPHERE_ZCENTER, "", 325, 238, 25, 12},
  };
  CPlotParametersDlg d;
  const DialogUnits units(d.font());
  QCOMPARE(d.windowTitle(), QString("Edit Plot Parameters"));
  QCOMPARE(d.size(), QSize(units.X(397), units.Y(285)));
  for (const Control& c : controls) {
    QWidget* w = d.GetDlgItem(c.id);
    QVERIFY2(w != nullptr, qPrintable(QString::number(c.id)));
    // A widget's geometry is relative to its parent, so this also requires that the control is not
    // moved into a nested panel with an origin of its own. The match is exact to the pixel.
    QCOMPARE(w->geometry(), units.Rect(c.x, c.y, c.cx, c.cy));
    QCOMPARE(ControlText(w), QString(c.text));
  }
  // Enter in an edit box ends the dialog through this button, which endingTheDialog relies on.
  QVERIFY(d.DlgItem<QPushButton>(IDOK)->isDefault());
  QVERIFY(d.DlgItem<QLineEdit>(IDC_STATUS)->isReadOnly());
  for (int id : {IDC_SURFACE_LIST, IDC_VIEW_PROGRAM}) {
    QVERIFY(d.DlgItem<QComboBox>(id) != nullptr);
    QVERIFY(!d.DlgItem<QComboBox>(id)->isEditable());
  }
  // Only the corner is compared for the two lists; the 1 by 1 size merely completes the rectangle.
  QCOMPARE(d.GetDlgItem(IDC_SURFACE_LIST)->pos(), units.Rect(21, 21, 1, 1).topLeft());
  QCOMPARE(d.GetDlgItem(IDC_VIEW_PROGRAM)->pos(), units.Rect(300, 91, 1, 1).topLeft());
  QCOMPARE(d.SurfaceName, std::string("Torus"));
}

// What the dialog shows is copied into local variables while it is open and compared after it has
// closed. A failed QCOMPARE returns from the function it stands in, and inside the callback that
// would be the callback, not the test.
void PlotParametersDlgTest::opensOnEmptyStore() {
  Answers answers;
  Dialog dialog;
  int result = 0;
  QMap<int, QString> texts;
  QMap<int, int> checks;
  QColor line, back;
  QStringList surfaces, program;
  bool runs = RunWithModal(
      [&] { result = dialog.d.DoModal(); },
      [&](QDialog&) {
        for (const Exchanged& e : kExchangeOrder) texts[e.id] = dialog.Text(e.id);
        for (int id : {IDC_SHOW_COLOR, IDC_REMOVE_HIDDEN, IDC_INVERT_CLIP, IDC_SHOW_AXIS,
                       IDC_CLIP_NONE, IDC_CLIP_CUBE, IDC_CLIP_SPHERE, IDC_USE_CUBE, IDC_USE_SPHERE})
          checks[id] = dialog.Checked(id);
        line = dialog.Swatch(IDC_LINE_COLOR_SWATCH);
        back = dialog.Swatch(IDC_BACK_COLOR_SWATCH);
        surfaces = Entries(dialog.SurfaceList());
        // The current entry is added behind the entries, so the expected list below names Torus
        // twice: once as the only entry and once as the chosen one.
        surfaces << dialog.SurfaceList()->currentText();
        program = Entries(dialog.ProgramList());
      },
      IDC_PARAMETERS_CANCEL);
  QVERIFY(runs);
  QCOMPARE(result, IDCANCEL);

  const QMap<int, QString> shown{
      {IDC_XMIN, "-10"},
      {IDC_XMAX, "10"},
      {IDC_YMIN, "-10"},
      {IDC_YMAX, "10"},
      {IDC_ZMIN, "-10"},
      {IDC_ZMAX, "10"},
      {IDC_ZROTATE, "70"},
      {IDC_XYTILT, "60"},
      {IDC_SHOW_COLOR, "Show Color"},
      {IDC_REMOVE_HIDDEN, "Hidden Line"},
      {IDC_PLOT_SCALE, "1"},
      {IDC_NZPLANES, "50"},
      {IDC_SPHERE_RADIUS, "12"},
      {IDC_SPHERE_XCENTER, "0"},
      {IDC_SPHERE_YCENTER, "0"},
      {IDC_SPHERE_ZCENTER, "0"},
      {IDC_INVERT_CLIP, "Invert"},
      {IDC_C1, "1"},
      {IDC_C2, "1"},
      {IDC_C3, "1"},
      {IDC_C4, "1"},
      {IDC_C5, "1"},
      {IDC_C6, "1"},
      {IDC_C7, "1"},
      {IDC_C8, "1"},
      {IDC_STATUS, ""},
      {IDC_PLOT_EQUATION, "2*sin(x*y/4)"},
      {IDC_SHOW_AXIS, "Show Axis"},
  };
  // Compares keys as well as texts, so adding a control to kExchangeOrder without its default here
  // fails the test.
  QCOMPARE(texts, shown);
  const QMap<int, int> checked{{IDC_SHOW_COLOR, 0},  {IDC_REMOVE_HIDDEN, 1}, {IDC_INVERT_CLIP, 0},
                               {IDC_SHOW_AXIS, 0},   {IDC_CLIP_NONE, 1},     {IDC_CLIP_CUBE, 0},
                               {IDC_CLIP_SPHERE, 0}, {IDC_USE_CUBE, 1},      {IDC_USE_SPHERE, 0}};
  QCOMPARE(checks, checked);
  QCOMPARE(line, QColor(Qt::black));
  QCOMPARE(back, QColor(Qt::white));
  QCOMPARE(surfaces, (QStringList{"Torus", "Torus"}));
  QCOMPARE(program, QStringList());
  QCOMPARE(Fields(dialog.d), PlotParameters());
  QCOMPARE(dialog.d.EquationOk, 0);
  // The first opening made the settings key and an empty Torus; Cancel stored nothing.
  QCOMPARE(StoredSurfaces(), QStringList{"Torus"});
  QCOMPARE(StoredValueNames("Torus"), QStringList());
  QVERIFY(!CurrentSurfaceStored());
  QCOMPARE(answers.texts, QStringList());
}

void PlotParametersDlgTest::opensOnCurrentSurface() {
  // Sphere is current and lacks two values: those show their defaults, not another
  // surface's.
  StoreSurface("Knot", DistinctRecord(1));
  // Saved after Knot, whose values differ in every seeded field. A value taken from the wrong
  // surface would show: Knot has XMin -1.25001 and line colour 0x102031.
  StoreSurface("Sphere", DistinctRecord(2));
  RegKey key;
  QCOMPARE(OpenRegKey(std::string(kSurfacesKey) + "\\Sphere", 0, key), 0);
  DeleteRegValue(key, "LineColor");
  DeleteRegValue(key, "XMin");
  CloseRegKey(key);
  std::string current = "Knot";
  SetCurrentSurface(current, "Sphere");

  Answers answers;
  Dialog dialog;
  dialog.Open();
  // The two values removed from the store are expected at their defaults, the others as seed 2
  // gives them, for instance XMax 2 + 0.25 = 2.25.
  PlotParameters expected = DistinctRecord(2);
  expected.LineColor = 0;
  expected.XMin = -10;
  QCOMPARE(Fields(dialog.d), expected);
  QCOMPARE(dialog.d.SurfaceName, std::string("Sphere"));
  QCOMPARE(Entries(dialog.SurfaceList()), (QStringList{"Knot", "Sphere"}));
  QCOMPARE(dialog.SurfaceList()->currentText(), QString("Sphere"));
  QCOMPARE(dialog.Text(IDC_PLOT_EQUATION), QString("x^2+y^2+z^2-2"));
  QCOMPARE(dialog.Text(IDC_XMAX), QString("2.25"));
  QCOMPARE(dialog.Checked(IDC_CLIP_SPHERE), 1);
  QCOMPARE(dialog.Checked(IDC_USE_SPHERE), 1);
  QCOMPARE(dialog.Checked(IDC_USE_CUBE), 0);
  QCOMPARE(dialog.Swatch(IDC_LINE_COLOR_SWATCH), QColor(Qt::black));
  // Colours are stored with red in the lowest byte: 0x405060 is red 0x60, green 0x50 and blue
  // 0x40, the reverse of how the number reads.
  QCOMPARE(dialog.Swatch(IDC_BACK_COLOR_SWATCH), QColor(0x60, 0x50, 0x40));
  QCOMPARE(answers.texts, QStringList());
}

void PlotParametersDlgTest::testEquation_data() {
  QTest::addColumn<QString>("equation");
  QTest::addColumn<QString>("c3");
  QTest::addColumn<bool>("byOpeningTheList");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QStringList>("listing");
  QTest::addColumn<int>("ok");

  // The listing is in postfix order, operands before their operator, with a four-digit position in
  // front of each step.
  const QStringList xPlusY{"0000: x;", "0001: y;", "0002: +;"};
  QTest::newRow("good") << "x+y"
                        << "1" << false << "Ok" << xPlusY << 1;
  QTest::newRow("good, the list opening") << "x+y"
                                          << "1" << true << "Ok" << xPlusY << 1;
  // The constant is compiled ahead of the equation: steps 0 to 3 work out pi/4 and put it into c3,
  // steps 4 to 6 then read c3 and multiply by x.
  QTest::newRow("a constant that is an expression")
      << "c3*x"
      << "pi/4" << false << "Ok"
      << QStringList{"0000: pi;", "0001: 4.000000;", "0002: /;", "0003: c3=;",
                     "0004: c3;", "0005: x;",        "0006: *;"}
      << 1;
  // The text has seven characters, so column 8 is the place just after its end, where the
  // parenthesis is missed. "F" stands for the equation here; a bad constant is reported under its
  // own name, as in the C3 row.
  QTest::newRow("bad equation") << "2*sin(x"
                                << "1" << false << "[F @ Col:8] Missing closing parenthesis"
                                << QStringList() << 0;
  QTest::newRow("bad equation, the list opening")
      << "2*sin(x"
      << "1" << true << "[F @ Col:8] Missing closing parenthesis" << QStringList() << 0;
  // Column 2 is the parenthesis in "y)", counted within the constant's own text and not within the
  // equation.
  QTest::newRow("bad constant") << "x+y"
                                << "y)" << false << "[C3 @ Col:2] Missing opening parenthesis"
                                << QStringList() << 0;
}

void PlotParametersDlgTest::testEquation() {
  QFETCH(QString, equation);
  QFETCH(QString, c3);
  QFETCH(bool, byOpeningTheList);
  QFETCH(QString, status);
  QFETCH(QStringList, listing);
  QFETCH(int, ok);
  Answers answers;
  Dialog dialog;
  dialog.Open();
  // A good program listed first, so that a bad one must empty the list.
  dialog.Click(IDC_TEST);
  QVERIFY(dialog.ProgramList()->count() > 0);

  dialog.Type(IDC_PLOT_EQUATION, equation);
  dialog.Type(IDC_C3, c3);
  if (byOpeningTheList) {
    // Showing the list must compile just as the Test button does, so that the user never sees the
    // program of an older text.
    dialog.ProgramList()->showPopup();
    dialog.ProgramList()->hidePopup();
  } else {
    dialog.Click(IDC_TEST);
  }
  QCOMPARE(dialog.Text(IDC_STATUS), status);
  QCOMPARE(QString::fromStdString(dialog.d.Status), status);
  // The same status must reach three places: the box on screen, the field of the dialog and the
  // equation object the dialog compiles into.
  QCOMPARE(QString(dialog.equation->StatusText), status);
  QCOMPARE(Entries(dialog.ProgramList()), listing);
  // The list is filled but nothing in it is chosen.
  QCOMPARE(dialog.ProgramList()->currentIndex(), -1);
  QCOMPARE(dialog.d.EquationOk, ok);
  QCOMPARE(QString::fromStdString(dialog.d.PlotEquation), equation);
  QCOMPARE(answers.texts, QStringList());
  QVERIFY(dialog.d.isVisible());

  // Without an equation Test does nothing at all.
  CPlotParametersDlg alone;
  alone.show();
  // The typed 3 is the probe: had Test run the exchange, XMin would have become 3. It stays at its
  // default of -10, so the click returned before taking anything.
  alone.DlgItem<QLineEdit>(IDC_XMIN)->setText("3");
  alone.DlgItem<QPushButton>(IDC_TEST)->click();
  QCOMPARE(alone.XMin, -10.0);
  QCOMPARE(alone.GetDlgItemText(IDC_STATUS), std::string());
  QCOMPARE(alone.EquationOk, 0);
}

// A text that compiles but is very likely a mistake: Status stays "Ok", the warning line
// says where and how it is read, and OK asks once before it plots.
void PlotParametersDlgTest::warningsBesideStatusAndOneQuestion() {
  // The first OK click is answered Cancel and the second OK. Both clicks are made with the same
  // text, so this also shows that a declined question is asked again.
  Answers answers({IDCANCEL, IDOK});
  Dialog dialog;
  dialog.Open();
  dialog.Type(IDC_PLOT_EQUATION, "x^2+y^2+z^2-");
  dialog.Click(IDC_TEST);
  QCOMPARE(dialog.Text(IDC_STATUS), QString("Ok"));
  QCOMPARE(dialog.d.EquationOk, 1);
  // The text has twelve characters and the stray minus is the last of them, hence column 12.
  const QString warning =
      "[F @ Col:12] '-' has nothing after it and is dropped: read as 'x^2+y^2+z^2'";
  auto* line = dialog.d.DlgItem<QLabel>(IDC_WARNINGS);
  QVERIFY(line != nullptr);
  QCOMPARE(line->text(), "Warning: " + warning);
  // The tool tip holds the bare warnings, one per line; the prefix and the count belong to the
  // line on screen only.
  QCOMPARE(line->toolTip(), warning);
  QVERIFY(answers.texts.isEmpty());  // Test only shows it

  // OK asks once; Cancel keeps the dialog open and stores nothing.
  dialog.Click(IDOK);
  QCOMPARE(answers.texts, QStringList{warning + "\n\nPlot anyway?"});
  QCOMPARE(answers.types[0] & 0x0F, MB_OKCANCEL);
  QVERIFY(dialog.d.isVisible());
  // The question comes before the save, so a declined one leaves the store untouched.
  QVERIFY(!CurrentSurfaceStored());
  dialog.Click(IDOK);
  QCOMPARE(answers.texts.size(), 2);
  QVERIFY(!dialog.d.isVisible());
  QCOMPARE(dialog.d.result(), IDOK);
  QCOMPARE(dialog.equation->WarningCount, 1);

  // Several: the first and how many more; a sound text clears the line.
  Answers none;
  Dialog again;
  again.Open();
  // Both "2x" and "2y" give a warning. The line shows the first with "(and 1 more)", and the tool
  // tip shows two lines, which is one line break.
  again.Type(IDC_PLOT_EQUATION, "2x+2y");
  again.Click(IDC_TEST);
  auto* more = again.d.DlgItem<QLabel>(IDC_WARNINGS);
  QVERIFY(more->text().startsWith("Warning: [F @ Col:1] '2x' is read as the number 2"));
  QVERIFY(more->text().endsWith(" (and 1 more)"));
  QCOMPARE(more->toolTip().count('\n'), 1);
  // As much as fits in the line, cut only after a whole word.
  const QString whole = "Warning: " + more->toolTip().section('\n', 0, 0);
  QVERIFY(more->fontMetrics().horizontalAdvance(more->text()) <= more->width());
  QString shown = more->text();
  shown.chop(QString(" (and 1 more)").size());
  if (shown != whole) {
    QVERIFY(shown.endsWith(QString(" ") + QChar(0x2026)));
    // Drops the blank and the ellipsis. What is left must be followed by a blank in the full text,
    // which proves that the cut fell at the end of a word and not inside one.
    shown.chop(2);
    QVERIFY(whole.startsWith(shown + " "));
  }
  again.Type(IDC_PLOT_EQUATION, "2*x+2*y");
  again.Click(IDC_TEST);
  QCOMPARE(more->text(), QString());
  again.Click(IDOK);
  // This object was built after the first one and took over the boxes, so it proves that the OK
  // just above asked nothing.
  QVERIFY(none.texts.isEmpty());  // no question without warnings

  // Not a number anywhere in the region: said as the others are (it used to draw a blank
  // picture without a word).
  Dialog blank;
  blank.Open();
  // The base -1-x^2 is at most -1, and the square root of a negative number is not a real number,
  // so no point of the region gives a value even though the text compiles.
  blank.Type(IDC_PLOT_EQUATION, "(-1-x^2)^0.5");
  blank.Click(IDC_TEST);
  QCOMPARE(blank.d.DlgItem<QLabel>(IDC_WARNINGS)->text(),
           QString("Warning: ") + kNowhereANumberWarning);
}

void PlotParametersDlgTest::restoreBuiltIn() {
  ShippedLibrary().Load(ORVANE_SEED_FILE);
  // A second library of its own writes the shipped Gyroid into the store, while the dialog uses
  // the shared one loaded above. Both read the same seed file, so the dialog's restore must give
  // the same record.
  SeedLibrary shipped;
  QCOMPARE(shipped.Load(ORVANE_SEED_FILE), std::string());
  QVERIFY(shipped.Restore("Gyroid").empty());
  PlotParameters asShipped;
  // Read back from the store rather than from the seed file, so the comparison further down is
  // between two stored forms and is not upset by rounding on the way in.
  ReadSurface("Gyroid", asShipped);
  PlotParameters changed = asShipped;
  changed.PlotEquation = "x";
  changed.XYTilt = 12;
  std::string name = "Gyroid";
  SaveSurface(name, changed);
  std::string mine = "Mine";
  PlotParameters own;
  SaveSurface(mine, own);
  // Mine was saved last, so Gyroid is made current explicitly before the dialog opens.
  SetCurrentSurface(name, "Gyroid");

  Answers answers({IDCANCEL, IDOK});
  Dialog dialog;
  dialog.Open();
  QCOMPARE(dialog.Text(IDC_PLOT_EQUATION), QString("x"));
  QVERIFY(dialog.d.GetDlgItem(IDC_RESTORE_BUILTIN)->isEnabled());
  dialog.Click(IDC_RESTORE_BUILTIN);  // Cancel: nothing changes
  QCOMPARE(answers.texts, QStringList{"Restore Gyroid as shipped? Your changes to it are lost."});
  QCOMPARE(StoredSurface("Gyroid"), changed);
  QCOMPARE(dialog.Text(IDC_PLOT_EQUATION), QString("x"));
  dialog.Click(IDC_RESTORE_BUILTIN);  // OK
  QCOMPARE(StoredSurface("Gyroid"), asShipped);
  // The restored values must be on screen as well as in the store; otherwise the next save would
  // write the changed equation back.
  QCOMPARE(dialog.Text(IDC_PLOT_EQUATION), QString::fromStdString(asShipped.PlotEquation));
  QCOMPARE(dialog.Text(IDC_XYTILT), QString("60"));
  // A surface of one's own has nothing to restore.
  dialog.Choose("Mine");
  // The button follows the chosen surface: it was enabled for Gyroid and must be disabled once
  // Mine, which the shipped library does not have, is shown.
  QVERIFY(!dialog.d.GetDlgItem(IDC_RESTORE_BUILTIN)->isEnabled());
  ShippedLibrary().Load("");
}

void PlotParametersDlgTest::okRefusedWithEquationErrors() {
  Answers answers;
  Dialog dialog;
  dialog.Open();
  // The second operator, the asterisk, stands in column 3, where the status below places the
  // error.
  dialog.Type(IDC_PLOT_EQUATION, "x+*y");
  dialog.Type(IDC_XMIN, "3");
  // OK compiles before it saves. XMin was typed correctly, yet it must not reach the store while
  // the equation is bad.
  dialog.Click(IDOK);
  QCOMPARE(answers.texts, QStringList{"Plot equation errors"});
  QCOMPARE(answers.types[0] & 0x0F, MB_OK);
  QVERIFY(dialog.d.isVisible());
  QCOMPARE(dialog.Text(IDC_STATUS), QString("[F @ Col:3] Two adjacent operators"));
  QCOMPARE(dialog.d.EquationOk, 0);
  // Nothing was stored.
  QCOMPARE(StoredValueNames("Torus"), QStringList());
  QVERIFY(!CurrentSurfaceStored());

  // Mended, the same dialog closes with OK and stores the surface.
  dialog.Type(IDC_PLOT_EQUATION, "x+y");
  dialog.Click(IDOK);
  QVERIFY(!dialog.d.isVisible());
  QCOMPARE(dialog.d.result(), IDOK);
  QCOMPARE(dialog.d.EquationOk, 1);
  QCOMPARE(StoredSurface("Torus").XMin, 3.0);
  QCOMPARE(StoredSurface("Torus").PlotEquation, std::string("x+y"));

  // Without an equation to compile into, OK always refuses.
  Answers more;
  CPlotParametersDlg alone;
  alone.show();
  alone.DlgItem<QPushButton>(IDOK)->click();
  QCOMPARE(more.texts, QStringList{"Plot equation errors"});
  QVERIFY(alone.isVisible());
}

// A value outside its range does not stop the save. OK runs the exchange three times, and each run
// takes XMin and Plot Scale, complains at Plot Scale and stops there. The store ends up with the
// refused 5, while the dialog stays open with the cursor in that box.
void PlotParametersDlgTest::okWithPlotScaleOutOfRange() {
  Answers answers;
  Dialog dialog;
  dialog.Open();
  dialog.Type(IDC_XMIN, "3");            // before Plot Scale: taken
  dialog.Type(IDC_PLOT_SCALE, "5");      // out of range: taken, then refused
  dialog.Type(IDC_SPHERE_RADIUS, "20");  // after it: never taken
  dialog.Click(IDOK);

  const QString range = "Please enter a number between 0.01 and 1.";
  QCOMPARE(answers.texts, (QStringList{range, range, range}));  // test, save, final step
  QVERIFY(dialog.d.isVisible());
  QCOMPARE(dialog.d.focusWidget(), dialog.d.GetDlgItem(IDC_PLOT_SCALE));
  QCOMPARE(dialog.Text(IDC_SPHERE_RADIUS), QString("20"));
  // All 32 values stored, in their stored forms.
  QCOMPARE(StoredValueNames("Torus").size(), 32);
  QCOMPARE(StoredText("Torus", "XMin"), QString("   3.00000"));
  QCOMPARE(StoredText("Torus", "PlotScale"), QString("   5.00000"));
  // The 20 on screen lies behind the failing box in the exchange, so the save writes the default
  // radius of 12.
  QCOMPARE(StoredText("Torus", "SphereRadius"), QString("  12.00000"));
  QCOMPARE(StoredText("Torus", "ZRotate"), QString("  70.00000"));
  QCOMPARE(StoredText("Torus", "PlotEquation"), QString("2*sin(x*y/4)"));
  PlotParameters expected;
  expected.XMin = 3;
  expected.PlotScale = 5;
  QCOMPARE(StoredSurface("Torus"), expected);
  QCOMPARE(GetCurrentSurface(), std::string("Torus"));

  // 1 itself is in range: OK closes.
  answers.texts.clear();
  dialog.Type(IDC_PLOT_SCALE, "1");
  dialog.Click(IDOK);
  QCOMPARE(answers.texts, QStringList());
  QCOMPARE(dialog.d.result(), IDOK);
  // With Plot Scale mended the exchange runs to its end, and the radius typed long before is taken
  // at last.
  QCOMPARE(Fields(dialog.d).SphereRadius, 20.0);
}

void PlotParametersDlgTest::okReturnsTheValuesOnScreen() {
  // What the Draw Plot command reads after OK: every field as typed, and the program
  // compiled from the texts on screen in its equation.
  StoreSurface("Sphere", DistinctRecord(4));
  Answers answers;
  Dialog dialog;
  dialog.Open();
  // Clicked before anything is typed: a radio click shows the fields again and would throw away
  // text not yet taken.
  dialog.Click(IDC_CLIP_CUBE);
  PlotParameters expected = DistinctRecord(4);
  expected.ClipMode = 2;
  for (const Exchanged& e : kExchangeOrder) {
    if (e.field == nullptr) continue;
    // Check boxes are set by state, edit boxes by typing; the expected record is built in the same
    // pass from the same table.
    if (qobject_cast<QCheckBox*>(dialog.d.GetDlgItem(e.id))) {
      dialog.d.CheckDlgButton(e.id, std::atoi(e.typed));
    } else {
      dialog.Type(e.id, e.typed);
    }
    SetField(expected, e.field, e.typed);
  }
  dialog.Click(IDOK);
  const int result = dialog.d.result();
  QCOMPARE(result, IDOK);
  QCOMPARE(Fields(dialog.d), expected);
  QCOMPARE(StoredSurface("Sphere"), expected);
  // The typed equation is x+y, so 2 + 3 = 5. This shows that OK compiled the text on screen and
  // not the equation the surface was stored with.
  QCOMPARE(dialog.equation->Evaluate(2, 3, 0), 5.0);  // x+y
  QCOMPARE(answers.texts, QStringList());
}

void PlotParametersDlgTest::endingTheDialog_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("result");

  QTest::newRow("Cancel button") << "cancel" << IDCANCEL;
  QTest::newRow("Esc") << "esc" << IDCANCEL;
  QTest::newRow("close box") << "close" << IDCANCEL;
  QTest::newRow("Enter in an edit box") << "enter" << IDOK;
}

void PlotParametersDlgTest::endingTheDialog() {
  // The word picks the action taken inside the callback below; result is the code DoModal must
  // return for it.
  QFETCH(QString, how);
  QFETCH(int, result);
  Answers answers;
  Dialog dialog;
  int answer = 0;
  bool endedByIt = false;
  QVERIFY(RunWithModal([&] { answer = dialog.d.DoModal(); },
                       [&](QDialog& shown) {
                         dialog.Type(IDC_XMIN, "3");
                         // Test has already taken the 3 into the dialog's fields. Cancel, Esc and
                         // the close box must keep it out of the store all the same.
                         dialog.Click(IDC_TEST);
                         auto* edit = dialog.d.DlgItem<QLineEdit>(IDC_XMIN);
                         edit->setFocus();
                         if (how == "cancel") dialog.Click(IDC_PARAMETERS_CANCEL);
                         if (how == "esc") QTest::keyClick(edit, Qt::Key_Escape);
                         if (how == "close") shown.close();
                         if (how == "enter") QTest::keyClick(edit, Qt::Key_Return);
                         // Read while the callback still runs, before RunWithModal closes a dialog
                         // left open with its own code of -5. That code is in no row, so a dialog
                         // that did not end by the action itself cannot pass.
                         endedByIt = !shown.isVisible();
                       },
                       -5));
  QVERIFY(endedByIt);
  QCOMPARE(answer, result);
  QCOMPARE(answers.texts, QStringList());
  if (result == IDOK) {
    QCOMPARE(StoredSurface("Torus").XMin, 3.0);
    QCOMPARE(GetCurrentSurface(), std::string("Torus"));
  } else {
    QCOMPARE(StoredValueNames("Torus"), QStringList());  // Cancel stores nothing
    QVERIFY(!CurrentSurfaceStored());
  }
}

void PlotParametersDlgTest::exchangeOrder_data() {
  QTest::addColumn<int>("failing");  // the control that fails; 0 for none
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("keepsTyped");  // a range check keeps the value it refuses
  QTest::addColumn<QString>("message");

  const QString number = kMsgParseReal;
  QTest::newRow("all valid") << 0 << "" << false << "";
  QTest::newRow("XMin, the first") << IDC_XMIN << "abc" << false << number;
  // A comma is not accepted as a decimal point. ZMin, just before, is still taken; ZMax keeps its
  // default.
  QTest::newRow("ZMax after ZMin") << IDC_ZMAX << "1,5" << false << number;
  QTest::newRow("XYTilt after ZRotate") << IDC_XYTILT << "" << false << number;
  QTest::newRow("Plot Scale not a number") << IDC_PLOT_SCALE << "-.0" << false << number;
  QTest::newRow("Plot Scale too small")
      << IDC_PLOT_SCALE << "0.001" << true << "Please enter a number between 0.01 and 1.";
  // The two kinds of failure differ in what stays in the field. "-3" cannot be read as a count, so
  // the old value remains; 1001 is read, put into the field and then refused, so the field holds
  // 1001 after the failure.
  QTest::newRow("Contours negative")
      << IDC_NZPLANES << "-3" << false << "Please enter a positive integer.";
  QTest::newRow("Contours too many")
      << IDC_NZPLANES << "1001" << true << "Please enter an integer between 2 and 1000.";
  QTest::newRow("Contours too few")
      << IDC_NZPLANES << "1" << true << "Please enter an integer between 2 and 1000.";
  // The text is a well-formed number too large for a double, and it must get the same message as
  // text that is no number.
  QTest::newRow("Rad after the contours") << IDC_SPHERE_RADIUS << "1e999" << false << number;
  QTest::newRow("Z Ctr, the last number") << IDC_SPHERE_ZCENTER << "z" << false << number;
}

void PlotParametersDlgTest::exchangeOrder() {
  QFETCH(int, failing);
  QFETCH(QString, text);
  QFETCH(bool, keepsTyped);
  QFETCH(QString, message);
  Answers answers;
  Dialog dialog;
  dialog.Open();
  // Every control gets a new valid value, the failing one a bad one.
  PlotParameters expected;
  bool failed = false;
  for (const Exchanged& e : kExchangeOrder) {
    if (e.field == nullptr) continue;
    const bool isFailing = e.id == failing;
    if (qobject_cast<QCheckBox*>(dialog.d.GetDlgItem(e.id))) {
      dialog.d.CheckDlgButton(e.id, std::atoi(e.typed));
    } else {
      dialog.Type(e.id, isFailing ? text : QString(e.typed));
    }
    // The remaining controls still get their new text, but the expected record stops changing
    // here. That proves the exchange left them alone although valid values were waiting.
    if (failed) continue;
    if (isFailing) {
      failed = true;
      if (keepsTyped) SetField(expected, e.field, text.toStdString());
      continue;
    }
    SetField(expected, e.field, e.typed);
  }
  // Typing has not changed the fields, so this still holds the equation the dialog opened with. It
  // is needed at the end, when the exchange has stopped before reaching the equation.
  const PlotParameters before = Fields(dialog.d);
  const bool ok = dialog.d.UpdateData(true);
  QCOMPARE(ok, failing == 0);
  QCOMPARE(Fields(dialog.d), expected);
  QCOMPARE(answers.texts, message.isEmpty() ? QStringList() : QStringList{message});
  if (failing != 0) {
    QCOMPARE(dialog.d.focusWidget(), dialog.d.GetDlgItem(failing));
    // The whole bad text is selected so that typing replaces it at once; for the empty text the
    // selection is empty too.
    QCOMPARE(dialog.d.DlgItem<QLineEdit>(failing)->selectedText(), text);
  }
  // Test goes on whatever the exchange says.
  answers.texts.clear();
  dialog.Click(IDC_TEST);
  // Test runs the exchange again, so a bad control gives one more message, and only one.
  QCOMPARE(answers.texts.size(), failing == 0 ? 0 : 1);
  QCOMPARE(dialog.Text(IDC_STATUS), QString("Ok"));  // the equation compiles either way
  QCOMPARE(dialog.d.EquationOk, 1);
  // The equation comes after every control that fails in these rows. Test therefore compiles "x+y"
  // if all are valid and the old "2*sin(x*y/4)" if one is not.
  QCOMPARE(QString::fromStdString(dialog.d.PlotEquation),
           failing == 0 ? QString("x+y") : QString::fromStdString(before.PlotEquation));
}

void PlotParametersDlgTest::typedTextSurvivesRepaintsAndMessages() {
  Answers answers;
  Dialog dialog;
  dialog.Open();
  // An unexposed window gets no paint events, and then the repaints below would prove nothing.
  QVERIFY(QTest::qWaitForWindowExposed(&dialog.d));
  dialog.Type(IDC_XMIN, "3");
  dialog.Type(IDC_SPHERE_RADIUS, "20");
  dialog.d.repaint();
  dialog.d.update();
  // repaint() paints at once, but update() only queues a paint event, which needs the event loop
  // to run.
  QTest::qWait(20);
  QCOMPARE(dialog.Text(IDC_XMIN), QString("3"));
  QCOMPARE(dialog.d.XMin, -10.0);  // not yet taken
  // A message box of the exchange leaves what was typed after the failing box in place.
  dialog.Type(IDC_PLOT_SCALE, "x");
  dialog.Click(IDC_TEST);
  QCOMPARE(answers.texts, QStringList{kMsgParseReal});
  QTest::qWait(20);
  QCOMPARE(dialog.Text(IDC_PLOT_SCALE), QString("x"));
  QCOMPARE(dialog.Text(IDC_SPHERE_RADIUS), QString("20"));
  // Test took XMin, which comes before the bad Plot Scale, and did not reach the radius, which
  // keeps its default of 12 although 20 is on screen.
  QCOMPARE(dialog.d.XMin, 3.0);
  QCOMPARE(dialog.d.SphereRadius, 12.0);
}

void PlotParametersDlgTest::radioClickDiscardsTypedValue_data() {
  QTest::addColumn<int>("radio");
  QTest::addColumn<int>("clipMode");
  QTest::addColumn<int>("useSpherical");

  // The clip modes behind the buttons are 0, 2 and 3. Mode 1 has no button, so code that numbers
  // the buttons in a row would be wrong; storedClipMode covers it.
  QTest::newRow("None") << int(IDC_CLIP_NONE) << 0 << 0;
  QTest::newRow("Cube") << int(IDC_CLIP_CUBE) << 2 << 0;
  QTest::newRow("Sphere") << int(IDC_CLIP_SPHERE) << 3 << 0;
  QTest::newRow("range: sphere") << int(IDC_USE_SPHERE) << 0 << 1;
  // A click on the button already checked changes no value, yet it shows the fields again and so
  // drops typed text like the others.
  QTest::newRow("range: cube, already checked") << int(IDC_USE_CUBE) << 0 << 0;
}

void PlotParametersDlgTest::radioClickDiscardsTypedValue() {
  QFETCH(int, radio);
  QFETCH(int, clipMode);
  QFETCH(int, useSpherical);
  Answers answers;
  Dialog dialog;
  dialog.Open();
  dialog.Type(IDC_XMIN, "5");
  // A check box changed by hand is dropped as well, not just typed text: Show Axis was off in the
  // fields and must be off again after the click.
  dialog.d.CheckDlgButton(IDC_SHOW_AXIS, 1);
  dialog.Click(radio);
  QCOMPARE(dialog.Text(IDC_XMIN), QString("-10"));
  QCOMPARE(dialog.Checked(IDC_SHOW_AXIS), 0);
  QCOMPARE(dialog.d.XMin, -10.0);
  QCOMPARE(int(dialog.d.ClipMode), clipMode);
  QCOMPARE(int(dialog.d.UseSpherical), useSpherical);
  QCOMPARE(dialog.Checked(IDC_CLIP_NONE), clipMode == 0 ? 1 : 0);
  QCOMPARE(dialog.Checked(IDC_CLIP_CUBE), clipMode == 2 ? 1 : 0);
  QCOMPARE(dialog.Checked(IDC_CLIP_SPHERE), clipMode == 3 ? 1 : 0);
  QCOMPARE(dialog.Checked(IDC_USE_CUBE), useSpherical == 0 ? 1 : 0);
  QCOMPARE(dialog.Checked(IDC_USE_SPHERE), useSpherical);
  // Nothing is disabled by a radio button.
  for (const Exchanged& e : kExchangeOrder) QVERIFY(dialog.d.GetDlgItem(e.id)->isEnabled());
  QCOMPARE(answers.texts, QStringList());
}

void PlotParametersDlgTest::storedClipMode_data() {
  QTest::addColumn<int>("stored");
  QTest::addColumn<int>("loaded");

  QTest::newRow("1, the plotter's own: no radio checked") << 1 << 1;
  QTest::newRow("7 becomes 0") << 7 << 0;
  // Stored as an unsigned value this is 4294967295, far above 3, so it is reset like any other
  // unknown mode.
  QTest::newRow("-1 becomes 0") << -1 << 0;
  QTest::newRow("2") << 2 << 2;
}

void PlotParametersDlgTest::storedClipMode() {
  QFETCH(int, stored);
  QFETCH(int, loaded);
  PlotParameters p;
  p.ClipMode = static_cast<std::uint32_t>(stored);
  StoreSurface("Torus", p);
  Answers answers;
  Dialog dialog;
  dialog.Open();
  QCOMPARE(int(dialog.d.ClipMode), loaded);
  QCOMPARE(dialog.Checked(IDC_CLIP_NONE), loaded == 0 ? 1 : 0);
  QCOMPARE(dialog.Checked(IDC_CLIP_CUBE), loaded == 2 ? 1 : 0);
  QCOMPARE(dialog.Checked(IDC_CLIP_SPHERE), 0);
  // OK keeps it, and stores it.
  dialog.Click(IDOK);
  QCOMPARE(dialog.d.result(), IDOK);
  // With mode 1 none of the three buttons is checked. OK must keep the mode from the record and
  // not work it out from the buttons, which would turn it into 0.
  QCOMPARE(int(dialog.d.ClipMode), loaded);
  QCOMPARE(int(StoredSurface("Torus").ClipMode), loaded);
}

void PlotParametersDlgTest::newSurface_data() {
  QTest::addColumn<QStringList>("stored");  // the first one is current
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("closeWith");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<QString>("current");
  QTest::addColumn<QStringList>("after");

  QTest::newRow("a new name") << QStringList{"Sphere", "Torus"} << "Knot" << IDOK << QStringList()
                              << "Knot" << QStringList{"Knot", "Sphere", "Torus"};
  // Names that differ only in case are the same surface. The message quotes the name as typed, not
  // as stored.
  QTest::newRow("an existing name in another case")
      << QStringList{"Sphere", "Torus"} << "TORUS" << IDOK << QStringList{"TORUS already exists"}
      << "Sphere" << QStringList{"Sphere", "Torus"};
  // Leaving the name empty makes a surface called Torus, as the expected list shows.
  QTest::newRow("an empty name") << QStringList{"Sphere"} << "" << IDOK << QStringList() << "Torus"
                                 << QStringList{"Sphere", "Torus"};
  // The blanks are part of the name, and the leading one puts it before Sphere in the list.
  QTest::newRow("spaces kept") << QStringList{"Sphere"} << " Knot " << IDOK << QStringList()
                               << " Knot " << QStringList{" Knot ", "Sphere"};
  // A backslash separates the levels of a key path, so such a name would reach for a key inside
  // another surface.
  QTest::newRow("a backslash") << QStringList{"Sphere"} << "a\\b" << IDOK
                               << QStringList{"A surface name cannot contain a backslash (\\)."}
                               << "Sphere" << QStringList{"Sphere"};
  QTest::newRow("Cancel") << QStringList{"Sphere"} << "Knot" << IDCANCEL << QStringList()
                          << "Sphere" << QStringList{"Sphere"};
}

void PlotParametersDlgTest::newSurface() {
  QFETCH(QStringList, stored);
  QFETCH(QString, typed);
  QFETCH(int, closeWith);
  QFETCH(QStringList, messages);
  QFETCH(QString, current);
  QFETCH(QStringList, after);
  // Saved from last to first, because the test counts on stored[0], the one saved last, being the
  // surface the dialog opens on.
  for (int i = stored.size() - 1; i >= 0; --i)
    StoreSurface(stored[i].toStdString(), DistinctRecord(i));
  Answers answers;
  Dialog dialog;
  dialog.Open();
  QCOMPARE(QString::fromStdString(dialog.d.SurfaceName), stored[0]);
  dialog.Type(IDC_XMIN, "-0.5");  // an edit never saved

  QString caption;
  // The click does not return until the name dialog has closed; the name is typed from the
  // callback while the click is still in progress, and closeWith then ends it.
  QVERIFY(RunWithModal([&] { dialog.Click(IDC_NEW_SURFACE); },
                       [&](QDialog& shown) {
                         caption = shown.windowTitle();
                         QTest::keyClicks(ControlById<QLineEdit>(shown, IDC_NEW_SURFACE_NAME),
                                          typed);
                       },
                       closeWith));
  QCOMPARE(caption, QString("New Surface"));
  QCOMPARE(answers.texts, messages);
  QCOMPARE(QString::fromStdString(dialog.d.SurfaceName), current);
  QCOMPARE(QString::fromStdString(GetCurrentSurface()), current);
  QCOMPARE(StoredSurfaces(), after);
  QCOMPARE(Entries(dialog.SurfaceList()), after);
  QCOMPARE(dialog.SurfaceList()->currentText(), current);
  // The surfaces there before are as they were; a new one holds the values on screen.
  for (int i = 0; i < stored.size(); ++i) {
    // When a new surface was made, this includes the one left: the -0.5 typed before went into the
    // new surface and not into the old one, whose XMin is still -0.25001.
    if (stored[i] != current) QCOMPARE(StoredSurface(stored[i].toStdString()), DistinctRecord(i));
  }
  if (current != stored[0]) {
    PlotParameters expected = DistinctRecord(0);
    expected.XMin = -0.5;
    QCOMPARE(StoredSurface(current.toStdString()), expected);
    QCOMPARE(dialog.Text(IDC_XMIN), QString("-0.5"));
  } else {
    QCOMPARE(dialog.Text(IDC_XMIN), QString("-0.5"));  // nothing refreshed
  }
}

void PlotParametersDlgTest::switchSurfaces() {
  // A stores everything; B only its equation and XMin.
  StoreSurface("A", DistinctRecord(1));
  RegKey key;
  // Passes 1 to create the key, then writes two values by hand. SaveSurface cannot be used here
  // because it writes all fields, and B has to be incomplete.
  QCOMPARE(OpenRegKey(std::string(kSurfacesKey) + "\\B", 1, key), 0);
  SetRegString(key, "PlotEquation", "x*y*z");
  SetRegDouble(key, "XMin", -3);
  CloseRegKey(key);
  std::string name;
  SetCurrentSurface(name, "A");

  Answers answers;
  Dialog dialog;
  dialog.Open();
  dialog.Type(IDC_YMAX, "7");  // an edit, saved with A on leaving it
  dialog.Choose("B");

  PlotParameters a = DistinctRecord(1);
  a.YMax = 7;
  QCOMPARE(StoredSurface("A"), a);
  // Showing B fills its gaps on screen only; the store still has just the two values until B
  // itself is saved.
  QCOMPARE(StoredValueNames("B"), (QStringList{"PlotEquation", "XMin"}));
  QCOMPARE(GetCurrentSurface(), std::string("B"));
  QCOMPARE(dialog.d.SurfaceName, std::string("B"));
  PlotParameters shown = a;  // what B lacks keeps the value on screen
  shown.PlotEquation = "x*y*z";
  shown.XMin = -3;
  QCOMPARE(Fields(dialog.d), shown);
  QCOMPARE(dialog.Text(IDC_PLOT_EQUATION), QString("x*y*z"));
  QCOMPARE(dialog.Text(IDC_XMIN), QString("-3"));
  QCOMPARE(dialog.Text(IDC_YMAX), QString("7"));
  QCOMPARE(dialog.SurfaceList()->currentText(), QString("B"));
  // B has no line colour, so the swatch keeps A's.
  QCOMPARE(dialog.Swatch(IDC_LINE_COLOR_SWATCH), ColorRefToQColor(a.LineColor));
  QCOMPARE(answers.texts, QStringList());

  // Back to A: B is stored whole now, with the values that were on screen.
  dialog.Choose("A");
  QCOMPARE(StoredSurface("B"), shown);
  QCOMPARE(StoredValueNames("B").size(), 32);
  QCOMPARE(Fields(dialog.d), a);

  // A bad value on screen: its message for the exchange and for the save; the surface
  // left is saved with what could be taken, and the next one loaded.
  dialog.Type(IDC_XMAX, "1");
  // The 0 can be read, so it is put into the field and then refused; the radius of 99 comes later
  // in the exchange and is never taken. A is therefore saved with XMax 1 and 0 contours but its
  // old radius.
  dialog.Type(IDC_NZPLANES, "0");
  dialog.Type(IDC_SPHERE_RADIUS, "99");
  dialog.Choose("B");
  const QString range = "Please enter an integer between 2 and 1000.";
  QCOMPARE(answers.texts, (QStringList{range, range}));
  PlotParameters left = a;
  left.XMax = 1;
  left.nZPlanes = 0;
  QCOMPARE(StoredSurface("A"), left);
  QCOMPARE(dialog.d.SurfaceName, std::string("B"));
  // B was saved whole in the step before, so nothing is carried over from A this time, and the bad
  // 0 contours are gone from the screen.
  QCOMPARE(Fields(dialog.d), shown);
}

void PlotParametersDlgTest::deleteSurface_data() {
  QTest::addColumn<QStringList>("stored");
  QTest::addColumn<QString>("current");
  QTest::addColumn<int>("answer");
  QTest::addColumn<QString>("next");
  QTest::addColumn<QStringList>("after");

  // After a deletion the dialog goes to the first entry of those left, not to the neighbour of the
  // deleted one.
  QTest::newRow("the first entry") << QStringList{"Sphere", "Torus", "Twist"} << "Torus" << IDOK
                                   << "Sphere" << QStringList{"Sphere", "Twist"};
  QTest::newRow("the second when the first is deleted")
      << QStringList{"Torus", "Twist"} << "Torus" << IDOK << "Twist" << QStringList{"Twist"};
  // Deleting the last surface makes one with the same name again, without values, so the list is
  // never empty.
  QTest::newRow("the only one stays current")
      << QStringList{"Torus"} << "Torus" << IDOK << "Torus" << QStringList{"Torus"};
  QTest::newRow("Cancel") << QStringList{"Torus", "Twist"} << "Torus" << IDCANCEL << "Torus"
                          << QStringList{"Torus", "Twist"};
}

void PlotParametersDlgTest::deleteSurface() {
  QFETCH(QStringList, stored);
  QFETCH(QString, current);
  QFETCH(int, answer);
  QFETCH(QString, next);
  QFETCH(QStringList, after);
  // Each surface has values of its own but lacks LineColor, so that what the next
  // surface lacks shows which values the dialog kept.
  for (int i = 0; i < stored.size(); ++i) {
    StoreSurface(stored[i].toStdString(), DistinctRecord(i + 1));
    RegKey key;
    QCOMPARE(OpenRegKey(std::string(kSurfacesKey) + "\\" + stored[i].toStdString(), 0, key), 0);
    DeleteRegValue(key, "LineColor");
    CloseRegKey(key);
  }
  std::string name;
  SetCurrentSurface(name, current.toStdString());
  Answers answers({answer});
  Dialog dialog;
  dialog.Open();
  // Red is the lowest byte, so 0x0000FF is pure red. The seeded line colours and the default black
  // differ from it, so it shows whether the dialog kept its own value.
  dialog.d.LineColor = 0x0000FF;  // as if chosen: on screen, never stored
  dialog.d.UpdateControls();
  const PlotParameters onScreen = Fields(dialog.d);
  dialog.Click(IDC_DELETE_SURFACE);

  QCOMPARE(answers.texts, QStringList{"Delete " + current + " surface?"});
  QCOMPARE(answers.types[0] & 0x0F, MB_OKCANCEL);
  QCOMPARE(QString::fromStdString(dialog.d.SurfaceName), next);
  QCOMPARE(QString::fromStdString(GetCurrentSurface()), next);
  QCOMPARE(StoredSurfaces(), after);
  QCOMPARE(Entries(dialog.SurfaceList()), after);
  QCOMPARE(dialog.SurfaceList()->currentText(), next);
  PlotParameters expected = onScreen;
  if (next != current) {
    // No defaults on the way: the line colour on screen stays.
    expected = DistinctRecord(stored.indexOf(next) + 1);
    expected.LineColor = 0x0000FF;
  }
  QCOMPARE(Fields(dialog.d), expected);
  QCOMPARE(dialog.Swatch(IDC_LINE_COLOR_SWATCH), QColor(Qt::red));
  if (answer == IDOK && next == current) {
    // The key exists but is empty, while the fields compared above still hold what was on screen:
    // the dialog neither stored them nor reset them.
    QCOMPARE(StoredValueNames(current.toStdString()), QStringList());  // there again, empty
  }
}

void PlotParametersDlgTest::defaults() {
  StoreSurface("Sphere", DistinctRecord(3));
  StoreSurface("Torus", DistinctRecord(4));
  std::string name;
  SetCurrentSurface(name, "Sphere");
  // One answer for each click on Defaults in this test. The third belongs to the second dialog
  // further down, which shares this object.
  Answers answers({IDCANCEL, IDOK, IDOK});
  Dialog dialog;
  dialog.Open();
  // Compiled first, so that the drop of EquationOk to 0 after the reset can be seen; it would be 0
  // anyway otherwise.
  dialog.Click(IDC_TEST);
  QCOMPARE(dialog.d.EquationOk, 1);

  // Answered Cancel: nothing changes on screen.
  dialog.Type(IDC_XMIN, "1");
  dialog.Click(IDC_DEFAULTS);
  QCOMPARE(answers.texts, QStringList{"Reset to default values?"});
  QCOMPARE(answers.types[0] & 0x0F, MB_OKCANCEL);
  QCOMPARE(dialog.Text(IDC_XMIN), QString("1"));
  // The 1 is in the edit box only. A cancelled Defaults must neither reset the fields nor run the
  // exchange.
  QCOMPARE(Fields(dialog.d), DistinctRecord(3));

  // Answered OK: the defaults are shown at once, and nothing is stored.
  dialog.Click(IDC_DEFAULTS);
  QCOMPARE(Fields(dialog.d), PlotParameters());
  QCOMPARE(dialog.Text(IDC_XMIN), QString("-10"));
  QCOMPARE(dialog.Text(IDC_PLOT_EQUATION), QString("2*sin(x*y/4)"));
  QCOMPARE(dialog.Text(IDC_STATUS), QString());
  QCOMPARE(dialog.d.EquationOk, 0);
  QCOMPARE(dialog.Checked(IDC_CLIP_NONE), 1);
  QCOMPARE(dialog.Checked(IDC_USE_CUBE), 1);
  QCOMPARE(dialog.Swatch(IDC_LINE_COLOR_SWATCH), QColor(Qt::black));
  QCOMPARE(dialog.Swatch(IDC_BACK_COLOR_SWATCH), QColor(Qt::white));
  QCOMPARE(dialog.SurfaceList()->currentText(), QString("Sphere"));
  dialog.Click(IDC_PARAMETERS_CANCEL);
  QCOMPARE(dialog.d.result(), IDCANCEL);
  QVERIFY(!dialog.d.isVisible());
  QCOMPARE(StoredSurface("Sphere"), DistinctRecord(3));
  QCOMPARE(GetCurrentSurface(), std::string("Sphere"));

  // Defaults, then a change of surface: the defaults are stored under the one left.
  Dialog again;
  // Opens on Sphere again, because the first dialog was cancelled without changing the current
  // surface.
  again.Open();
  again.Click(IDC_DEFAULTS);
  again.Choose("Torus");
  // A change of surface saves the one being left, and at this moment that is the record of
  // defaults; only then is Torus loaded.
  QCOMPARE(StoredSurface("Sphere"), PlotParameters());
  QCOMPARE(Fields(again.d), DistinctRecord(4));
}

void PlotParametersDlgTest::colorButtons_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<int>("swatch");
  QTest::addColumn<bool>("chosen");

  QTest::newRow("Line Color") << int(IDC_LINE_COLOR) << int(IDC_LINE_COLOR_SWATCH) << true;
  QTest::newRow("Back Color") << int(IDC_BACK_COLOR) << int(IDC_BACK_COLOR_SWATCH) << true;
  QTest::newRow("Line Color cancelled")
      << int(IDC_LINE_COLOR) << int(IDC_LINE_COLOR_SWATCH) << false;
}

void PlotParametersDlgTest::colorButtons() {
  QFETCH(int, button);
  QFETCH(int, swatch);
  QFETCH(bool, chosen);
  PlotParameters p;
  p.LineColor = 0x00204060;
  p.BackgroundColor = 0x00A0C0E0;
  StoreSurface("Torus", p);
  const bool line = button == IDC_LINE_COLOR;
  const std::uint32_t before = line ? p.LineColor : p.BackgroundColor;
  // The empty list makes the colour dialog answer Cancel.
  ColorAnswers colors(chosen ? std::deque<std::uint32_t>{0x00336699u}
                             : std::deque<std::uint32_t>{});
  Answers answers;
  Dialog dialog;
  dialog.Open();
  QCOMPARE(dialog.Swatch(swatch), ColorRefToQColor(before));
  dialog.Type(IDC_XMIN, "4");  // a chosen colour shows the fields again
  dialog.Click(button);

  QCOMPARE(colors.openedWith, std::vector<std::uint32_t>{before});
  const std::uint32_t after = chosen ? 0x00336699u : before;
  QCOMPARE(line ? dialog.d.LineColor : dialog.d.BackgroundColor, after);
  // The stored 0x00336699 has 0x99 in its lowest byte, which is the red part.
  QCOMPARE(dialog.Swatch(swatch), chosen ? QColor(0x99, 0x66, 0x33) : ColorRefToQColor(before));
  // A chosen colour puts the fields back on screen and loses the typed 4; a cancelled choice
  // leaves the text alone.
  QCOMPARE(dialog.Text(IDC_XMIN), chosen ? QString("-10") : QString("4"));
  dialog.Click(IDC_SAVE);
  RegKey key;
  QCOMPARE(OpenRegKey(std::string(kSurfacesKey) + "\\Torus", 0, key), 0);
  std::uint32_t stored = 0;
  // Read straight from the key, so the number is checked as stored without passing through
  // ReadSurface. In the cancelled row the same save must write the old colour back unchanged.
  QCOMPARE(GetRegDword(key, line ? "LineColor" : "BackgroundColor", stored), 0);
  CloseRegKey(key);
  QCOMPARE(stored, after);
  QCOMPARE(answers.texts, QStringList());
}

void PlotParametersDlgTest::syntaxAndHelp_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<QString>("caption");

  QTest::newRow("Syntax") << int(IDC_SYNTAX) << "Equation Syntax";
  QTest::newRow("Help") << int(IDC_PARAMETERS_HELP) << "Plot Parmeters";
}

void PlotParametersDlgTest::syntaxAndHelp() {
  QFETCH(int, button);
  QFETCH(QString, caption);
  Answers answers;
  Dialog dialog;
  dialog.Open();
  dialog.Type(IDC_XMIN, "4");
  QString shownCaption;
  QVERIFY(RunWithModal([&] { dialog.Click(button); },
                       [&](QDialog& shown) { shownCaption = shown.windowTitle(); }));
  QCOMPARE(shownCaption, caption);
  QVERIFY(dialog.d.isVisible());
  // The two windows only show text; opening them must not run an exchange or show the fields
  // again, so the typed 4 is still there.
  QCOMPARE(dialog.Text(IDC_XMIN), QString("4"));
  QCOMPARE(answers.texts, QStringList());
}

// While another program holds the store's write lock, Save, New and a change of surface
// each give up after the store's busy wait, once, and say that nothing was changed; the
// dialog stays on its surface with the edits on screen.
void PlotParametersDlgTest::busyStore() {
  std::string name = "Sphere";
  PlotParameters stored;
  QVERIFY(SaveSurface(name, stored).Ok());
  name = "Torus";
  QVERIFY(SaveSurface(name, stored).Ok());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Gives the second program the path of this test's store, so that both processes compete for the
  // same file.
  env.insert("ORVANE_REGISTRY", QString::fromStdString(store::RegistryFilePath()));
  QProcess holder;
  holder.setProcessEnvironment(env);
  holder.start(QStringLiteral(ORVANE_STORE_WRITER), {"lock"});
  QVERIFY(holder.waitForReadyRead(10000));
  // The line is sent once the lock is held. Waiting for it keeps the dialog's first save from
  // slipping in before the other program is ready.
  QCOMPARE(holder.readLine(), QByteArray("locked\n"));

  Answers answers;
  Dialog dialog;
  // Opening works while the other program holds the lock, since that holds up writers only. Torus
  // was saved last and is the surface shown.
  dialog.Open();
  dialog.Type(IDC_XMIN, "4");
  QElapsedTimer clock;
  clock.start();
  dialog.Click(IDC_SAVE);
  dialog.Choose("Sphere");
  const qint64 waited = clock.elapsed();
  QCOMPARE(answers.texts.size(), 2);
  for (const QString& text : answers.texts) {
    QVERIFY2(text.contains(" is busy: ") && text.contains("Nothing was changed"), qPrintable(text));
  }
  // One busy wait each, not one per value (that was 32 waits of 10 seconds).
  QVERIFY2(waited < 2 * 2 * store::kBusyTimeoutMs, qPrintable(QString::number(waited)));
  QCOMPARE(dialog.d.SurfaceName, std::string("Torus"));
  // The list was moved to Sphere by the choice and must be set back to Torus when the save fails,
  // or the name shown would not match the values shown.
  QCOMPARE(dialog.SurfaceList()->currentText(), QString("Torus"));
  QCOMPARE(dialog.Text(IDC_XMIN), QString("4"));
  // OK while busy: the dialog stays open with the edits and says so; nothing is handed
  // over to be drawn. (It used to close, and the window drew values the store lacked.)
  answers.texts.clear();
  dialog.Type(IDC_ZROTATE, "100");
  dialog.Click(IDOK);
  QCOMPARE(answers.texts.size(), 1);
  QVERIFY2(answers.texts[0].contains(" is busy: ") &&
               answers.texts[0].contains("The dialog stays open with your changes and nothing was "
                                         "drawn"),
           qPrintable(answers.texts[0]));
  QVERIFY(dialog.d.isVisible());
  // 0 is the result of a QDialog that has not ended, so OK did not even finish it invisibly.
  QCOMPARE(dialog.d.result(), 0);
  QCOMPARE(dialog.Text(IDC_ZROTATE), QString("100"));
  QCOMPARE(dialog.Text(IDC_XMIN), QString("4"));

  // Closing the channel ends the other program's standard input; it then exits, and with it the
  // lock goes.
  holder.closeWriteChannel();  // the other program lets go
  QVERIFY(holder.waitForFinished(10000));
  answers.texts.clear();
  dialog.Click(IDC_SAVE);
  QCOMPARE(answers.texts, QStringList());
  PlotParameters p;
  QCOMPARE(ReadSurface("Torus", p), 0);
  // Both edits made while the store was locked were kept on screen and are now written by one
  // plain Save.
  QCOMPARE(p.XMin, 4.0);
  QCOMPARE(p.ZRotate, 100.0);
  dialog.Click(IDOK);  // now stored: handed over
  QCOMPARE(dialog.d.result(), static_cast<int>(IDOK));
}

void PlotParametersDlgTest::unusableStore_data() {
  QTest::addColumn<QByteArray>("bytes");

  std::string noise(5000, 'x');
  // A fixed pattern instead of random bytes, so the damaged file is the same in every run.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 % 251);
  QTest::newRow("not a store") << QByteArray("my notes\n");
  // The length is given because the 16 bytes of the SQLite file header end with a zero byte, which
  // would otherwise be cut off. The header is right and the rest is not, so the file passes for a
  // database until more of it is read.
  QTest::newRow("damaged") << (QByteArray("SQLite format 3\0", 16) +
                               QByteArray(noise.data(), static_cast<int>(noise.size())));
}

void PlotParametersDlgTest::unusableStore() {
  QFETCH(QByteArray, bytes);
  const QString path = dir_->filePath("foreign.sqlite");
  {
    // In a block of its own, so that the file is written out and closed before the store tries to
    // open it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  UseSettingsFile(path.toStdString());
  QVERIFY(!StoreProblem().empty());

  // Every step works on the values on screen, each store operation says that nothing
  // was stored, and OK hands the values over.
  Answers answers({IDOK, IDOK});
  ColorAnswers colors({0x00112233u});
  Dialog dialog;
  dialog.Open();
  QCOMPARE(Fields(dialog.d), PlotParameters());
  QCOMPARE(dialog.d.SurfaceName, std::string("Torus"));
  // The dialog has a surface name but the list is empty, since no names could be read.
  QCOMPARE(dialog.SurfaceList()->count(), 0);
  dialog.Type(IDC_XMIN, "2");
  dialog.Click(IDC_SAVE);
  QCOMPARE(dialog.Text(IDC_XMIN), QString("2"));  // kept, though nothing could be stored
  QCOMPARE(dialog.d.XMin, 2.0);
  dialog.Click(IDC_DEFAULTS);
  dialog.Click(IDC_LINE_COLOR);
  dialog.Click(IDC_DELETE_SURFACE);
  // Typed after Defaults and the colour choice, both of which show the fields again. The XMin of 2
  // typed earlier was dropped by Defaults, so the expected record has its default.
  dialog.Type(IDC_YMIN, "-2");
  QVERIFY(RunWithModal([&] { dialog.Click(IDC_NEW_SURFACE); },
                       [&](QDialog& shown) {
                         QTest::keyClicks(ControlById<QLineEdit>(shown, IDC_NEW_SURFACE_NAME),
                                          "Knot");
                       }));
  QCOMPARE(dialog.Text(IDC_YMIN), QString("-2"));
  dialog.Type(IDC_XMAX, "3");
  dialog.Type(IDC_PLOT_EQUATION, "x-y");
  dialog.Click(IDOK);
  const QString problem = QString::fromStdString(StoreProblem());
  // In order: Save reports the problem, Defaults asks, Delete asks and then reports, New reports,
  // and OK reports. The colour choice touches no store and gives no message.
  QCOMPARE(answers.texts, (QStringList{problem, "Reset to default values?", "Delete Torus surface?",
                                       problem, problem, problem}));
  QCOMPARE(dialog.d.result(), IDOK);
  QCOMPARE(dialog.d.SurfaceName, std::string("Torus"));  // Knot could not be made
  PlotParameters expected;
  expected.YMin = -2;
  expected.XMax = 3;
  expected.LineColor = 0x00112233u;
  expected.PlotEquation = "x-y";
  QCOMPARE(Fields(dialog.d), expected);
  // The typed x-y at (5, 2, 0) gives 3, so the equation handed over was compiled although saving
  // failed.
  QCOMPARE(dialog.equation->Evaluate(5, 2, 0), 3.0);
  // The file was never written.
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  // The content must be the same byte for byte: a file that is not a usable store belongs to
  // someone else or may still be rescued, so it must not be altered.
  QCOMPARE(file.readAll(), bytes);
}

// Provides main with a QApplication, which widgets need, and runs the private slots of the class.
// The class is declared in a source file, so the generated code for Q_OBJECT has to be included
// after it.
QTEST_MAIN(PlotParametersDlgTest)
#include "plot_parameters_dlg_test.moc"
