#pragma once

#include <functional>
#include <string>
#include <vector>

#include "settings/plot_parameters.h"

struct RegKey;

// Reads the plot fields stored under an open key into p: each value replaces its field
// only when it can be read, and fields whose stored value is out of range go back to
// their defaults. Used for the library's surfaces and for views kept between runs.
void ReadSurfaceFields(const RegKey& key, PlotParameters& p);

// The library of named surfaces: one key per surface under the surfaces key, each with
// the 32 values of a PlotParameters record, and the value CurrentSurface in the settings
// key. The store is the only copy; nothing is cached here. These are the operations of
// the Edit Plot Parameters dialog that need no window; the dialog keeps SurfaceName and
// the fields and passes them in. The operations that write return a LibraryResult and
// are all or nothing: one transaction each, rolled back on any failure, so a busy or
// broken store costs at most about two seconds and changes nothing.

// What an operation that writes did: Problem is empty on success, else the message for
// the user, e.g. "The settings file /home/a/.config/orvane/registry.sqlite is busy:
// another program has held it for more than 2 seconds. Nothing was changed; try again."
struct LibraryResult {
  std::string Problem;
  bool Ok() const { return Problem.empty(); }
};

inline constexpr const char* kSettingsKey = "Software\\Quenby\\Vantrel";
inline constexpr const char* kSurfacesKey = "Software\\Quenby\\Vantrel\\Surfaces";
inline constexpr const char* kCurrentSurfaceValue = "CurrentSurface";
// The program's "Smooth lines" (a dword in the settings key, 1 on, 0 off).
inline constexpr const char* kSmoothLinesValue = "SmoothLines";
// The name used wherever a surface name would be empty. Only a name: the default
// record holds the equation "2*sin(x*y/4)".
inline constexpr const char* kDefaultSurfaceName = "Torus";
// Buffer sizes of the library's reads (bytes for CurrentSurface, characters for names).
inline constexpr int kNameBufferSize = 200;
// Longest surface name that the library can list and read back (the 200-character
// buffers above, with their terminating zero).
inline constexpr int kMaxSurfaceNameLength = kNameBufferSize - 1;

// The stored "Smooth lines": true when the value is missing or unreadable (the
// program's default), else whether it is nonzero.
bool GetSmoothLines();
// Stores "Smooth lines". Returns 1 when the store cannot be written (silently).
int SetSmoothLines(bool smooth);

// The key path of a surface: kSurfacesKey + "\\" + name; an empty name becomes "Torus"
// first (name is changed).
std::string SurfaceKeyPath(std::string& name);

// The name stored in CurrentSurface, or "Torus" when it is missing, unreadable (199
// characters at most) or empty. Creates the settings key when it is missing.
std::string GetCurrentSurface();

// When name is not empty it becomes surfaceName; an empty surfaceName becomes "Torus".
// Then surfaceName is written to CurrentSurface (creating the settings key when missing).
// On failure surfaceName stays as it was and nothing is stored.
LibraryResult SetCurrentSurface(std::string& surfaceName, const std::string& name);

// surfaceName becomes GetCurrentSurface(); that surface's key is opened, created empty
// when missing, and each stored value replaces its field when it can be read: texts of
// any length, reals from texts of at most 99 characters that begin with a number, 32-bit
// values from exactly four bytes of data. Fields whose value is missing or unreadable keep
// what they held. Then PlotMode becomes 0 and a ClipMode outside 0..3 (taken as signed)
// becomes 0. Returns 1 with every field unchanged when the key can be neither opened nor
// created, else 0.
int LoadSurface(std::string& surfaceName, PlotParameters& p);

// Saving the current surface: calls takeControls (the dialog's exchange from its controls
// into p, which may show message boxes; may be empty), then in one transaction writes
// surfaceName (or "Torus") to CurrentSurface, creates the surface's key when missing and
// writes the 32 values in their order. Another process, or the next start after a crash,
// sees CurrentSurface and the surface either as before or as after the save. A store that
// cannot be written at all (RegStoreWriteProblem) fails before takeControls is called;
// the exchange runs before the transaction so that no lock is held while a box waits.
LibraryResult SaveSurface(std::string& surfaceName, PlotParameters& p,
                          const std::function<void()>& takeControls = {});

// Lists the surfaces in the store's order (case-insensitive alphabetical), as far as the
// enumeration with a 200-character buffer goes. Returns 1 and leaves names unchanged when
// the surfaces key cannot be opened (the dialog's list then keeps its entries); else 0.
int ListSurfaces(std::vector<std::string>& names);

// The index of the entry equal to surfaceName without regard to case, or -1 (then no
// entry is selected).
int FindSurface(const std::vector<std::string>& names, const std::string& surfaceName);

// The check of the New button for the name as typed (not trimmed, may be empty). Returns
// the message to show with an OK button, or "" when the name may be used (then the dialog
// sets SurfaceName to it and calls SaveSurface):
//   "torus"  with "Torus" stored                 -> "torus already exists"
//   "a\\b"                                        -> "A surface name cannot contain a backslash
//   (\\)." a name of more than 199 characters            -> "A surface name can have at most 199
//   characters."
// When the surfaces key cannot be opened the existing-name check is skipped.
std::string NewSurfaceProblem(const std::string& name);

// The store part of the Delete button: deletes every value of the surface's key, then the
// key itself from the surfaces key, in one transaction. Missing keys are no failure.
LibraryResult DeleteSurface(const std::string& surfaceName);

// The next current surface after Delete, chosen from the dialog's list as it was before
// the delete (it still holds the deleted name): the first entry, or the second when the
// first equals surfaceName exactly (with regard to case), or "" when that entry does not
// exist. {"Sphere","Torus","Twist"},"Torus" -> "Sphere"; {"Torus","Twist"},"Torus" ->
// "Twist"; {"Torus"},"Torus" -> "". The dialog then calls SetCurrentSurface with it
// (an empty choice leaves the deleted surface current) and LoadSurface.
std::string NextSurfaceAfterDelete(const std::vector<std::string>& listEntries,
                                   const std::string& surfaceName);

// --- For programs without the dialog (the command-line renderer, tests) ---

// True when a surface of that name (without regard to case) is stored. Creates nothing.
bool SurfaceExists(const std::string& name);

// Reads the named surface into p as LoadSurface does (same per-field rules and PlotMode /
// ClipMode correction) but without touching CurrentSurface and without creating a key.
// Returns 1 with p unchanged when no such surface is stored. For the whole record as
// the program would show it, start from a default PlotParameters.
int ReadSurface(const std::string& name, PlotParameters& p);
