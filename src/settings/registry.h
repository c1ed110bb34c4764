#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The registry store functions: one store operation each, over the program's own
// hierarchical store (store/reg_store.h). Every key path is relative to
// HKEY_LOCAL_MACHINE and uses backslashes ("Software\\Quenby\\Vantrel"). Names are
// compared without regard to case (ASCII letters) and kept as typed. Every function
// returns 0 on success and 1 on any failure, shows no message and keeps no state; a
// failure never tells a missing key from a broken store or a buffer that is too small.
//
// Calling order: open a key, use the handle, close it before returning. Each write is
// durable once the function returns.

// An open key. Only OpenRegKey makes a usable one; after a failed open its contents are
// undefined and it must not be used or closed.
struct RegKey {
  std::int64_t id = 0;
};

// Opens HKEY_LOCAL_MACHINE\path. If that fails and create is nonzero, creates the key and
// every missing key above it, then opens it. With create 0 a missing key gives 1 and
// nothing is created. The empty path opens HKEY_LOCAL_MACHINE itself.
int OpenRegKey(const std::string& path, int create, RegKey& key);

// Closes the handle; 1 when it was not open.
int CloseRegKey(RegKey& key);

// Reads the value's data (whatever its type) into buffer. The text ends at the first zero
// byte of the data, or after the last byte when there is none. 0 only when the text with
// its terminating zero byte fitted into size bytes: with size 200, a 199-character text
// is read and a 200-character one fails. After a failure the buffer is not to be used.
int GetRegString(const RegKey& key, const std::string& name, char* buffer, std::size_t size);

// Reads the value's data as text of any length (to the first zero byte, or all of it).
// For fields the user types, whose length the dialog does not limit. text is written only
// on success.
int GetRegText(const RegKey& key, const std::string& name, std::string& text);

// Reads the value's data (whatever its type) as a little-endian 32-bit word. Fails when
// the data is not exactly four bytes long (longer, shorter or empty). value is written
// only on success.
int GetRegDword(const RegKey& key, const std::string& name, std::uint32_t& value);

// Reads the value through GetRegString with a 100-byte buffer and converts it as a "%lf"
// scan does: leading white space skipped, then the longest decimal number (optional sign,
// digits, optional point and fraction, optional exponent); what follows is ignored.
// "  70.00000" -> 70, "1e3" -> 1000, "12abc" -> 12; "abc", "", "   " fail. A number too
// large for a double fails too. value is written only on success. Independent of the
// process's locale.
int GetRegDouble(const RegKey& key, const std::string& name, double& value);

// Writes text and its terminating zero byte as REG_SZ.
int SetRegString(const RegKey& key, const std::string& name, const std::string& text);

// Writes value as REG_DWORD, four bytes little-endian.
int SetRegDword(const RegKey& key, const std::string& name, std::uint32_t value);

// Writes value formatted as "%10.5f" (70 -> "  70.00000", 1e20 -> the 27-character text)
// as SetRegString does, whatever the process's locale.
int SetRegDouble(const RegKey& key, const std::string& name, double value);

// The "%10.5f" text of value, as SetRegDouble stores it.
std::string FormatRegDouble(double value);

// Puts the name of the subkey at index (case-insensitive alphabetical order) into buffer,
// size in characters including the terminating zero. 1 past the last subkey and when the
// name does not fit.
int EnumRegKey(const RegKey& key, std::uint32_t index, char* buffer, std::size_t size);

// As EnumRegKey, for the names of the key's values (the default value has the empty name).
int EnumRegValue(const RegKey& key, std::uint32_t index, char* buffer, std::size_t size);

// Deletes the named subkey of the key with its values. Fails when the subkey is missing
// or has subkeys of its own.
int DeleteRegKey(const RegKey& key, const std::string& subkey);

// Deletes the named value of the key.
int DeleteRegValue(const RegKey& key, const std::string& name);

// Empty while the settings file can be used. Otherwise a message for the user that says
// why not, e.g. "The settings file /home/a/.config/orvane/registry.sqlite is not an
// Orvane settings store. It was left untouched; Orvane runs on its default settings.".
// The text stays the same for the whole run; the program shows it once at start-up (the
// GUI in a message box, the command-line tools on standard error). While it is not empty
// every function above fails and the file is never written.
std::string StoreProblem();

// Names the settings file of every function above (store::SetRegistryFile): each program
// hands in SettingsFileFromEnvironment() once, at its start; tests hand in files of their
// own. Until a file is named, StoreProblem() says there is none and every function fails.
void UseSettingsFile(const std::string& path);

// Where the programs keep their settings: $ORVANE_REGISTRY when that is set and not empty,
// else $XDG_CONFIG_HOME/orvane/registry.sqlite (an absolute XDG_CONFIG_HOME only), else
// $HOME/.config/orvane/registry.sqlite; empty when none of them is set.
std::string SettingsFileFromEnvironment();

// The same from the three variables' values, each null when the variable is not set.
std::string SettingsFileFrom(const char* orvaneRegistry, const char* xdgConfigHome,
                             const char* home);

// The settings file in use (store/reg_store.h says how it is chosen); "" when no name can
// be made.
std::string SettingsFilePath();

// Why path may not be written as an output: "it is the settings file F" when it is the
// settings file in use or one of its companions (F-wal, F-shm, F-journal), compared by
// device and inode; "" otherwise. Writing over them would lose the surface library.
std::string SettingsFileClash(const std::string& path);
