/*
 * Carries out the store commands, each a single pass from argument to exit code. They share
 * PrepareStore, which has to succeed before a command reads or changes any surface, and which may
 * itself fill a missing store from the library beside the program. Import and export hand the work
 * to the store's .reg functions, while the surface commands go through the surface and seed
 * libraries. A failure ends the command at once with its message on err.
 */
#include "cli/store_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <vector>

#include "common/exit_codes.h"
#include "store/reg_export.h"
#include "store/reg_import.h"
#include "common/text.h"
#include "settings/constant_limits.h"
#include "settings/first_run.h"
#include "settings/seed_library.h"
#include "settings/plot_parameters.h"
#include "settings/registry.h"
#include "settings/surface_library.h"

namespace {

// The folder of the running program, where the build puts a copy of the seed library.
std::string ProgramDir() {
  std::vector<char> buf(4096);
  // readlink adds no terminating zero, so the string is built from the length it returns. A
  // failure gives an empty folder name.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  std::string path(buf.data(), static_cast<std::size_t>(n));
  std::string::size_type slash = path.rfind('/');
  // "/opt/tools/orvane-render" gives "/opt/tools", without the final slash.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Seeds the store as the program does at start-up. False (with the problem on err)
// when the settings file cannot be used.
bool PrepareStore(std::ostream& err) {
  // The check must come before seeding, so that a settings file that cannot be used is reported
  // and not written to.
  std::string problem = StoreProblem();
  if (!problem.empty()) {
    err << problem << "\n";
    return false;
  }
  SeedSettingsIfMissing(ProgramDir());
  return true;
}

}  // namespace

int ImportRegCommand(const std::string& file, std::ostream& out, std::ostream& err) {
  // Refused before PrepareStore, so a missing name does not even seed the store.
  if (file.empty()) {
    err << "--import-reg: no file name given; name the .reg file to read\n";
    return kExitError;
  }
  if (!PrepareStore(err)) return kExitError;
  store::RegImportResult r = store::ImportRegFile(file, kSettingsKey);
  if (!r.ok) {
    err << file << ": " << r.message << "\n";
    return kExitError;
  }
  // Skipped keys are no failure: they are listed on err, and the command still returns 0.
  for (const std::string& key : r.skipped) {
    err << file << ": skipped [" << key << "] (only HKEY_LOCAL_MACHINE\\" << kSettingsKey
        << " and its subkeys are imported)\n";
  }
  out << "Imported " << file << ": " << r.keys << " keys, " << r.values << " values, "
      << r.deletions << " deletions, " << r.skipped.size() << " keys skipped\n";
  return kExitOk;
}

int ExportRegCommand(const std::string& file, std::ostream& out, std::ostream& err) {
  if (file.empty()) {
    err << "--export-reg: no file name given; name the .reg file to write\n";
    return kExitError;
  }
  // Never over the store itself: the library would be replaced by its own export.
  if (const std::string clash = SettingsFileClash(file); !clash.empty()) {
    err << "--export-reg: " << file << ": " << clash << "; nothing was written\n";
    return kExitError;
  }
  // Comes after the clash check, so a refused file name leaves the store unseeded. Seeding before
  // the export means that a first run exports the seeded library, not an empty store.
  if (!PrepareStore(err)) return kExitError;
  store::RegExportResult r = store::ExportRegFile(file, kSettingsKey);
  if (!r.ok) {
    err << file << ": " << r.message << "\n";
    return kExitError;
  }
  // Exported to standard output itself (/dev/stdout, or a path to what it is redirected
  // to): the summary goes to err, so that the output stays a .reg file.
  struct stat written {
  }, stdoutFile{};
  // Equal device and inode numbers mean the same file under whatever path. This has to follow the
  // export, when the file exists; if either call fails, the summary goes to out.
  const bool toStdout = stat(file.c_str(), &written) == 0 &&
                        fstat(STDOUT_FILENO, &stdoutFile) == 0 &&
                        written.st_dev == stdoutFile.st_dev && written.st_ino == stdoutFile.st_ino;
  (toStdout ? err : out) << "Exported " << r.keys << " keys and " << r.values << " values to "
                         << file << "\n";
  return kExitOk;
}

int ListSurfacesCommand(std::ostream& out, std::ostream& err) {
  if (!PrepareStore(err)) return kExitError;
  std::vector<std::string> names;
  // The names are printed in the order ListSurfaces gives them; nothing is sorted here.
  ListSurfaces(names);
  for (const std::string& n : names) out << n << "\n";
  return kExitOk;
}

int ShowSurfaceCommand(const std::string& name, std::ostream& out, std::ostream& err) {
  if (!PrepareStore(err)) return kExitError;
  PlotParameters p;
  // An empty name is refused without a look at the store; a result other than 0 from ReadSurface
  // counts as a missing surface.
  if (name.empty() || ReadSurface(name, p) != 0) {
    err << "No surface named \"" << name << "\" is stored (--list-surfaces lists them)\n";
    return kExitError;
  }
  // The table of fields sets both the names and the order of the lines.
  for (const PlotField& f : kPlotFields) out << f.name << " = " << FieldText(f, p) << "\n";
  ConstantLimits limits;
  ReadConstantLimits(name, limits);
  for (int i = 0; i < 8; ++i) {
    const auto k = static_cast<size_t>(i);
    // Constants without a stored range print nothing; the others print both bounds together.
    if (!limits.Stored[k]) continue;
    out << ConstantMinName(i) << " = " << ShortestRealText(limits.Min[k]) << "\n"
        << ConstantMaxName(i) << " = " << ShortestRealText(limits.Max[k]) << "\n";
  }
  return kExitOk;
}

int RestoreSurfaceCommand(const std::string& name, std::ostream& out, std::ostream& err) {
  if (!PrepareStore(err)) return kExitError;
  SeedLibrary shipped;
  const std::string file = FindSeedFile(ProgramDir());
  // A library that was not found needs no test of its own: Load gets whatever FindSeedFile
  // returned and describes the problem.
  if (const std::string problem = shipped.Load(file); !problem.empty()) {
    err << "--restore-surface: the shipped library cannot be read: " << problem << "\n";
    return kExitError;
  }
  // Asked before Restore so that an unknown name gets a message naming the library file and its
  // number of surfaces.
  if (!shipped.Has(name)) {
    err << "--restore-surface: " << name << " is not a built-in surface (the shipped library "
        << file << " holds " << shipped.Names().size() << " surfaces)\n";
    return kExitError;
  }
  // The first step that changes the named surface; each refusal above leaves it as it was.
  if (const std::string problem = shipped.Restore(name); !problem.empty()) {
    err << "--restore-surface: " << problem << "\n";
    return kExitError;
  }
  out << "Restored " << name << " as shipped\n";
  return kExitOk;
}
