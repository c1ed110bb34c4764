#include "store/reg_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "common/text.h"

namespace store {
namespace {

// Marks a SQLite file as ours (PRAGMA application_id, "ORVN"); user_version is the
// layout below.
constexpr int kApplicationId = 0x4F52564E;
constexpr int kLayoutVersion = 1;

// Keys form a tree through parent; values hang on their key. fold is the name with a-z
// made A-Z: it decides equality and the order of enumeration. AUTOINCREMENT keeps the
// id of a deleted key from being given to a new one, so a stale handle never reaches
// another key. Deleting a key deletes its subtree and values through the cascades.
constexpr const char* kSchema =
    "CREATE TABLE keys("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL);"
    "CREATE UNIQUE INDEX keys_by_parent ON keys(parent, fold);"
    "CREATE TABLE vals("
    "  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  PRIMARY KEY(key, fold)) WITHOUT ROWID;"
    "INSERT INTO keys(id, parent, name, fold) VALUES(1, NULL, 'HKEY_LOCAL_MACHINE', "
    "'HKEY_LOCAL_MACHINE');";

struct Store {
  std::string file;            // SetRegistryFile: the file of the next operation
  std::string path;            // file the connection below belongs to
  sqlite3* db = nullptr;       // null when the file cannot be used
  std::string problem;         // why not, for the user
  std::string readOnly;        // why the file is only read (empty when it is written too)
  bool forceReadOnly = false;  // SetRegStoreReadOnly
  int depth = 0;               // open RegTransaction objects that began
  int failed = 0;              // open RegTransaction objects that could not begin
  int lastRc = SQLITE_OK;      // the last failure of a statement, and its text
  std::string lastError;
  std::map<const char*, sqlite3_stmt*> statements;

  void Close() {
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    statements.clear();
    if (db != nullptr) sqlite3_close(db);
    db = nullptr;
  }
  ~Store() { Close(); }
};

std::recursive_mutex& Lock() {
  static std::recursive_mutex m;
  return m;
}

Store& TheStore() {
  static Store s;
  return s;
}

// Locks that belong to the store's own descriptor, not to the process.
//
// SQLite's unix VFS locks the file and its -shm with fcntl(F_SETLK). POSIX gives those
// locks to the process: closing any descriptor of the file anywhere in the process (a file
// dialog that sniffs the files of its folder, a thumbnailer) drops every one of them, and
// SQLite cannot know. Another process then takes the store for unused when it closes,
// checkpoints, and deletes the -wal and -shm that this process goes on writing into: every
// later save is invisible to others and lost at the next crash. Open file description
// locks (F_OFD_SETLK) conflict with POSIX locks of other processes exactly as POSIX locks
// do, so programs that lock the classic way still meet ours, but they belong to the open
// file that took them: no other open() and close() of the file can drop them. The VFS
// lets its system calls be replaced; fcntl is, for the three lock commands.
//
// The price: two descriptors of one process now conflict as two processes do, while
// SQLite shares the locks of one file among the connections of a process. So this process
// has exactly one connection to a store's file at a time (Store::db below), and a process
// made by fork() must not use a store opened before the fork.
sqlite3_syscall_ptr gSystemFcntl = nullptr;

int OwnLocksFcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);  // as the C library's own fcntl takes it
  va_end(args);
  int ownCommand = 0;
  switch (command) {
    case F_SETLK:
      ownCommand = F_OFD_SETLK;
      break;
    case F_SETLKW:
      ownCommand = F_OFD_SETLKW;
      break;
    case F_GETLK:
      ownCommand = F_OFD_GETLK;
      break;
    default:
      return reinterpret_cast<int (*)(int, int, ...)>(gSystemFcntl)(fd, command, argument);
  }
  auto* lock = static_cast<struct flock*>(argument);
  lock->l_pid = 0;  // the OFD commands refuse any other value
  const int rc = ::fcntl(fd, ownCommand, lock);
  // A kernel without OFD locks (before Linux 3.15) gets the classic ones.
  if (rc != 0 && errno == EINVAL) return ::fcntl(fd, command, lock);
  return rc;
}

