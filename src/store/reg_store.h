#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Our registry: a tree of keys under HKEY_LOCAL_MACHINE, each with named values of a type
// and raw bytes, kept in one SQLite file. Names are compared without regard to the case of
// ASCII letters and kept as first typed; subkeys and values are enumerated in that
// case-insensitive alphabetical order (by the names with a-z folded to A-Z).
//
// The file is the one handed to SetRegistryFile: the programs name it once, at their
// start (SettingsFileFromEnvironment, settings/registry.h); the store itself never reads
// the environment. It is opened on first use and again whenever that name changes (tests
// point each case at a file of its own). Every write is one transaction (or part of an
// open RegTransaction), committed durably (WAL, synchronous=FULL) before the function
// returns, so a crash or kill -9 leaves each transaction either done or not done. Several
// processes may use one file at once: a writer waits up to kBusyTimeoutMs for another to
// finish, then fails with a message (RegTransaction::Problem) and changes nothing. A
// store this process cannot write is read and never written (RegStoreWriteProblem).
//
// Whatever else the process opens, the store keeps its hold on the file: its locks belong
// to its own descriptors (open file description locks), not to the process, so another
// part of the program (a file dialog sniffing the folder, a thumbnailer) may open and
// close the settings file, its -wal or -shm at any time without another process taking
// the store for unused and deleting its -wal beneath this one. The rules that come with
// it: the process has one connection to the file, this one (never open the file with
// SQLite elsewhere in the program), and a process made by fork() must not use a store
// opened before the fork; start a program.
//
// A file that is not a store of ours (another SQLite database, any other file, a damaged
// one) is never written: RegStoreProblem() then says so and every operation fails.
//
// All functions are safe to call from several threads; they serialise on one lock.

namespace store {

// Value types, with the numbers of the registry's own types (hex(n) in .reg files).
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

// How long a writer waits for another process's transaction before it fails: the
// longest a busy store holds up one operation (the window waits for it).
inline constexpr int kBusyTimeoutMs = 2000;

// A key's identity in the store. 0 is no key; ids are never reused, so the id of a deleted
// key stays invalid (every operation on it fails).
using RegKeyId = std::int64_t;
inline constexpr RegKeyId kNoKey = 0;
// HKEY_LOCAL_MACHINE, the root of every path below.
inline constexpr RegKeyId kRootKey = 1;

struct RegValue {
  std::string name;
  std::uint32_t type = kRegNone;
  std::vector<std::uint8_t> data;

  bool operator==(const RegValue&) const = default;
};

// Names the settings file of every later operation. Takes effect at the next operation
// outside a transaction. Until a name is given, and while it is empty, there is no file:
// RegStoreProblem() says so and every operation fails.
void SetRegistryFile(const std::string& path);

// The settings file handed to SetRegistryFile; empty when none is.
std::string RegistryFilePath();

// Empty while the store can be used; else a message for the user naming the file and the
// reason, the same text every time for that file.
std::string RegStoreProblem();

// A store that this process cannot write (the file or its folder read-only, or
// SetRegStoreReadOnly) is opened for reading only, without creating, changing or leaving
// anything beside it: every read works, every write fails and changes nothing. Empty
// while writes can work; else why not, for the user: "The settings file F can only be
// read (its folder /x is read-only: Permission denied); nothing was changed."
std::string RegStoreWriteProblem();

// Opens the store for reading only from now on (true), or as its rights allow (false).
// Takes effect at the next operation; ignored inside a transaction.
void SetRegStoreReadOnly(bool readOnly);

// Closes the connection; the next operation opens the file again. Ignored inside a
// transaction.
void CloseRegStore();

// Splits "Software\\Quenby" into its names. False for an empty name in the path
// ("a\\\\b", "\\a", "a\\"); the empty path is the root and gives no names.
bool SplitKeyPath(const std::string& path, std::vector<std::string>& names);

// Finds the key at path below parent (names compared without case). False when missing.
bool FindKey(RegKeyId parent, const std::string& path, RegKeyId& id);
// Finds the key, creating it and every missing key above it (with the names as given).
bool CreateKey(RegKeyId parent, const std::string& path, RegKeyId& id);
bool KeyExists(RegKeyId id);

// Reads a value. False when the key or value is missing. type may be null.
bool GetValue(RegKeyId key, const std::string& name, std::vector<std::uint8_t>& data,
              std::uint32_t* type = nullptr);
// Writes a value, replacing one of the same name (which keeps its name as first typed).
bool SetValue(RegKeyId key, const std::string& name, std::uint32_t type, const void* data,
              std::size_t size);
bool DeleteValue(RegKeyId key, const std::string& name);

// The name of the subkey / value at index in enumeration order; false past the last one.
bool SubkeyAt(RegKeyId key, std::uint32_t index, std::string& name);
bool ValueNameAt(RegKeyId key, std::uint32_t index, std::string& name);

// All subkeys (id and name) and all values of a key, in enumeration order.
bool ListSubkeys(RegKeyId key, std::vector<std::pair<RegKeyId, std::string>>& subkeys);
bool ListValues(RegKeyId key, std::vector<RegValue>& values);

// Deletes the key at path below parent with its values; false when it is missing or has
// subkeys.
bool DeleteKey(RegKeyId parent, const std::string& path);
// Deletes the key at path below parent with everything below it; a missing key is no
// failure. The root cannot be deleted.
bool DeleteTree(RegKeyId parent, const std::string& path);

// Groups writes into one transaction: nothing of it is seen by others, or survives a
// crash, until Commit(). Destroying it uncommitted rolls everything back. Transactions
// nest (the inner ones become savepoints). Holds the store's lock for its lifetime, and
// takes the file's write lock at once, waiting up to kBusyTimeoutMs. Inside one that could
// not begin, every further transaction (and so every write) fails at once: a whole
// operation waits for a busy file once, not once per value.
class RegTransaction {
 public:
  enum Kind { kWrite, kRead };
  // kRead takes no write lock and works on a store opened for reading only: a consistent
  // picture of the store for the reads inside it.
  explicit RegTransaction(Kind kind = kWrite);
  ~RegTransaction();
  RegTransaction(const RegTransaction&) = delete;
  RegTransaction& operator=(const RegTransaction&) = delete;

  // False when the transaction could not begin (store unusable or busy too long); then
  // every write inside fails and Commit() returns false.
  bool ok() const { return began_; }
  // Makes the writes durable (or, nested, part of the outer transaction). False when that
  // failed; the writes are then rolled back.
  bool Commit();

  // After a failure (the transaction did not begin, an operation inside it or Commit
  // failed), the message for the user, e.g. "The settings file /home/a/.config/orvane/
  // registry.sqlite is busy: another program has held it for more than 2 seconds. Nothing
  // was changed; try again." An operation that rolls back on failure shows it as it is.
  std::string Problem() const;

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  bool began_ = false;
  bool done_ = false;
  bool outer_ = false;
  bool counted_ = false;  // among the transactions that could not begin
};

}  // namespace store
