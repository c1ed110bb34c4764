// The program's shell driven as a user drives it: start-up and the first-run seeding,
// the menus as views open and close, the accelerators, New View, Close View, Exit, and
// every help page and the About box opened from its command.
#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/child_frame.h"
#include "app/file_dialogs.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/orvane_doc.h"
#include "app/orvane_view.h"
#include "app/tips_dlg.h"
#include "dialogs/dialog_units.h"
#include "dialogs/gui_test_support.h"
#include "dialogs/dialog_template.h"
#include "resources/dialog_templates.h"
#include "resources/resource.h"
#include "settings/first_run.h"
#include "settings/registry.h"
#include "settings/surface_library.h"

using guitest::ControlById;
using guitest::LabelTexts;
using guitest::MessageRecorder;
using guitest::RunWithModal;

namespace {

// The texts of the help pages, top to bottom, as the user must read them.
const char* const kIntroductionTexts[] = {
    "Purpose:",
    "Plot a function F(x,y,z)=0 as a surface.",
    "Features:",
    " User programmable function\n User selectable viewing angles\n Multiple views can be shown "
    "simultaneously\n Scaling option\n Hidden line removal\n Ability to produce color gradients\n "
    "Clipping capability\n Copy image to clipboard\n Selectable draw colors\n Turn and scale "
    "with the mouse, slide and play constants\n Undo and Redo of every change\n Save and open "
    "plots (PNG, SVG, metafile)\n A gallery of the surface library",
    "Source Code:",
};
// The order counts: helpPages compares entry i with label i of the page. The menu is written
// "Optons" because that is how the menu bar of an open view reads, and helpNamesTheMenusAsTheyRead
// looks for that spelling on the pages.
const char* const kGettingStartedTexts[] = {
    "To view a 3D plot:",
    "1) Click on Optons, then Draw Plot\n2) Enter desired plot parameters or\n    use Defaults "
    "button to reset to defaults. \n3) Click OK to draw the plot.",
    "Then explore it:",
    "4) Drag the picture to turn it; the wheel scales it.\n5) Optons/Constants (Ctrl+K) slides "
    "or plays C1..C8.\n6) Edit/Undo (Ctrl+Z) takes a change back.\n7) File/Gallery (Ctrl+G) "
    "shows every surface of the\n    library: click one to open it.\n8) Ctrl+S saves the "
    "picture, Ctrl+O opens a saved one.",
};
// The entry "@SETTINGS@" is a placeholder for tip 6, whose text depends on the settings file in
// use. helpPages puts the text from CTipsDlg::SettingsFileTip in its place before it compares, so
// the marker must stay an entry of its own at the position of tip 6.
const char* const kTipsTexts[] = {
    "Useful Tips",
    "1)  Plotting fills the entire window, and the picture follows\n    the window: resize it at "
    "any time, before or after plotting.",
    "2)  Multiple views can be shown by selecting Optons/New View, \n    positioning the window, "
    "and selecting Optons/Draw Plot.",
    "3)  To capture the image, select Edit/Copy.  This places the image\n    onto the clipboard.  "
    "Paste it into any image editor or document.\n    Ctrl+S saves the picture to disk as PNG or "
    "SVG instead.\n\n",
    "4)  Drag the picture to try other viewing angles, and use the wheel\n    to scale it: quick "
    "previews follow the mouse, and the full\n    picture is drawn when you let go.  Edit/Undo "
    "takes it back.\n    A window made larger draws its picture again by itself.",
    "5)  When a plot is drawn, a metafile is written to disk that\n     contains coordinates and "
    "instructions on how to redraw the\n     plot.  A window that was covered is repainted from "
    "it; one\n     that changes size draws it again (a stopped one is scaled).",
    "@SETTINGS@",
    "7)  Avoid using sqrt( ) since only the positive value is returned.\n     Use atan2( ) instead "
    "on atan( ) since it has a full circle range.\n     Remember that arc trig functions return "
    "only the primary\n     values, but are really multi-valued.",
    "8)  The surface equation F(x,y,z)=0 must produce a sign change\n      to be plottable.",
    "9)  Be patient!  A complex function with maximized window may\n     take several seconds to "
    "plot cross sections; most take about one.\n     The status bar shows the planes drawn; Esc "
    "stops the plot.",
};
// The page shows its last paragraph in two labels, so the sentence that breaks off at "must also
// be" goes on in the next entry. Joining the two would shift the comparison by index.
const char* const kHiddenLineTexts[] = {
    "Plotting boils down to two problems:\n   1)  finding a point on the surface\n   2)  "
    "determining if a surface point is hidden or visible",
    "Finding a surface point:",
    "If two points have opposite function values, then there exists at least\none root (zero) to "
    "the equation between the two points.  An incremental\nstep grid search is used to find "
    "surface points.",
    "Determining if a surface point is hidden or visible",
    "If another surface point lies between the surface point in question and the\nobserver, then "
    "the point is hidden.  A root step search similar to cross\nsectional plotting is used.  A "
    "user supplied clippling function must also be",
    "checked to see if the blocking point is transparent.",
};
// The options are spread over two labels, as are the two methods for the ranges. Leading spaces
// and trailing line breaks belong to the texts, since they are compared exactly.
const char* const kPlotParametersTexts[] = {
    "Surface:",
    "Pick a surface to plot, or create your own using New.\nFill in the Equation to Plot for new "
    "surfaces.  Refer to the Syntax\nbutton for more help on this.",
    "Colors:",
    "Line Color - the color that lines will be drawn (unless Show Color checked)\nBack Color - "
    "background color of the plot",
    "Viewing Angles:",
    " XY Tilt - angle of x-y plane and a plane perpendicular to line of view\n A value of zero is "
    "looking at the surface as a top view.  (typical 60)\n Z Rotate - rotation angle about the "
    "z-axis.  (typical 50)",
    "Clipping:",
    "Used to clip the function.   None - no clipping is performed\nCube, Sphere - clipping "
    "function\nInvert - if not checked, show everything inside cube or sphere; else outside",
    "Options:",
    " Plot scale - used to reduce the image size (typical 0.9)\n # Contours - number of cross "
    "sections to be plotted\n Hidden Line Removal - if checked, will use hidden line removal "
    "algorithm\n",
    "  Show Color - if checked, will produce a color plot according to the\n     color gradient "
    "function supplied by the programmer\n Show axis - check this to plot coordinate axis",
    "Ranges:",
    "There are two methods to specify the viewable region of the surface to plot:\n   * Cube: "
    "specify the x,y,z min/max values (min must be less than max)\n        Points inside the cube "
    "range becomes plottable ",
    "  * Sphere: specify the center and radius of a sphere\n        Points inside this sphere "
    "become plottable.",
};

// The count has to be passed along because an array handed over as a pointer no longer knows its
// length.
QStringList ToList(const char* const* texts, size_t count) {
  QStringList list;
  for (size_t i = 0; i < count; ++i) list << QString::fromUtf8(texts[i]);
  return list;
}

// Takes the length from the array type, so a table can grow without a count to keep in step. The
// call inside has two arguments and therefore picks the overload above, not this one again.
template <size_t N>
QStringList ToList(const char* const (&texts)[N]) {
  return ToList(texts, N);
}

struct Menu {
  QString popup;
  QStringList items;
};

// Reads the menu bar as the user sees it, with the & of the mnemonics and the shortcut after the
// tab still in the texts. Separators are left out. A submenu such as "Recent &Files" counts as one
// item, and its own entries are not read. Each action of the bar must have a menu, since it is
// dereferenced unchecked.
QList<Menu> MenuBarOf(const CMainFrame& frame) {
  QList<Menu> menus;
  for (QAction* popup : frame.menuBar()->actions()) {
    Menu menu{popup->text(), {}};
    for (QAction* item : popup->menu()->actions())
      if (!item->isSeparator()) menu.items << item->text();
    menus << menu;
  }
  return menus;
}

// Keeps the order of Children(), which newViewTitlesCountOn expects to be the order in which the
// views were opened.
QStringList Titles(const CMainFrame& frame) {
  QStringList titles;
  for (CChildFrame* child : frame.Children()) {
    titles << QString::fromStdString(child->Document().GetTitle());
  }
  return titles;
}

// Opens with 0 as the second argument, which must not create the key: the row of startupSeeding
// without a seed file relies on getting false here. With 1, as startupSeeding uses it, the key is
// made when it is missing. The key is closed only after an open that succeeded.
bool SettingsKeyExists() {
  RegKey key;
  if (OpenRegKey(kSettingsKey, 0, key) != 0) return false;
  CloseRegKey(key);
  return true;
}

}  // namespace