// Installs OwnLocksFcntl before the first connection.
void UseOwnLocks() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* unix = sqlite3_vfs_find("unix");
    if (unix == nullptr || unix->iVersion < 3 || unix->xSetSystemCall == nullptr) return;
    gSystemFcntl = unix->xGetSystemCall(unix, "fcntl");
    if (gSystemFcntl == nullptr) return;
    unix->xSetSystemCall(unix, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&OwnLocksFcntl));
  });
}

std::string Unusable(const std::string& path, const std::string& why) {
  return "The settings file " + path + " " + why +
         " It was left untouched; Orvane runs on its default settings.";
}

// mkdir -p for the folder of the file; folders we make are private to the user.
void MakeParentFolders(const std::string& file) {
  std::string::size_type slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  std::string dir = file.substr(0, slash);
  for (std::string::size_type i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string part = dir.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
  }
}

Store& TheStore();

// Keeps the failure of a statement for RegTransaction::Problem().
void NoteFailure(sqlite3* db, int rc) {
  Store& s = TheStore();
  s.lastRc = rc;
  s.lastError = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

bool Exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) NoteFailure(db, rc);
  return rc == SQLITE_OK;
}

// Reads one integer (a pragma or a count); false on any error, with the code in rc.
bool ReadInt(sqlite3* db, const char* sql, long long& value, int& rc) {
  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return false;
  rc = sqlite3_step(stmt);
  bool ok = rc == SQLITE_ROW;
  if (ok) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  if (ok) rc = SQLITE_OK;
  return ok;
}

// Looks at the file without writing: 1 ours, 0 empty (a new store), -1 not ours / unreadable.
int Inspect(sqlite3* db, const std::string& path, std::string& problem) {
  long long tables = 0;
  long long appId = 0;
  long long version = 0;
  int rc = SQLITE_OK;
  if (!ReadInt(db, "SELECT count(*) FROM sqlite_master", tables, rc) ||
      !ReadInt(db, "PRAGMA application_id", appId, rc) ||
      !ReadInt(db, "PRAGMA user_version", version, rc)) {
    if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
      problem = Unusable(path, "is not an Orvane settings store.");
    } else {
      problem = Unusable(path, std::string("cannot be read (") + sqlite3_errstr(rc) + ").");
    }
    return -1;
  }
  if (tables == 0 && appId == 0) return 0;
  if (appId != kApplicationId) {
    problem = Unusable(path, "is not an Orvane settings store.");
    return -1;
  }
  if (version != kLayoutVersion) {
    problem = Unusable(path, "was made by another version of Orvane.");
    return -1;
  }
  return 1;
}

std::string FolderOf(const std::string& file) {
  const std::string::size_type slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// The file as a SQLite URI: the characters that URIs give a meaning are escaped.
std::string FileUri(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
      uri += hex;
    } else {
      uri += c;
    }
  }
  return uri + "?" + query;
}

// Why this process cannot write the store at path, or "" when it can: the file and its
// folder (where the -wal and -shm files live) must both be writable.
std::string WhyReadOnly(const std::string& path, bool exists) {
  const std::string folder = FolderOf(path);
  if (exists && access(path.c_str(), W_OK) != 0)
    return std::string("the file is read-only: ") + std::strerror(errno);
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return "its folder " + folder + " is read-only: " + std::strerror(errno);
  return "";
}

