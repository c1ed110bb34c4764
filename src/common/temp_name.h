#pragma once

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

// Temporary file names for this process, our stand-in for the runtime's _tempnam, and
// output files that are written whole or not at all.
//
// Every name lies in one folder private to the process: made on first use under the
// directory named by TMPDIR, else under /tmp (when TMPDIR is unset, empty, not a
// directory, or no folder can be made there), created exclusively with mode 0700 by
// mkdtemp, and checked afterwards to be a real directory (not a link) owned by us with
// no access for anyone else. Nobody else can create, replace or link files in it, so a
// name handed out here cannot be taken over by another user or by another running
// instance of the program.
//
// The folder is removed at normal process exit when it is empty (each caller deletes
// its own files; a file left behind keeps the folder).

// Returns "<private folder>/<prefix><n><suffix>" where n is a decimal number counted
// upward from 1 for the whole process, skipping any name that already exists (checked
// without following links). The file itself is not created.
// Example: TempName("qvt", ".tmp") -> "/tmp/orvane-Ab12Cd/qvt1.tmp".
//
// When no private folder can be made, the name is "<prefix><n><suffix>" in the current
// directory, and there the file IS created (empty, mode 0600, exclusively, never through
// a link), skipping every name that exists: another process or file can then neither
// share nor lose it. Returns "" when even that fails.
std::string TempName(const std::string& prefix, const std::string& suffix);

// The private folder, made on first use; empty when it cannot be made.
std::string PrivateTempFolder();

// The folders TempName tries, for messages: "/tmp/x, /tmp and the current directory".
std::string TempFoldersTried();

// True when a and b name the same file: the same device and inode when both exist; when
// neither exists, the same name once links and the folders' "." and ".." are resolved
// (so writing one would create the other). A file that exists is never the same as one
// that does not.
bool SameFile(const std::string& a, const std::string& b);

// True when path names a regular file or nothing yet: a file that an output replaces.
// False for pipes, terminals, devices and folders.
bool IsReplaceableFile(const std::string& path);

// One output file, written whole or not at all.
//
// The path is first resolved through any symbolic links, so what the path names is
// written and a link stays a link. A regular file (or a new one) is written to a new
// file beside it, made exclusively by mkstemp in the same folder, and renamed over it
// by Commit: a failure at any point removes the new file and leaves the old one as it
// was. The result keeps the mode (and, for root, the owner) of the file it replaces; a
// new file gets 0666 less the umask. A named pipe that no reader opens within half a second
// is refused ("is a named pipe that nothing reads from"): its open would block for ever.
// A pipe or a terminal is written directly, and so is a file
// this process has open already: /dev/stdout, /dev/stderr, /dev/fd/N. Directories, block devices,
// sockets and other special files are refused.
//
// Problems are texts for the user: "is a directory", "No space left on device".
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the new file when Commit was not reached.
  ~OutputFile();

  // Returns "" when open for writing, else the problem (nothing was created).
  std::string Open(const std::string& path);
  // Buffered writes; the first failure is kept and reported by Commit. False once failed.
  bool Write(const void* data, std::size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Flushes, syncs and closes, then renames the new file into place. "" when the whole
  // file is there, else the problem (the old file is then untouched).
  std::string Commit();
  // The first half of Commit: flushes, syncs and closes, and keeps the new file beside
  // the target until Commit renames it (or Abandon or the destructor removes it). So many
  // files can be made whole first and put in place together. "" or the problem (then
  // the new file is removed).
  std::string Finish();
  // Removes the new file; the old one stays. Also done by the destructor.
  void Abandon();
  // Puts several files in place together, all or none: each is finished (when it was
  // not yet), then every old file of those names is kept aside (a hard link beside it,
  // or, where no link can be made, the old file renamed aside), then the new files are
  // renamed over their names. When any step fails, every name already replaced gets
  // its old file back (a name that was new is removed again), every new file is
  // removed, and the problem is returned as "NAME: reason"; else the kept old files are
  // removed and "" is returned. Files written directly (a pipe, a device) take no part.
  // A crash between the renames can leave some names replaced, with the old files of
  // the others beside them as ".NAME.XXXXXX.old".
  static std::string CommitAll(const std::vector<OutputFile*>& files);
  // A flag (set by a signal handler) that ends every write to a pipe, terminal or device
  // waiting for room: the write fails with EINTR within 100 ms of it being set. Null (the
  // default) for none.
  static void StopWritesWhen(const volatile std::sig_atomic_t* flag);
  // True while a new file waits to replace the target (false for a pipe or a device).
  bool ReplacesFile() const { return !WorkPath.empty(); }
  // The new file while it waits (another writer may write it by this path until Commit),
  // or "" when the target is written directly.
  const std::string& WorkFile() const { return WorkPath; }
  // The file written, its path resolved through links (after Open).
  const std::string& TargetFile() const { return Target; }

 private:
  std::string Fail(int error);
  static std::FILE* OpenDirectStream(int fd);

  std::FILE* File = nullptr;
  bool Finished = false;  // Finish worked; Commit renames
  std::string Target;     // the resolved path
  std::string WorkPath;   // the new file beside it; empty when writing directly
  unsigned Mode = 0;      // for the new file
  bool HasOwner = false;  // root replacing another user's file: give it back to them
  unsigned Owner = 0, Group = 0;
  int FirstError = 0;
};