// Qt Test runs the private slots in turn, with init before and cleanup after each one, so every
// test has its own folder, settings file and message recorder. The program itself is not started
// by init: a test calls Start when its settings are prepared, and some tests start it more than
// once.
class AppTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  // A slot whose name ends in _data fills the table for the slot of the same name, which then runs
  // once per row, with init and cleanup around each row.
  void startupSeeding_data();
  void startupSeeding();
  void unusableSettingsFileIsReportedOnce();
  void menusFollowTheViews();
  void menuItemsOfTheViewMenu();
  void smoothLinesAreRemembered();
  void accelerators_data();
  void accelerators();
  void newViewTitlesCountOn();
  void captionShowsTheActiveView();
  void firstViewSitsTopLeft();
  void newViewsCascade();
  void windowMenu();
  void keyboardReachesEveryMenu();
  void helpNamesTheMenusAsTheyRead();
  void f5DrawsThePlot();
  void closeViewClosesWithoutAsking();
  void exitClosesEverything();
  void settingsFileTip();
  void helpPages_data();
  void helpPages();
  void aboutBoxFromEitherMenu();
  void sourceCodePageSpeaksOfThisProgram();

 private:
  // Starts the program from a program folder that holds the seed file or not.
  void Start(bool withSeedFile);
  // Valid only after Start, since it dereferences app_ and its main frame. The frame is looked up
  // anew on each call, so the helpers still work after a test has replaced the program with a
  // second one.
  CMainFrame& Frame() { return *app_->MainFrame(); }
  // The result can be null for a command that no menu offers, which menuItemsOfTheViewMenu checks.
  // Tests that trigger it directly rely on the item being there.
  QAction* Item(int command) { return Frame().FindMenuAction(command); }

  // Declared in the order of set-up. Members are destroyed in reverse, so the program goes before
  // the recorder and the folder it works with, the same order as in cleanup.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<MessageRecorder> messages_;
  std::unique_ptr<COrvaneApp> app_;
};

void AppTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  // The settings are directed into the temporary folder before any program object exists, so a
  // test neither reads nor changes the settings of the person who runs it. The file itself is not
  // created here, which lets unusableSettingsFileIsReportedOnce put its own content there first.
  UseSettingsFile(dir_->filePath("registry.sqlite").toStdString());
  QVERIFY(QDir(dir_->path()).mkpath("bin"));
  messages_ = std::make_unique<MessageRecorder>();
}

// The program is destroyed first, while its settings file and the message recorder are still in
// place. The folder goes last, because removing it deletes the settings file.
void AppTest::cleanup() {
  app_.reset();
  messages_.reset();
  UseSettingsFile("");
  dir_.reset();
}