// A -wal or -shm file that an earlier run on a read-only store made with the store's
// read-only mode would make every later write fail ("attempt to write a readonly
// database") once the store is writable again. They are ours: give them the store's
// mode back. Removing them instead would break another process that has them open.
void RepairCompanions(const std::string& path) {
  struct stat db {};
  if (stat(path.c_str(), &db) != 0) return;
  for (const char* suffix : {"-shm", "-wal"}) {
    const std::string companion = path + suffix;
    struct stat st {};
    if (lstat(companion.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(companion.c_str(), W_OK) != 0)
      chmod(companion.c_str(), (db.st_mode | S_IWUSR) & 0666);
  }
}

// Opens name (the path, or a file: URI) with those flags and sets the connection up as
// every connection of the store is. Returns nullptr, with the problem for path, when
// SQLite cannot open it.
sqlite3* Connect(const std::string& name, int flags, const std::string& path,
                 std::string& problem) {
  UseOwnLocks();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    problem = "The settings file " + path + " cannot be opened (" + sqlite3_errstr(rc) +
              "). Orvane runs on its default settings.";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 0);
  return db;
}

// Opens a store that this process may only read. Nothing is created or changed beside
// it: a store in WAL mode would otherwise get -shm and -wal files (and leave them behind,
// read-only like the store). immutable reads the file as it stands, which is right for a
// store that nobody writes; a store whose -wal still holds writes (a writer crashed, or
// one is at work) is read through the WAL instead, which needs its -shm.
void OpenReadOnly(Store& s, const std::string& path, bool exists) {
  if (!exists) {
    s.problem = "The settings file " + path + " does not exist and cannot be made (" + s.readOnly +
                "). Orvane runs on its default settings.";
    return;
  }
  struct stat wal {};
  const bool walInUse = stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
  const std::string uri = FileUri(path, walInUse ? "mode=ro" : "mode=ro&immutable=1");
  sqlite3* db = Connect(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, path, s.problem);
  if (db == nullptr) return;
  const int state = Inspect(db, path, s.problem);
  if (state == 0)
    s.problem = "The settings file " + path + " is empty and cannot be written (" + s.readOnly +
                "). Orvane runs on its default settings.";
  if (state <= 0) {
    sqlite3_close(db);
    return;
  }
  s.db = db;
}

void Open(Store& s, const std::string& path) {
  s.Close();
  s.path = path;
  s.problem.clear();
  s.readOnly.clear();
  if (path.empty()) {
    s.problem =
        "No place for the settings file: neither ORVANE_REGISTRY, XDG_CONFIG_HOME nor HOME is set. "
        "Orvane runs on its default settings.";
    return;
  }
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (!exists && !s.forceReadOnly) MakeParentFolders(path);
  s.readOnly = s.forceReadOnly ? std::string("opened for reading only") : WhyReadOnly(path, exists);
  if (!s.readOnly.empty()) {
    OpenReadOnly(s, path, exists);
    return;
  }
  RepairCompanions(path);
  sqlite3* db = Connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, path, s.problem);
  if (db == nullptr) return;
  // Look before writing anything: even switching the journal mode writes the header.
  const int found = Inspect(db, path, s.problem);
  if (found < 0) {
    sqlite3_close(db);
    return;
  }
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db, "PRAGMA foreign_keys=ON");
  if (found > 0) {
    // A store of ours already: opened without the write lock, so that reading works
    // while another program writes (WAL lets readers in); only a write waits for it.
    s.db = db;
    return;
  }
  // Two processes may meet a new file at once: look again under the write lock.
  if (!Exec(db, "BEGIN IMMEDIATE")) {
    s.problem = "The settings file " + path + " cannot be locked (" + sqlite3_errmsg(db) +
                "). Orvane runs on its default settings.";
    sqlite3_close(db);
    return;
  }
  int state = Inspect(db, path, s.problem);
  bool ok = state > 0;
  if (state == 0) {
    std::string mark = "PRAGMA application_id=" + std::to_string(kApplicationId) +
                       "; PRAGMA user_version=" + std::to_string(kLayoutVersion);
    ok = Exec(db, kSchema) && Exec(db, mark.c_str());
    if (!ok) {
      s.problem = "The settings file " + path + " cannot be written (" + sqlite3_errmsg(db) +
                  "). Orvane runs on its default settings.";
    }
  }
  if (ok && !Exec(db, "COMMIT")) {
    ok = false;
    s.problem = "The settings file " + path + " cannot be written (" + sqlite3_errmsg(db) +
                "). Orvane runs on its default settings.";
  }
  if (!ok) {
    Exec(db, "ROLLBACK");
    sqlite3_close(db);
    return;
  }
  s.db = db;
}

