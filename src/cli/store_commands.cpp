#include "cli/store_commands.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <ostream>
#include <vector>

#include "platform/reg_export.h"
#include "platform/reg_import.h"
#include "settings/first_run.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 2;

// The folder of the running program, where the build puts a copy of the seed library.
std::string ProgramDir() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  std::string path(buf.data(), static_cast<std::size_t>(n));
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Seeds the store as the program does at start-up. False (with the problem on err)
// when the settings file cannot be used.
bool PrepareStore(std::ostream& err) {
  std::string problem = StoreProblem();
  if (!problem.empty()) {
    err << problem << "\n";
    return false;
  }
  SeedSettingsIfMissing(ProgramDir());
  return true;
}

// Shortest text that reads back as the same double.
std::string RealText(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

}  // namespace

int ImportRegCommand(const std::string& file, std::ostream& out, std::ostream& err) {
  if (!PrepareStore(err)) return kFailed;
  platform::RegImportResult r = platform::ImportRegFile(file, kSettingsKey);
  if (!r.ok) {
    err << file << ": " << r.message << "\n";
    return kFailed;
  }
  for (const std::string& key : r.skipped) {
    err << file << ": skipped [" << key << "] (only HKEY_LOCAL_MACHINE\\" << kSettingsKey
        << " and its subkeys are imported)\n";
  }
  out << "Imported " << file << ": " << r.keys << " keys, " << r.values << " values, "
      << r.deletions << " deletions, " << r.skipped.size() << " keys skipped\n";
  return kOk;
}

int ExportRegCommand(const std::string& file, std::ostream& out, std::ostream& err) {
  if (!PrepareStore(err)) return kFailed;
  platform::RegExportResult r = platform::ExportRegFile(file, kSettingsKey);
  if (!r.ok) {
    err << file << ": " << r.message << "\n";
    return kFailed;
  }
  out << "Exported " << r.keys << " keys and " << r.values << " values to " << file << "\n";
  return kOk;
}

int ListSurfacesCommand(std::ostream& out, std::ostream& err) {
  if (!PrepareStore(err)) return kFailed;
  std::vector<std::string> names;
  ListSurfaces(names);
  for (const std::string& n : names) out << n << "\n";
  return kOk;
}

int ShowSurfaceCommand(const std::string& name, std::ostream& out, std::ostream& err) {
  if (!PrepareStore(err)) return kFailed;
  PlotParameters p;
  if (name.empty() || ReadSurface(name, p) != 0) {
    err << "No surface named \"" << name << "\" is stored (--list-surfaces lists them)\n";
    return kFailed;
  }
  for (const PlotField& f : kPlotFields) {
    out << f.name << " = ";
    switch (f.kind) {
      case FieldKind::Text:
        out << p.*f.text;
        break;
      case FieldKind::Real:
        out << RealText(p.*f.real);
        break;
      case FieldKind::Dword:
        if (f.dword == &PlotParameters::LineColor || f.dword == &PlotParameters::BackgroundColor) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(p.*f.dword));
          out << buf;
        } else {
          out << p.*f.dword;
        }
        break;
    }
    out << "\n";
  }
  return kOk;
}