void AppTest::Start(bool withSeedFile) {
  const QString bin = dir_->filePath("bin");
  if (withSeedFile) {
    // QFile::copy does not overwrite, so this check fails when a test asks for the seed file a
    // second time in the same folder. Start(false) does not remove a seed file that an earlier
    // start has copied.
    QVERIFY(QFile::copy(QStringLiteral(ORVANE_SEED_FILE), bin + "/orvane.reg"));
  }
  // An assignment builds the new program before it destroys the old one. Tests that start again
  // therefore call app_.reset() first, so that two programs never exist at once and the first has
  // finished with the settings.
  app_ = std::make_unique<COrvaneApp>();
  QVERIFY(app_->InitInstance(bin.toStdString()));
  QVERIFY(app_->MainFrame() != nullptr);
  // Showing a window is asynchronous on most platforms. Waiting here lets the tests go on to
  // geometry, focus and captions with a frame that is really on the screen.
  QVERIFY(QTest::qWaitForWindowExposed(app_->MainFrame()));
}

void AppTest::startupSeeding_data() {
  QTest::addColumn<bool>("keyBefore");
  QTest::addColumn<bool>("seedFile");
  QTest::addColumn<bool>("keyAfter");
  QTest::addColumn<bool>("seeded");

  // An existing key wins over the seed file: the file is there in this row, yet nothing may be
  // imported. The last row shows that a start without a seed file does not create the key by
  // itself.
  QTest::newRow("key present: nothing imported") << true << true << true << false;
  QTest::newRow("key missing: seed file imported") << false << true << true << true;
  QTest::newRow("key missing, no seed file: nothing") << false << false << false << false;
}

void AppTest::startupSeeding() {
  QFETCH(bool, keyBefore);
  QFETCH(bool, seedFile);
  QFETCH(bool, keyAfter);
  QFETCH(bool, seeded);
  // A seed file in the installed data folder would be imported although the program folder has
  // none. Only the row without a seed file is affected, so the other rows still run on such a
  // machine.
  if (!seedFile && QFile::exists(QString::fromStdString(InstalledDataDir() + "/orvane.reg"))) {
    QSKIP("an installed seed library is on this machine, so no start is without one");
  }
  // Stands for a user who has run the program before: the key and a value in it exist before the
  // start. The value is read back after the start to show that the import has not overwritten it.
  if (keyBefore) {
    RegKey key;
    QCOMPARE(OpenRegKey(kSettingsKey, 1, key), 0);
    QCOMPARE(SetRegString(key, "CurrentSurface", "Mine"), 0);
    CloseRegKey(key);
  }

  Start(seedFile);

  QCOMPARE(SettingsKeyExists(), keyAfter);
  // Torus is a surface of the seed library, so its presence tells whether the import took place.
  QCOMPARE(SurfaceExists("Torus"), seeded);
  if (keyBefore) {
    RegKey key;
    QCOMPARE(OpenRegKey(kSettingsKey, 0, key), 0);
    std::string current;
    QCOMPARE(GetRegText(key, "CurrentSurface", current), 0);
    CloseRegKey(key);
    QCOMPARE(current, std::string("Mine"));
  }
  QVERIFY2(messages_->messages.empty(), "the seeding tells the user nothing");
  QCOMPARE(Frame().Children().size(), size_t{1});
}

// Puts plain text where the settings store should be. The program must still start and open its
// view, report the problem in a single message, and leave the foreign file byte for byte as it
// was.
void AppTest::unusableSettingsFileIsReportedOnce() {
  QFile file(dir_->filePath("registry.sqlite"));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("these are somebody's notes, not a settings store\n");
  file.close();

  Start(true);

  QCOMPARE(messages_->messages.size(), size_t{1});
  QCOMPARE(messages_->messages.front(), StoreProblem());
  // Without this the comparison above would also hold for an empty message and an empty problem
  // text.
  QVERIFY(!StoreProblem().empty());
  QCOMPARE(Frame().Children().size(), size_t{1});
  QFile check(dir_->filePath("registry.sqlite"));
  QVERIFY(check.open(QIODevice::ReadOnly));
  QCOMPARE(check.readAll(), QByteArray("these are somebody's notes, not a settings store\n"));
}

void AppTest::menusFollowTheViews() {
  Start(false);
  QCOMPARE(Frame().CurrentMenuId(), IDR_ORVANETYPE);

  const QList<Menu> noView{
      {"&File", {"&Open...\tCtrl+O", "&Gallery...\tCtrl+G", "Recent &Files", "E&xit"}},
      {"&Options", {"&New View\tCtrl+N", "&Smooth lines", "E&xit"}},
      {"&Help", {"&About Orvane..."}},
  };
  // Closes the one view that the start has opened. With no view left, the frame changes to its
  // shorter menu bar and the caption loses the name of the view.
  Item(ID_FILE_CLOSE)->trigger();
  QCOMPARE(Frame().CurrentMenuId(), IDR_MAINFRAME);
  QCOMPARE(Frame().windowTitle(), QString("Orvane"));
  const QList<Menu> shown = MenuBarOf(Frame());
  // The sizes are compared first because a failing check returns, which keeps the indexes of the
  // loop inside both lists.
  QCOMPARE(shown.size(), noView.size());
  for (int i = 0; i < noView.size(); ++i) {
    QCOMPARE(shown[i].popup, noView[i].popup);
    QCOMPARE(shown[i].items, noView[i].items);
  }

  Item(ID_FILE_NEW)->trigger();
  QCOMPARE(Frame().CurrentMenuId(), IDR_ORVANETYPE);
  QCOMPARE(MenuBarOf(Frame()).size(), 5);
  // Two views are open now, so the first close must keep the menu of a view and only the second
  // brings the short one back.
  Item(ID_FILE_NEW)->trigger();
  Item(ID_FILE_CLOSE)->trigger();
  QCOMPARE(Frame().CurrentMenuId(), IDR_ORVANETYPE);  // one view is still open
  Item(ID_FILE_CLOSE)->trigger();
  QCOMPARE(Frame().CurrentMenuId(), IDR_MAINFRAME);
}

