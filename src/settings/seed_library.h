#pragma once

#include <string>
#include <vector>

#include "store/reg_import.h"

// The surface library as shipped: the surfaces of the seed file orvane.reg that first run
// imports (first_run.h says where it is found). Read once and kept; the settings store is
// never written except by Restore.
class SeedLibrary {
 public:
  // Reads the seed file. Returns "" or the problem, e.g. "cannot read F: No such file or
  // directory" or "line 7: expected ']' ..."; the library is then empty. An empty file
  // name gives an empty library and "no seed library was found".
  std::string Load(const std::string& file);
  const std::string& File() const { return file_; }

  // The names of the shipped surfaces, in the file's order, as the file writes them.
  std::vector<std::string> Names() const;
  // Whether name (without regard to case) is a shipped surface.
  bool Has(const std::string& name) const;

  // Puts the shipped surface name back into the store as the seed import would write
  // it: its key (found without regard to case) goes with every value in it, the constants'
  // slider ranges included, and the shipped key is written again with the shipped values,
  // in one transaction. Other surfaces and CurrentSurface stay as they are. Returns "" or
  // the problem: "Gadget is not a built-in surface", or the store's.
  std::string Restore(const std::string& name) const;

 private:
  const store::RegFileKey* Find(const std::string& name) const;

  std::string file_;
  std::vector<store::RegFileKey> surfaces_;
};

// The program's own seed library: loaded once where the program starts (from
// FindSeedFile), then used by the dialog, the views and the command-line tools.
SeedLibrary& ShippedLibrary();
