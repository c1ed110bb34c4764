// What a user with a large surface library waits for: --list-surfaces, --export-reg and
// the opening of the Edit Plot Parameters dialog, for libraries of 5,000 to 100,000
// surfaces of all their values, with the store opened afresh for each (as a run opens
// it); and what the gallery reads (the list and every record) before it draws. Beside them, the listing by index (EnumRegKey in a loop, as the library listed
// before), which grows with the square of the count. Run by hand from a Release build
// (the offscreen platform serves):
//   build/release/bin/orvane_store_bench [COUNT...]     (default 5000 20000 100000)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/store_commands.h"
#include "expression/equation.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"
#include "resources/dialog_templates.h"
#include "resources/resource.h"
#include "settings_dialogs/plot_parameters_dlg.h"
#include "store/reg_store.h"

namespace {

// A library of count surfaces, each with all its values (a record of the defaults with
// its own equation), written in one transaction.
bool MakeLibrary(int count) {
  store::RegTransaction all;
  if (!all.ok()) return false;
  for (int i = 0; i < count; ++i) {
    PlotParameters p;
    p.PlotEquation = "x^2+y^2+z^2-" + std::to_string(i % 97 + 1);
    char name[32];
    std::snprintf(name, sizeof name, "Surface %06d", i);
    std::string saved = name;
    if (!SaveSurface(saved, p).Ok()) return false;
  }
  return all.Commit();
}

double Seconds(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallDialogResources();
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {5000, 20000, 100000};
  std::printf("cores: %u; values per surface: %d\n", std::thread::hardware_concurrency(),
              kPlotFieldCount);
  std::printf("%9s %10s %10s %10s %10s %10s %12s\n", "surfaces", "make s", "list s", "export s",
              "dialog s", "gallery s", "by index s");
  for (const int count : counts) {
    QTemporaryDir dir;
    UseSettingsFile(dir.filePath("registry.sqlite").toStdString());
    QElapsedTimer clock;
    clock.start();
    if (!MakeLibrary(count)) {
      std::fprintf(stderr, "the library of %d surfaces could not be made\n", count);
      return 1;
    }
    const double make = Seconds(clock);

    std::ostringstream out, err;
    store::CloseRegStore();
    clock.restart();
    ListSurfacesCommand(out, err);
    const double list = Seconds(clock);
    const std::string listing = out.str();
    const long lines = std::count(listing.begin(), listing.end(), '\n');
    if (lines != count) std::fprintf(stderr, "listed %ld surfaces, not %d: %s\n", lines, count, err.str().c_str());

    store::CloseRegStore();
    clock.restart();
    const int exported = ExportRegCommand(dir.filePath("all.reg").toStdString(), out, err);
    const double exportTime = Seconds(clock);

    store::CloseRegStore();
    int listed = 0;
    clock.restart();
    {
      CEquation equation;  // as Draw Plot runs it: with an equation to test
      CPlotParametersDlg dialog;
      dialog.SetEquation(equation);
      dialog.show();  // the first showing runs OnInitDialog: the list and the surface
      QApplication::processEvents();
      listed = 0;
      if (auto* list = dialog.DlgItem<QComboBox>(IDC_SURFACE_LIST)) listed = list->count();
    }
    const double dialogTime = Seconds(clock);

    // What the gallery reads before its thumbnails are drawn: the list and every record.
    store::CloseRegStore();
    clock.restart();
    {
      std::vector<std::string> names;
      ListSurfaces(names);
      for (const std::string& name : names) {
        PlotParameters p;
        ReadSurface(name, p);
      }
    }
    const double gallery = Seconds(clock);

    // Enumeration by index, as the library listed before: only up to 20,000 (100,000
    // takes minutes).
    double byIndex = -1;
    if (count <= 20000) {
      store::CloseRegStore();
      clock.restart();
      RegKey key;
      char buffer[kNameBufferSize];
      std::uint32_t n = 0;
      if (OpenRegKey(kSurfacesKey, 0, key) == 0) {
        while (EnumRegKey(key, n, buffer, sizeof buffer) == 0) ++n;
        CloseRegKey(key);
      }
      byIndex = Seconds(clock);
    }
    if (exported != 0) std::fprintf(stderr, "%s", err.str().c_str());
    if (listed != count) std::fprintf(stderr, "the dialog lists %d surfaces, not %d\n", listed, count);
    std::printf("%9d %10.2f %10.3f %10.2f %10.3f %10.2f", count, make, list, exportTime, dialogTime,
                gallery);
    if (byIndex >= 0)
      std::printf(" %12.3f\n", byIndex);
    else
      std::printf(" %12s\n", "-");
    store::CloseRegStore();
    UseSettingsFile("");
  }
  return 0;
}