void AppTest::menuItemsOfTheViewMenu() {
  Start(false);
  // Texts are compared exactly, with mnemonics, shortcuts and dots. The second popup reads
  // "&Optons" here but "&Options" in the bar without a view. A new menu item must be added at its
  // place in this list.
  const QList<Menu> withView{
      {"&File",
       {"&Open...\tCtrl+O", "Save &As...\tCtrl+S", "&Export...", "Export A&nimation...",
        "&Gallery...\tCtrl+G", "Recent &Files", "E&xit"}},
      {"&Optons",
       {"&Draw Plot\tF5", "&Resize Window", "C&onstants\tCtrl+K", "&Smooth lines", "Sec&tions",
        "S&haded", "Shaded w&ith Sections", "Cut &Faces", "&New View\tCtrl+N", "&Close View",
        "E&xit"}},
      {"&Edit", {"&Undo\tCtrl+Z", "&Redo\tCtrl+Y", "&Copy\tCtrl+C", "Restore &Built-in"}},
      {"&Window", {"&Tile", "&Cascade", "&1 Orvane1"}},
      {"&Help",
       {"&About Orvane...", "&Introduction...", "&Getting Started ...", "&Tips ...",
        "&Hidden Line Removal ...", "&Plot Parameters ...", "&Source Code ..."}},
  };
  const QList<Menu> shown = MenuBarOf(Frame());
  QCOMPARE(shown.size(), withView.size());
  for (int i = 0; i < withView.size(); ++i) {
    QCOMPARE(shown[i].popup, withView[i].popup);
    QCOMPARE(shown[i].items, withView[i].items);
  }
  // Every command the shell carries out is offered by a menu item.
  const int commands[] = {ID_OPTIONS_DRAW_PLOT,
                          ID_OPTIONS_RESIZE_WINDOW,
                          ID_OPTIONS_CONSTANTS,
                          ID_FILE_EXPORT,
                          ID_FILE_EXPORT_ANIMATION,
                          ID_OPTIONS_SMOOTH_LINES,
                          ID_FILE_NEW,
                          ID_FILE_CLOSE,
                          ID_APP_EXIT,
                          ID_EDIT_COPY,
                          ID_APP_ABOUT,
                          ID_HELP_INTRODUCTION,
                          ID_HELP_GETTING_STARTED,
                          ID_HELP_TIPS,
                          ID_HELP_HIDDEN_LINE,
                          ID_HELP_PLOT_PARAMETERS,
                          ID_HELP_SOURCE_CODE};
  for (int command : commands)
    QVERIFY2(Item(command) != nullptr, qPrintable(QString::number(command)));
  // An item in the menu does not prove that something answers it, so a handler is asked for as
  // well, for a part of the commands.
  for (int command : {ID_FILE_NEW, ID_FILE_CLOSE, ID_APP_EXIT, ID_APP_ABOUT, ID_HELP_TIPS,
                      ID_HELP_SOURCE_CODE, ID_OPTIONS_CONSTANTS}) {
    QVERIFY(Frame().HasHandler(command));
  }
}

void AppTest::smoothLinesAreRemembered() {
  Start(false);
  // Asks the newest view at each call and goes through Frame(), so the same lambda serves after
  // the program has been started again.
  const auto viewLines = [this] { return Frame().Children().back()->View().EngineOptions.lines; };
  QVERIFY(app_->SmoothLines());
  QCOMPARE(viewLines(), PlotLines::Smooth);
  QVERIFY(Item(ID_OPTIONS_SMOOTH_LINES)->isCheckable());
  QVERIFY(Item(ID_OPTIONS_SMOOTH_LINES)->isChecked());

  // One switch acts in three places: the setting of the program, the options of the view already
  // open, and the check mark. The view opened next must take it over too.
  Item(ID_OPTIONS_SMOOTH_LINES)->trigger();
  QVERIFY(!app_->SmoothLines());
  QCOMPARE(viewLines(), PlotLines::Pixel);  // the next plot of the open view
  QVERIFY(!Item(ID_OPTIONS_SMOOTH_LINES)->isChecked());
  Item(ID_FILE_NEW)->trigger();
  QCOMPARE(viewLines(), PlotLines::Pixel);

  // The next start remembers it, unless --lines says otherwise for that run.
  app_.reset();
  Start(false);
  QVERIFY(!app_->SmoothLines());
  QCOMPARE(viewLines(), PlotLines::Pixel);
  QVERIFY(!Item(ID_OPTIONS_SMOOTH_LINES)->isChecked());
  app_.reset();
  // Start cannot be used here because it constructs and initialises in one go, while LinesGiven
  // must be set between the two.
  app_ = std::make_unique<COrvaneApp>();
  app_->LinesGiven = true;
  QVERIFY(app_->InitInstance(dir_->filePath("bin").toStdString()));
  // The stored choice is still pixel lines from the run before. Since LinesGiven is set, it is not
  // applied, and the program keeps its default of smooth lines.
  QVERIFY(app_->SmoothLines());
  // Off and on again ends where this run began, but each choice made in the menu is stored. The
  // store therefore changes from pixel to smooth, which the next start without LinesGiven shows.
  Item(ID_OPTIONS_SMOOTH_LINES)->trigger();
  Item(ID_OPTIONS_SMOOTH_LINES)->trigger();
  app_.reset();
  Start(false);
  QVERIFY(app_->SmoothLines());
}