// The connection for the current settings file, or null. Caller holds Lock().
sqlite3* Db() {
  Store& s = TheStore();
  const std::string& path = s.file;
  // Inside a transaction the file stays the one it began on.
  if (s.depth == 0 && (path != s.path || (s.db == nullptr && s.problem.empty()))) Open(s, path);
  return s.db;
}

// A prepared statement of the current connection, reset and cleared when it goes out of
// scope. Every statement text is a literal, so its address names it in the cache.
class Stmt {
 public:
  explicit Stmt(const char* sql) {
    sqlite3* db = Db();
    if (db == nullptr) return;
    Store& s = TheStore();
    auto it = s.statements.find(sql);
    if (it != s.statements.end()) {
      stmt_ = it->second;
      return;
    }
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
      stmt_ = nullptr;
      return;
    }
    s.statements[sql] = stmt_;
  }
  ~Stmt() {
    if (stmt_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Stmt& Bind(int i, long long v) {
    if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Stmt& Bind(int i, const std::string& v) {
    if (stmt_ != nullptr)
      sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& BindBlob(int i, const void* data, std::size_t size) {
    // A zero-length blob must still be a blob (not NULL): data NOT NULL.
    static const char kEmpty = 0;
    if (stmt_ != nullptr)
      sqlite3_bind_blob(stmt_, i, size == 0 ? &kEmpty : data, static_cast<int>(size),
                        SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() {
    if (stmt_ == nullptr) return SQLITE_MISUSE;
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) NoteFailure(sqlite3_db_handle(stmt_), rc);
    return rc;
  }
  bool Done() { return Step() == SQLITE_DONE; }
  long long Int(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, col));
  }
  std::vector<std::uint8_t> Blob(int col) {
    const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    int n = sqlite3_column_bytes(stmt_, col);
    return b == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(b, b + n);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

bool Child(RegKeyId parent, const std::string& name, RegKeyId& id) {
  Stmt q("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
  if (!q.Bind(1, parent).Bind(2, FoldCase(name)).ok() || q.Step() != SQLITE_ROW) return false;
  id = q.Int(0);
  return true;
}

bool HasSubkeys(RegKeyId key) {
  Stmt q("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
  return q.Bind(1, key).Step() == SQLITE_ROW;
}

}  // namespace

void SetRegistryFile(const std::string& path) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  TheStore().file = path;
}

std::string RegistryFilePath() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  return TheStore().file;
}

std::string RegStoreProblem() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Db();
  return TheStore().problem;
}

std::string RegStoreWriteProblem() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Db();
  const Store& s = TheStore();
  if (!s.problem.empty()) return s.problem;
  if (!s.readOnly.empty())
    return "The settings file " + s.path + " can only be read (" + s.readOnly +
           "); nothing was changed.";
  return "";
}

void SetRegStoreReadOnly(bool readOnly) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Store& s = TheStore();
  if (s.depth != 0 || s.forceReadOnly == readOnly) return;
  s.forceReadOnly = readOnly;
  s.Close();
  s.path.clear();  // opened again, in the new mode, on next use
  s.problem.clear();
  s.readOnly.clear();
}

void CloseRegStore() {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Store& s = TheStore();
  if (s.depth != 0) return;
  s.Close();
  s.path.clear();
  s.problem.clear();
  s.readOnly.clear();
}

bool SplitKeyPath(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  if (path.empty()) return true;
  std::string::size_type start = 0;
  while (true) {
    std::string::size_type end = path.find('\\', start);
    std::string part =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty()) return false;
    names.push_back(part);
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool FindKey(RegKeyId parent, const std::string& path, RegKeyId& id) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  std::vector<std::string> names;
  if (!SplitKeyPath(path, names) || !KeyExists(parent)) return false;
  RegKeyId at = parent;
  for (const std::string& n : names) {
    if (!Child(at, n, at)) return false;
  }
  id = at;
  return true;
}

