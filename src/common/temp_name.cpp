#include "common/temp_name.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex gMutex;
std::string gFolder;         // the private folder once made
bool gFolderTried = false;   // a failed attempt is not repeated
std::string gTried;          // the folders tried, for messages
unsigned long gCounter = 0;  // last number handed out

// How many links a path may go through before we call it a loop, as the kernel does.
constexpr int kMaxLinks = 40;
// How long an output that is a named pipe waits for its reader: 25 times 20 ms.
constexpr int kReaderWaits = 25;
constexpr useconds_t kReaderWaitMicroseconds = 20000;
// Characters of the target's name kept in the name of the new file beside it.
constexpr std::size_t kMaxWorkBase = 200;

void RemoveFolderIfEmpty() {
  std::lock_guard<std::mutex> lock(gMutex);
  // rmdir refuses a folder that still holds files, which is what we want: a file
  // that a caller left behind stays reachable.
  if (!gFolder.empty()) rmdir(gFolder.c_str());
}

bool IsUsableBase(const std::string& dir) {
  struct stat st {};
  return !dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(dir.c_str(), W_OK | X_OK) == 0;
}

// Makes the folder under base; returns its path or "" on failure.
std::string MakeFolderUnder(std::string base) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/orvane-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp creates the directory exclusively with mode 0700 and never reuses an
  // existing entry (a link planted under the same name makes it fail, not follow).
  if (mkdtemp(buffer.data()) == nullptr) return {};
  std::string folder(buffer.data());
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0) {
    rmdir(folder.c_str());
    return {};
  }
  return folder;
}

std::string FolderLocked() {
  if (!gFolderTried) {
    gFolderTried = true;
    const char* env = std::getenv("TMPDIR");
    std::vector<std::string> bases;
    if (env != nullptr && IsUsableBase(env) && std::string(env) != "/tmp") bases.push_back(env);
    bases.push_back("/tmp");
    for (const std::string& base : bases) {
      gTried += base + ", ";
      gFolder = MakeFolderUnder(base);
      if (!gFolder.empty()) break;
    }
    gTried += "and the current directory";
    if (!gFolder.empty()) std::atexit(RemoveFolderIfEmpty);
  }
  return gFolder;
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows the links at the end of path to the name they lead to (which need not exist).
// False with errno ELOOP for a loop.
bool ResolveLinks(std::string& path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
    if (n < 0) return false;
    const std::string link(target.data(), static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

// True when the sticky bit of path's folder forbids this process to replace or remove
// the file st there: it is another user's, in another user's folder, and we are not root.
bool StickyFolderKeeps(const std::string& path, const struct stat& st) {
  if (geteuid() == 0 || st.st_uid == geteuid()) return false;
  struct stat folder {};
  if (stat(FolderOf(path).c_str(), &folder) != 0) return false;
  return (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != geteuid();
}

std::string StickyRefusal() {
  return std::string(
             "it is another user's file in a folder where only its owner may replace "
             "it (") +
         std::strerror(EPERM) + ")";
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
  if (hasA || hasB) return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  auto canonical = [](std::string path) {
    if (path.empty() || !ResolveLinks(path)) return std::string();
    const std::string::size_type slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char* folder = realpath(FolderOf(path).c_str(), nullptr);
    if (folder == nullptr) return std::string();
    std::string full = std::string(folder) + "/" + base;
    std::free(folder);
    return full;
  };
  const std::string ca = canonical(a);
  return !ca.empty() && ca == canonical(b);
}

bool IsReplaceableFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode);
  return errno == ENOENT;
}

std::string PrivateTempFolder() {
  std::lock_guard<std::mutex> lock(gMutex);
  return FolderLocked();
}

std::string TempFoldersTried() {
  std::lock_guard<std::mutex> lock(gMutex);
  FolderLocked();
  return gTried;
}

std::string TempName(const std::string& prefix, const std::string& suffix) {
  std::lock_guard<std::mutex> lock(gMutex);
  const std::string folder = FolderLocked();
  for (unsigned long tries = 0; tries < 100000; ++tries) {
    const std::string base = prefix + std::to_string(++gCounter) + suffix;
    if (!folder.empty()) {
      const std::string name = folder + "/" + base;
      struct stat st {};
      if (lstat(name.c_str(), &st) != 0) return name;
      continue;
    }
    // The current directory is shared: only a name we create ourselves is ours.
    const int fd = open(base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return base;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

OutputFile::~OutputFile() { Abandon(); }

std::string OutputFile::Fail(int error) {
  if (FirstError == 0) FirstError = error != 0 ? error : EIO;
  return std::strerror(FirstError);
}

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N names, or
// -1. Those name a file this process has open already (often a shell's redirection):
// it is written where it stands, appending stays appending, and nothing is replaced.
int OpenDescriptorNamed(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* head : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::string prefix = head;
    if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size()) continue;
    int fd = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9' || fd > 100000000) return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

namespace {

const volatile std::sig_atomic_t* gStopWrites = nullptr;  // StopWritesWhen

// Writes to a pipe, terminal or device: each piece is written once poll() says there is
// room, at most a page at a time (which a pipe with room takes without blocking), so a
// reader that has stopped reading holds a write only until the stop flag is set, and
// never past the next 100 ms.
ssize_t WriteDirect(void* cookie, const char* data, std::size_t size) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
  std::size_t done = 0;
  while (done < size) {
    if (gStopWrites != nullptr && *gStopWrites != 0) {
      errno = EINTR;
      return -1;
    }
    struct pollfd p = {fd, POLLOUT, 0};
    const int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0) continue;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0) {
      errno = EPIPE;
      return -1;
    }
    const ssize_t n = write(fd, data + done, std::min<std::size_t>(size - done, 4096));
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n < 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

int CloseDirect(void* cookie) {
  return close(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)));
}

}  // namespace

std::FILE* OutputFile::OpenDirectStream(int fd) {
  cookie_io_functions_t io{};
  io.write = WriteDirect;
  io.close = CloseDirect;
  return fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), "wb", io);
}