// The columns give the key, the number of views afterwards, how often a file dialog was asked for,
// and the one message expected. An empty message means that none may appear. Values must have
// exactly the type of their column, hence the int casts and the explicit QString.
void AppTest::accelerators_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("viewsAfter");
  QTest::addColumn<int>("fileQuestions");
  QTest::addColumn<QString>("message");

  const int ctrl = Qt::ControlModifier;
  const int shift = Qt::ShiftModifier;
  const int alt = Qt::AltModifier;
  QTest::newRow("Ctrl+N new view") << int(Qt::Key_N) << ctrl << 2 << 0 << QString();
  QTest::newRow("Ctrl+O asks for a plot to open") << int(Qt::Key_O) << ctrl << 1 << 1 << QString();
  // A view that has just been opened holds no plot, so the user gets a message and the question
  // for a file name does not come up.
  QTest::newRow("Ctrl+S in a view without a plot")
      << int(Qt::Key_S) << ctrl << 1 << 0 << QString("This view has no finished plot to save.");
  QTest::newRow("Ctrl+C copy") << int(Qt::Key_C) << ctrl << 1 << 0 << QString();
  QTest::newRow("Ctrl+Insert copy") << int(Qt::Key_Insert) << ctrl << 1 << 0 << QString();
  QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << 1 << 0 << QString();
  QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl << 1 << 0 << QString();
  QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << 1 << 0 << QString();
  QTest::newRow("Alt+Backspace") << int(Qt::Key_Backspace) << alt << 1 << 0 << QString();
  QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << shift << 1 << 0 << QString();
  QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << shift << 1 << 0 << QString();
  QTest::newRow("F6") << int(Qt::Key_F6) << 0 << 1 << 0 << QString();
  QTest::newRow("Shift+F6") << int(Qt::Key_F6) << shift << 1 << 0 << QString();
  QTest::newRow("Ctrl+K constants panel") << int(Qt::Key_K) << ctrl << 1 << 0 << QString();
}

// Presses one key in a program with one view and checks all that it could have caused: a dialog, a
// new view, a file question, a message. A key meant to do nothing here is thus checked as well.
void AppTest::accelerators() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, viewsAfter);
  QFETCH(int, fileQuestions);
  QFETCH(QString, message);
  int asked = 0;
  // Answers in place of the real file dialog, which would wait for a user. It counts the questions
  // in a local variable by reference, so it must not outlive this function.
  SetFileDialogHandler([&asked](const FileDialogRequest&, QString*) {
    ++asked;
    return QString();  // cancelled
  });
  Start(false);
  Frame().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&Frame()));
  // A real key press goes to the widget with the focus, and shortcuts have to work from there. The
  // frame is the target when nothing has the focus.
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &Frame();

  const bool dialog = RunWithModal([&] {
    QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
  });

  // Taken out before the checks below, since a failing check returns at once and would leave a
  // handler that refers to a dead local variable.
  SetFileDialogHandler(nullptr);
  QVERIFY2(!dialog, "no key of the table opens a dialog of its own");
  QCOMPARE(int(Frame().Children().size()), viewsAfter);
  QCOMPARE(asked, fileQuestions);
  if (message.isEmpty())
    QVERIFY(messages_->messages.empty());
  else
    QCOMPARE(messages_->messages, std::vector<std::string>{message.toStdString()});
  QVERIFY(Frame().isVisible());
}

void AppTest::newViewTitlesCountOn() {
  Start(false);
  QCOMPARE(Titles(Frame()), QStringList{"Orvane1"});
  Item(ID_FILE_NEW)->trigger();
  Item(ID_FILE_NEW)->trigger();
  // The extra parentheses keep the commas of the braced list from being read as further arguments
  // of the macro.
  QCOMPARE(Titles(Frame()), (QStringList{"Orvane1", "Orvane2", "Orvane3"}));
  QCOMPARE(Frame().ActiveChild()->windowTitle(), QString("Orvane3"));
  // A closed view's number is not given again.
  Item(ID_FILE_CLOSE)->trigger();
  // Orvane3 was the active view and is closed, so two views remain. The next one is Orvane4, which
  // shows that the number comes from a running count and not from the number of open views.
  Item(ID_FILE_NEW)->trigger();
  QCOMPARE(Titles(Frame()), (QStringList{"Orvane1", "Orvane2", "Orvane4"}));
}

void AppTest::captionShowsTheActiveView() {
  Start(false);
  QCOMPARE(Frame().windowTitle(), QString("Orvane - Orvane1"));
  Item(ID_FILE_NEW)->trigger();
  // The caption may change only after events have been processed, so it is awaited, for up to 30
  // seconds, instead of being compared once.
  QTRY_COMPARE_WITH_TIMEOUT(Frame().windowTitle(), QString("Orvane - Orvane2"), 30000);
  Frame().ActiveChild()->showMaximized();
  // A maximized view is shown in square brackets, and the brackets must go again when it returns
  // to its normal size.
  QTRY_COMPARE_WITH_TIMEOUT(Frame().windowTitle(), QString("Orvane - [Orvane2]"), 30000);
  Frame().ActiveChild()->showNormal();
  QTRY_COMPARE_WITH_TIMEOUT(Frame().windowTitle(), QString("Orvane - Orvane2"), 30000);
  Item(ID_FILE_CLOSE)->trigger();
  QTRY_COMPARE_WITH_TIMEOUT(Frame().windowTitle(), QString("Orvane - Orvane1"), 30000);
  Item(ID_FILE_CLOSE)->trigger();
  QTRY_COMPARE_WITH_TIMEOUT(Frame().windowTitle(), QString("Orvane"), 30000);
}

void AppTest::firstViewSitsTopLeft() {
  Start(false);
  CChildFrame* child = Frame().ActiveChild();
  QVERIFY(child != nullptr);
  QCOMPARE(child->geometry(), QRect(0, 0, 300, 300));
  QCOMPARE(Frame().MdiArea()->subWindowList().size(), 1);
}