bool CreateKey(RegKeyId parent, const std::string& path, RegKeyId& id) {
  std::vector<std::string> names;
  if (!SplitKeyPath(path, names)) return false;
  RegTransaction t;
  if (!t.ok() || !KeyExists(parent)) return false;
  RegKeyId at = parent;
  for (const std::string& n : names) {
    if (Child(at, n, at)) continue;
    Stmt ins("INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
    if (!ins.Bind(1, at).Bind(2, n).Bind(3, FoldCase(n)).Done()) return false;
    at = sqlite3_last_insert_rowid(Db());
  }
  if (!t.Commit()) return false;
  id = at;
  return true;
}

bool KeyExists(RegKeyId id) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Stmt q("SELECT 1 FROM keys WHERE id = ?1");
  return q.Bind(1, id).Step() == SQLITE_ROW;
}

bool GetValue(RegKeyId key, const std::string& name, std::vector<std::uint8_t>& data,
              std::uint32_t* type) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Stmt q("SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
  if (!q.Bind(1, key).Bind(2, FoldCase(name)).ok() || q.Step() != SQLITE_ROW) return false;
  if (type != nullptr) *type = static_cast<std::uint32_t>(q.Int(0));
  data = q.Blob(1);
  return true;
}

bool SetValue(RegKeyId key, const std::string& name, std::uint32_t type, const void* data,
              std::size_t size) {
  RegTransaction t;
  if (!t.ok()) return false;
  // The foreign key refuses a value for a key that no longer exists.
  Stmt q(
      "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!q.Bind(1, key)
           .Bind(2, name)
           .Bind(3, FoldCase(name))
           .Bind(4, type)
           .BindBlob(5, data, size)
           .Done())
    return false;
  return t.Commit();
}

bool DeleteValue(RegKeyId key, const std::string& name) {
  RegTransaction t;
  if (!t.ok()) return false;
  Stmt q("DELETE FROM vals WHERE key = ?1 AND fold = ?2");
  if (!q.Bind(1, key).Bind(2, FoldCase(name)).Done()) return false;
  if (sqlite3_changes(Db()) == 0) return false;
  return t.Commit();
}

bool SubkeyAt(RegKeyId key, std::uint32_t index, std::string& name) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Stmt q("SELECT name FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
  if (!q.Bind(1, key).Bind(2, static_cast<long long>(index)).ok() || q.Step() != SQLITE_ROW)
    return false;
  name = q.Text(0);
  return true;
}

bool ValueNameAt(RegKeyId key, std::uint32_t index, std::string& name) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Stmt q("SELECT name FROM vals WHERE key = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
  if (!q.Bind(1, key).Bind(2, static_cast<long long>(index)).ok() || q.Step() != SQLITE_ROW)
    return false;
  name = q.Text(0);
  return true;
}

bool ListSubkeys(RegKeyId key, std::vector<std::pair<RegKeyId, std::string>>& subkeys) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  subkeys.clear();
  if (!KeyExists(key)) return false;
  Stmt q("SELECT id, name FROM keys WHERE parent = ?1 ORDER BY fold");
  if (!q.Bind(1, key).ok()) return false;
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) subkeys.emplace_back(q.Int(0), q.Text(1));
  return rc == SQLITE_DONE;
}

bool ListValues(RegKeyId key, std::vector<RegValue>& values) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  values.clear();
  if (!KeyExists(key)) return false;
  Stmt q("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY fold");
  if (!q.Bind(1, key).ok()) return false;
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) {
    values.push_back(RegValue{q.Text(0), static_cast<std::uint32_t>(q.Int(1)), q.Blob(2)});
  }
  return rc == SQLITE_DONE;
}

bool DeleteKey(RegKeyId parent, const std::string& path) {
  RegTransaction t;
  RegKeyId id = kNoKey;
  if (!t.ok() || path.empty() || !FindKey(parent, path, id) || HasSubkeys(id)) return false;
  Stmt q("DELETE FROM keys WHERE id = ?1");
  if (!q.Bind(1, id).Done()) return false;
  return t.Commit();
}