void OutputFile::StopWritesWhen(const volatile std::sig_atomic_t* flag) { gStopWrites = flag; }

std::string OutputFile::Open(const std::string& path) {
  Abandon();
  FirstError = 0;
  HasOwner = false;
  Target = path;
  if (path.empty()) return "no file name";
  if (const int named = OpenDescriptorNamed(path); named >= 0) {
    const int fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    File = OpenDirectStream(fd);
    if (File == nullptr) {
      close(fd);
      return std::strerror(errno);
    }
    return "";
  }
  if (!ResolveLinks(Target)) return std::strerror(errno);
  struct stat st {};
  if (stat(Target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      // A pipe or a terminal (or /dev/null) takes the bytes as they come; it cannot be
      // replaced, and renaming over it would destroy the node. A named pipe is opened
      // without waiting: with no reader the open would block for ever (and no signal
      // ends a blocked open), so that is refused. Its writes wait for room as long as the
      // reader takes, but end at a stop (OpenDirectStream).
      // A reader started beside the run ("orvane-render --png p & cat p") is given half a
      // second to open its end.
      const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (S_ISFIFO(st.st_mode) ? O_NONBLOCK : 0);
      int fd = open(Target.c_str(), flags);
      for (int wait = 0; fd < 0 && errno == ENXIO && wait < kReaderWaits; ++wait) {
        usleep(kReaderWaitMicroseconds);
        fd = open(Target.c_str(), flags);
      }
      if (fd < 0 && errno == ENXIO && S_ISFIFO(st.st_mode))
        return "is a named pipe that nothing reads from";
      if (fd < 0) return std::strerror(errno);
      File = OpenDirectStream(fd);
      if (File == nullptr) {
        close(fd);
        return std::strerror(errno);
      }
      return "";
    }
    if (!S_ISREG(st.st_mode))
      return S_ISSOCK(st.st_mode)
                 ? "is a socket (only files, pipes and terminals are written)"
                 : "is not a regular file (only files, pipes and terminals are written)";
    // Refused before anything is made or drawn: the rename at the end would fail.
    if (StickyFolderKeeps(Target, st)) return StickyRefusal();
    Mode = st.st_mode & 07777;
    HasOwner = geteuid() == 0 && (st.st_uid != 0 || st.st_gid != 0);
    Owner = st.st_uid;
    Group = st.st_gid;
  } else if (errno == ENOENT) {
    const mode_t mask = umask(0);
    umask(mask);
    Mode = 0666 & ~mask;
  } else {
    return std::strerror(errno);
  }
  const std::string::size_type slash = Target.rfind('/');
  std::string base = slash == std::string::npos ? Target : Target.substr(slash + 1);
  // Room for the dot and the suffix within a name's 255 characters.
  if (base.size() > kMaxWorkBase) base.resize(kMaxWorkBase);
  std::string pattern = FolderOf(Target) + "/." + base + ".XXXXXX";
  // mkstemp creates the name exclusively: a link planted there makes it pick another
  // name, never write through the link.
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return "folder " + FolderOf(Target) + ": " + std::strerror(errno);
  WorkPath = pattern;
  File = fdopen(fd, "wb");
  if (File == nullptr) {
    const int error = errno;
    close(fd);
    Abandon();
    return std::strerror(error);
  }
  return "";
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (File == nullptr) {
    if (FirstError == 0) FirstError = EBADF;
    return false;
  }
  if (FirstError != 0) return false;
  if (size > 0 && std::fwrite(data, 1, size, File) != size) {
    FirstError = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

std::string OutputFile::Commit() {
  if (File != nullptr) {
    if (std::string problem = Finish(); !problem.empty()) return problem;
  } else if (!Finished) {
    return Fail(EBADF);
  }
  Finished = false;
  errno = 0;
  if (!WorkPath.empty() && std::rename(WorkPath.c_str(), Target.c_str()) != 0) {
    const std::string problem = Fail(errno);
    Abandon();
    return problem;
  }
  WorkPath.clear();
  return "";
}

std::string OutputFile::Finish() {
  if (File == nullptr) return Fail(EBADF);
  // Each step runs only while all before it worked; the first failure is the reason.
  auto step = [this](bool worked) {
    if (!worked && FirstError == 0) FirstError = errno != 0 ? errno : EIO;
    return FirstError == 0;
  };
  errno = 0;
  step(std::fflush(File) == 0);
  if (!WorkPath.empty() && FirstError == 0) {
    // The data reaches the disk before the name does: a crash leaves the old file or
    // the new one, never an empty one.
    if (step(fsync(fileno(File)) == 0)) step(fchmod(fileno(File), Mode) == 0);
    if (FirstError == 0 && HasOwner) {
      // As root, a file of another user stays that user's (failure is no reason to fail).
      if (fchown(fileno(File), Owner, Group) != 0) errno = 0;
    }
  }
  const bool closed = std::fclose(File) == 0;
  File = nullptr;
  step(closed);
  if (FirstError != 0) {
    Abandon();
    return std::strerror(FirstError);
  }
  Finished = true;
  return "";
}

std::string OutputFile::CommitAll(const std::vector<OutputFile*>& files) {
  for (OutputFile* file : files) {
    if (file->File != nullptr) {
      if (std::string problem = file->Finish(); !problem.empty()) {
        for (OutputFile* other : files) other->Abandon();
        return file->Target + ": " + problem;
      }
    }
  }
  // What each name held before: kept aside until every rename has worked.
  struct Old {
    std::string aside;    // the old file's other name; empty when the name was new
    bool moved = false;   // renamed aside (no link could be made): the name is empty now
    bool placed = false;  // the new file is in place
  };
  std::vector<Old> old(files.size());
  auto undo = [&](const std::string& problem) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      OutputFile& f = *files[i];
      if (old[i].placed || old[i].moved) {
        if (!old[i].aside.empty())
          std::rename(old[i].aside.c_str(), f.Target.c_str());
        else
          unlink(f.Target.c_str());
      } else if (!old[i].aside.empty()) {
        unlink(old[i].aside.c_str());
      }
      if (old[i].placed) f.WorkPath.clear();  // its bytes were the new file, now gone
      f.Abandon();
    }
    return problem;
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    OutputFile& f = *files[i];
    if (f.WorkPath.empty()) continue;
    if (!f.Finished) return undo(f.Target + ": " + std::strerror(EBADF));
    struct stat st {};
    if (lstat(f.Target.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return undo(f.Target + ": " + std::strerror(errno));
    }
    // Another user's file in a sticky folder (such as /tmp) cannot be replaced, and a
    // second name made for it there could never be removed again: refuse it first.
    if (StickyFolderKeeps(f.Target, st)) return undo(f.Target + ": " + StickyRefusal());
    // Beside the new file's own name, which mkstemp made unique in that folder; link and
    // rename never follow a link planted at the new name.
    int error = 0;
    for (int n = 0; n < 100 && old[i].aside.empty(); ++n) {
      const std::string aside = f.WorkPath + (n == 0 ? std::string() : std::to_string(n)) + ".old";
      if (link(f.Target.c_str(), aside.c_str()) == 0) {
        old[i].aside = aside;
      } else if (errno != EEXIST) {
        error = errno;
        // No second name for it here (no hard links on this file system, or the file is
        // another user's): move it aside instead, if it may be moved at all.
        struct stat taken {};
        if (lstat(aside.c_str(), &taken) != 0 &&
            std::rename(f.Target.c_str(), aside.c_str()) == 0) {
          old[i].aside = aside;
          old[i].moved = true;
        }
        break;
      }
    }
    if (old[i].aside.empty())
      return undo(f.Target + ": the old file cannot be kept aside (" +
                  std::strerror(error != 0 ? error : EEXIST) + ")");
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    OutputFile& f = *files[i];
    if (f.WorkPath.empty()) continue;
    if (std::rename(f.WorkPath.c_str(), f.Target.c_str()) != 0)
      return undo(f.Target + ": " + std::strerror(errno));
    old[i].placed = true;
    old[i].moved = false;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!old[i].aside.empty()) unlink(old[i].aside.c_str());
    files[i]->Finished = false;
    files[i]->WorkPath.clear();
  }
  return "";
}

void OutputFile::Abandon() {
  Finished = false;
  if (File != nullptr) std::fclose(File);
  File = nullptr;
  if (!WorkPath.empty()) unlink(WorkPath.c_str());
  WorkPath.clear();
}