void AppTest::newViewsCascade() {
  Start(false);
  CChildFrame* first = Frame().ActiveChild();
  QCOMPARE(first->geometry(), QRect(0, 0, 300, 300));
  Item(ID_FILE_NEW)->trigger();
  const QPoint step = Frame().ActiveChild()->pos();
  // The step is read from the second frame, not written as a number. It must exceed 10 because the
  // last part of this test depends on that, and it must be the same across and down.
  QVERIFY(step.x() > 10 && step.x() == step.y());
  QCOMPARE(Frame().ActiveChild()->size(), QSize(300, 300));
  Item(ID_FILE_NEW)->trigger();
  // Steps add up: with a step of 26, the third frame would stand at (52, 52).
  QCOMPARE(Frame().ActiveChild()->pos(), step * 2);
  // From the newest frame still open, wherever the user put it.
  Frame().ActiveChild()->move(100, 40);
  Item(ID_FILE_NEW)->trigger();
  QCOMPARE(Frame().ActiveChild()->pos(), QPoint(100, 40) + step);
  // Back to the top left where the next one would reach past the area.
  const QSize area = Frame().MdiArea()->viewport()->size();
  // A frame 300 wide placed here ends 10 short of the right edge. One step further, and a step is
  // more than 10, the next frame would cross the edge, so it must start again at (0, 0).
  Frame().ActiveChild()->move(area.width() - 310, 10);
  Item(ID_FILE_NEW)->trigger();
  QCOMPARE(Frame().ActiveChild()->pos(), QPoint(0, 0));
}

void AppTest::windowMenu() {
  Start(false);
  Item(ID_FILE_NEW)->trigger();
  Item(ID_FILE_NEW)->trigger();
  QMenu* window = nullptr;
  for (QAction* popup : Frame().menuBar()->actions())
    if (popup->text() == "&Window") window = popup->menu();
  QVERIFY(window != nullptr);
  // Sends by hand the signal that a menu gives before it opens, so that a list of windows
  // refreshed on opening is up to date without a popup on the screen.
  emit window->aboutToShow();
  QStringList entries;
  QAction* second = nullptr;
  for (QAction* item : window->actions()) {
    if (item->isSeparator()) continue;
    // The check mark is turned into a trailing star, so that one comparison covers the texts,
    // their order and which view is active.
    entries << item->text() + (item->isChecked() ? " *" : "");
    if (item->text() == "&2 Orvane2") second = item;
  }
  QCOMPARE(entries, (QStringList{"&Tile", "&Cascade", "&1 Orvane1", "&2 Orvane2", "&3 Orvane3 *"}));
  // The pointer is set here, because the comparison above would have returned had the entry "&2
  // Orvane2" been missing.
  second->trigger();
  QCOMPARE(Frame().ActiveChild()->windowTitle(), QString("Orvane2"));

  // Tile: the frames side by side, none over another; Cascade: each one step lower.
  Item(ID_WINDOW_TILE_HORZ)->trigger();
  const auto& frames = Frame().Children();
  // Compares each pair of frames once: with three frames that is 0 with 1, 0 with 2 and 1 with 2.
  // Frames that merely touch do not intersect.
  for (size_t i = 0; i < frames.size(); ++i)
    for (size_t j = i + 1; j < frames.size(); ++j)
      QVERIFY(!frames[i]->geometry().intersects(frames[j]->geometry()));
  Item(ID_WINDOW_CASCADE)->trigger();
  // A set drops equal values, so a size of 3 means that no two frames start at the same height.
  QSet<int> tops;
  for (CChildFrame* frame : frames) tops << frame->y();
  QCOMPARE(tops.size(), 3);

  Item(ID_FILE_CLOSE)->trigger();
  Item(ID_FILE_CLOSE)->trigger();
  Item(ID_FILE_CLOSE)->trigger();
  // With no view open there is nothing to arrange, and the command must lose its handler.
  QVERIFY(!Frame().HasHandler(ID_WINDOW_CASCADE));
}

// The help pages are opened from a view, whose menu reads "Optons": they name it so, and
// tell nothing of redrawing by hand that the program does by itself.
void AppTest::helpNamesTheMenusAsTheyRead() {
  Start(false);
  QStringList popups;
  for (QAction* popup : Frame().menuBar()->actions()) popups << popup->text().remove('&');
  // Makes sure that the bar really reads this way before the pages are held to it. Should the menu
  // be renamed, this line fails first and points to the cause.
  QVERIFY(popups.contains("Optons"));
  const int pages[] = {IDD_INTRODUCTION,         IDD_GETTING_STARTED, IDD_TIPS,  IDD_HIDDEN_LINE,
                       IDD_PLOT_PARAMETERS_HELP, IDD_SOURCE_CODE,     IDD_SYNTAX};
  int menuMentions = 0;
  for (int id : pages) {
    const DialogTemplate* page = FindDialogTemplate(id);
    QVERIFY(page != nullptr);
    for (const ControlTemplate& control : page->controls) {
      const QString text = QString::fromUtf8(control.text);
      QVERIFY2(!text.contains("Options/") && !text.contains("on Options"), control.text);
      QVERIFY2(!text.contains("Size the window") && !text.contains("Redrawing"), control.text);
      // A full stop between words is followed by a space (file names aside).
      static const QRegularExpression joined("\\b[a-z]{3,}\\.[a-z]{3,}\\b");
      // The pattern wants at least three small letters on both sides of the stop, so "plot.then"
      // is caught while "0.9" is not. A text with a slash is left out as a whole, as it may hold a
      // path.
      if (!text.contains('/')) QVERIFY2(!text.contains(joined), control.text);
      menuMentions += text.count("Optons/") + text.count("on Optons");
    }
  }
  // Guards against a test that passes because no page names the menu at all. The expected texts at
  // the top of the file hold four mentions: two on Getting Started and two on Tips.
  QVERIFY(menuMentions >= 4);
}