bool DeleteTree(RegKeyId parent, const std::string& path) {
  RegTransaction t;
  if (!t.ok()) return false;
  RegKeyId id = kNoKey;
  if (!FindKey(parent, path, id)) {
    std::vector<std::string> names;
    return KeyExists(parent) && SplitKeyPath(path, names) && t.Commit();
  }
  if (id == kRootKey) return false;
  // Deepest keys first, each with its values, so that no delete cascades to a subkey:
  // SQLite runs a cascade as nested triggers, which stop at 1000 levels, and a key can be
  // far deeper than that. The recursive query walks the tree without recursion.
  std::vector<RegKeyId> below;
  {
    Stmt q(
        "WITH RECURSIVE sub(id, depth) AS (SELECT ?1, 0 UNION ALL "
        "SELECT keys.id, sub.depth + 1 FROM keys JOIN sub ON keys.parent = sub.id) "
        "SELECT id FROM sub ORDER BY depth DESC");
    if (!q.Bind(1, id).ok()) return false;
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) below.push_back(q.Int(0));
    if (rc != SQLITE_DONE) return false;
  }
  for (const RegKeyId key : below) {
    Stmt q("DELETE FROM keys WHERE id = ?1");
    if (!q.Bind(1, key).Done()) return false;
  }
  return t.Commit();
}

RegTransaction::RegTransaction(Kind kind) : lock_(Lock()) {
  Store& s = TheStore();
  // Inside a transaction that could not begin, fail at once: an operation made of many
  // writes must not wait for the busy file once per write.
  if (s.failed > 0) {
    ++s.failed;
    counted_ = true;
    return;
  }
  if (s.depth == 0) {
    s.lastRc = SQLITE_OK;
    s.lastError.clear();
  }
  sqlite3* db = Db();
  outer_ = s.depth == 0;
  // A store opened for reading only takes no writes: refuse here, before SQLite would.
  if (db != nullptr && !(kind == kWrite && !s.readOnly.empty())) {
    // IMMEDIATE takes the write lock now, waiting through the busy timeout; a deferred
    // transaction that later wants to write can fail at once when another process has
    // written in between.
    began_ = Exec(db, !outer_ ? "SAVEPOINT nested" : kind == kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  if (began_) {
    ++s.depth;
  } else {
    ++s.failed;
    counted_ = true;
  }
}

bool RegTransaction::Commit() {
  if (!began_ || done_) return false;
  sqlite3* db = TheStore().db;
  done_ = true;
  --TheStore().depth;
  if (Exec(db, outer_ ? "COMMIT" : "RELEASE nested")) return true;
  Exec(db, outer_ ? "ROLLBACK" : "ROLLBACK TO nested; RELEASE nested");
  return false;
}

std::string RegTransaction::Problem() const {
  const Store& s = TheStore();
  if (!s.problem.empty()) return s.problem;
  if (!s.readOnly.empty())
    return "The settings file " + s.path + " can only be read (" + s.readOnly +
           "); nothing was changed.";
  if (s.lastRc == SQLITE_BUSY || s.lastRc == SQLITE_LOCKED)
    return "The settings file " + s.path + " is busy: another program has held it for more than " +
           std::to_string(kBusyTimeoutMs / 1000) + " seconds. Nothing was changed; try again.";
  if (s.lastRc != SQLITE_OK)
    return "The settings file " + s.path + " cannot be written (" + s.lastError +
           "); nothing was changed.";
  return "The settings file " + s.path + " was not changed.";
}

RegTransaction::~RegTransaction() {
  Store& s = TheStore();
  if (counted_) --s.failed;
  if (!began_ || done_) return;
  --s.depth;
  Exec(s.db, outer_ ? "ROLLBACK" : "ROLLBACK TO nested; RELEASE nested");
}

}  // namespace store