void AppTest::keyboardReachesEveryMenu() {
  Start(false);
  Frame().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&Frame()));
  // Alt and each popup's letter opens it; F10 the first one.
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString popup;
  };
  const Key keys[] = {
      {Qt::Key_F, Qt::AltModifier, "&File"}, {Qt::Key_O, Qt::AltModifier, "&Optons"},
      {Qt::Key_E, Qt::AltModifier, "&Edit"}, {Qt::Key_W, Qt::AltModifier, "&Window"},
      {Qt::Key_H, Qt::AltModifier, "&Help"}, {Qt::Key_F10, Qt::NoModifier, "&File"},
  };
  for (const Key& k : keys) {
    // Looked up anew for each key, because opening and closing a menu can move the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &Frame();
    QTest::keyClick(target, k.key, k.modifiers);
    QTRY_VERIFY2_WITH_TIMEOUT(QApplication::activePopupWidget() != nullptr, qPrintable(k.popup),
                              30000);
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(open != nullptr);
    QCOMPARE(open->title(), k.popup);
    // The popup must be closed, and seen to be gone, before the next key. Otherwise that key would
    // go to the open menu, or the old popup would be taken for the new one.
    open->close();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, 30000);
  }
  // After a menu was left with Esc the menu bar has the focus: the keys still act.
  QMenu* file = Frame().menuBar()->actions().front()->menu();
  QTest::keyClick(&Frame(), Qt::Key_F, Qt::AltModifier);
  QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == file, 30000);
  QTest::keyClick(file, Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, 30000);
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &Frame();
  // The shortcut is sent to whatever has the focus after Esc. A second view proves that it still
  // works from there.
  QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
  QCOMPARE(Frame().Children().size(), size_t{2});
}

void AppTest::f5DrawsThePlot() {
  Start(false);
  Frame().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&Frame()));
  QString caption;
  QVERIFY(RunWithModal([&] { QTest::keyClick(&Frame(), Qt::Key_F5); },
                       [&](QDialog& dialog) { caption = dialog.windowTitle(); }, IDCANCEL));
  QCOMPARE(caption, QString("Edit Plot Parameters"));
}

void AppTest::closeViewClosesWithoutAsking() {
  Start(false);
  Item(ID_FILE_NEW)->trigger();
  // A QPointer turns null when its object is destroyed. This lets the end of the test see that the
  // frame is really deleted and not just hidden or taken off the list.
  QPointer<CChildFrame> second = Frame().ActiveChild();
  QCOMPARE(second->windowTitle(), QString("Orvane2"));

  const bool asked = RunWithModal([&] { Item(ID_FILE_CLOSE)->trigger(); });

  QVERIFY(!asked);
  QVERIFY(messages_->messages.empty());
  QCOMPARE(Titles(Frame()), QStringList{"Orvane1"});
  QTRY_VERIFY_WITH_TIMEOUT(second.isNull(),
                           30000);  // the frame, its document and its view are gone
}

void AppTest::exitClosesEverything() {
  Start(false);
  Item(ID_FILE_NEW)->trigger();
  // The frames are noted before the exit, as the list of children is empty afterwards. Each is
  // then awaited, since the deletion may happen later in the event loop.
  QList<QPointer<CChildFrame>> frames;
  for (CChildFrame* child : Frame().Children()) frames << child;

  const bool asked = RunWithModal([&] { Item(ID_APP_EXIT)->trigger(); });

  QVERIFY(!asked);
  QVERIFY(!Frame().isVisible());
  QVERIFY(Frame().Children().empty());
  for (const auto& frame : frames) QTRY_VERIFY_WITH_TIMEOUT(frame.isNull(), 30000);
}

void AppTest::helpPages_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<QString>("caption");
  // Sizes and the place of the OK button are in dialog units, which follow the font. helpPages
  // converts them to pixels with the font of the page itself, so the table does not depend on the
  // fonts of the machine.
  QTest::addColumn<QSize>("sizeUnits");
  QTest::addColumn<QRect>("okUnits");
  QTest::addColumn<QStringList>("texts");

  QTest::newRow("Introduction") << ID_HELP_INTRODUCTION << "Introduction" << QSize(228, 239)
                                << QRect(189, 7, 32, 14) << ToList(kIntroductionTexts);
  QTest::newRow("Getting Started")
      << ID_HELP_GETTING_STARTED << "Getting Started" << QSize(216, 155) << QRect(176, 7, 29, 14)
      << ToList(kGettingStartedTexts);
  QTest::newRow("Tips") << ID_HELP_TIPS << "Tips" << QSize(265, 306) << QRect(226, 7, 32, 14)
                        << ToList(kTipsTexts);
  QTest::newRow("Hidden Line Removal")
      << ID_HELP_HIDDEN_LINE << "Hidden Line Removal" << QSize(271, 140) << QRect(230, 7, 34, 14)
      << ToList(kHiddenLineTexts);
  QTest::newRow("Plot Parameters") << ID_HELP_PLOT_PARAMETERS << "Plot Parmeters" << QSize(302, 317)
                                   << QRect(263, 7, 32, 14) << ToList(kPlotParametersTexts);
  // With an empty list helpPages checks only the caption, the size and the button. The texts of
  // this page are examined in sourceCodePageSpeaksOfThisProgram.
  QTest::newRow("Source Code") << ID_HELP_SOURCE_CODE << "Source Code" << QSize(265, 111)
                               << QRect(227, 7, 31, 14) << QStringList{};
}

void AppTest::settingsFileTip() {
  // The tip shortens paths below the home folder, so HOME is set to a known value for the
  // comparisons and put back at the end.
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", "/home/ada");
  QCOMPARE(CTipsDlg::SettingsFileTip("/home/ada/.config/orvane/registry.sqlite"),
           std::string("6)  Settings and the surface library are stored in the file:\n         "
                       "~/.config/orvane/registry.sqlite"));
  // The fixed beginning is 70 characters: 60 for the first line, the line break and 9 spaces. What
  // follows is the path. "/home/adam" begins with the letters of "/home/ada" but is a different
  // folder, so it must not be shortened to a tilde.
  QCOMPARE(CTipsDlg::SettingsFileTip("/home/adam/registry.sqlite").substr(70),
           std::string("/home/adam/registry.sqlite"));  // another home folder
  // This path has 121 characters (5 + 100 + 16), while the tip allows 60 after its fixed
  // beginning. The middle is replaced by dots, and the file name at the end must survive.
  const std::string tip =
      CTipsDlg::SettingsFileTip("/srv/" + std::string(100, 'x') + "/settings.sqlite");
  QVERIFY(tip.size() <= 70 + 60);
  QVERIFY(tip.find("...") != std::string::npos);
  QVERIFY(tip.ends_with("/settings.sqlite"));
  qputenv("HOME", home);
}

void AppTest::helpPages() {
  QFETCH(int, command);
  QFETCH(QString, caption);
  QFETCH(QSize, sizeUnits);
  QFETCH(QRect, okUnits);
  QFETCH(QStringList, texts);
  // Tip 6 names the settings file in use, this test's own (settingsFileTip checks its form).
  texts.replaceInStrings("@SETTINGS@",
                         QString::fromStdString(CTipsDlg::SettingsFileTip(SettingsFilePath())));
  Start(false);
  QAction* item = Item(command);
  QVERIFY(item != nullptr);

  // Twice: a page shows afresh each time.
  for (int run = 0; run < 2; ++run) {
    // A failing QCOMPARE inside the lambda returns from the lambda only. The flag then stays
    // false, and the QVERIFY after the call ends the test.
    bool checked = false;
    const bool shown = RunWithModal(
        [&] { item->trigger(); },
        [&](QDialog& page) {
          QCOMPARE(page.windowTitle(), caption);
          const DialogUnits units(page.font());
          QCOMPARE(page.size(), QSize(units.X(sizeUnits.width()), units.Y(sizeUnits.height())));
          auto* ok = ControlById<QPushButton>(page, IDOK);
          QVERIFY(ok != nullptr);
          QCOMPARE(ok->text(), QString("OK"));
          QVERIFY(ok->isDefault());
          QCOMPARE(ok->geometry(),
                   units.Rect(okUnits.x(), okUnits.y(), okUnits.width(), okUnits.height()));
          const QStringList shownTexts = LabelTexts(page);
          // A page may have more labels than the table lists: the Introduction has a sixth,
          // checked in sourceCodePageSpeaksOfThisProgram. The check also keeps the index below
          // within the labels shown.
          QVERIFY(shownTexts.size() >= texts.size());
          for (int i = 0; i < texts.size(); ++i) QCOMPARE(shownTexts[i], texts[i]);
          checked = true;
        });
    QVERIFY(shown);
    QVERIFY(checked);
  }
  QVERIFY(QApplication::activeModalWidget() == nullptr);
  QCOMPARE(Frame().Children().size(), size_t{1});
}

void AppTest::aboutBoxFromEitherMenu() {
  Start(false);
  // Shared by both calls below, because the box must be the same whether it is opened from the
  // menu of a view or from the bar without views.
  const auto inspect = [](QDialog& about) {
    QCOMPARE(about.windowTitle(), QString("About Orvane"));
    const DialogUnits units(about.font());
    QCOMPARE(about.size(), QSize(units.X(172), units.Y(159)));
    QCOMPARE(ControlById<QPushButton>(about, IDOK)->geometry(), units.Rect(130, 7, 35, 14));
    const QStringList texts = LabelTexts(about);
    QVERIFY(texts.contains("Orvane Version 3.0"));
    QVERIFY(texts.contains(
        "\n    Any feedback or suggestions for\n  improvement would be appreciated."));
    bool icon = false;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
      // Of the labels, just one with a picture counts, and its left edge must lie in the left
      // quarter of the box.
      if (!label->pixmap().isNull()) icon = label->geometry().topLeft().x() < about.width() / 4;
    }
    QVERIFY2(icon, "the program's icon stands at the top left");
  };
  QVERIFY(RunWithModal([&] { Item(ID_APP_ABOUT)->trigger(); }, inspect));
  Item(ID_FILE_CLOSE)->trigger();
  QCOMPARE(Frame().CurrentMenuId(), IDR_MAINFRAME);
  QVERIFY(RunWithModal([&] { Item(ID_APP_ABOUT)->trigger(); }, inspect));
}

void AppTest::sourceCodePageSpeaksOfThisProgram() {
  Start(false);
  QStringList texts;
  QVERIFY(RunWithModal([&] { Item(ID_HELP_SOURCE_CODE)->trigger(); },
                       [&](QDialog& page) { texts = LabelTexts(page); }));
  QCOMPARE(texts.size(), 2);
  QVERIFY(texts[0].contains("Qt") && texts[0].contains("Linux"));
  QVERIFY(!texts.join(' ').contains("Windows"));
  // The Introduction's source-code lines say the same.
  QStringList intro;
  QVERIFY(RunWithModal([&] { Item(ID_HELP_INTRODUCTION)->trigger(); },
                       [&](QDialog& page) { intro = LabelTexts(page); }));
  // The five labels of kIntroductionTexts and one more, which is examined here. Two line breaks
  // mean that it has three lines.
  QCOMPARE(intro.size(), 6);
  QCOMPARE(intro[5].count('\n'), 2);
  QVERIFY(intro[5].contains("Qt") && intro[5].contains("Linux") && intro[5].contains("portable"));
}

// Supplies main, which creates the application object and runs the slots. The moc file is included
// after it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(AppTest)
#include "app_test.moc"
