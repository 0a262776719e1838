#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_io.h"

namespace vane {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The names of a directory looked through, kept while it is the same
// directory, unchanged: its device, inode, modification and change times
// are those it had when its names were read, and both times were then at
// least a step of the file system's clock old. (A directory's times change
// with each name made, removed or renamed in it, but only in steps of that
// clock: a change in the same step as the last one could leave them as
// they were, and one after a reading that came a whole step after the last
// change cannot.) Every file of a board whose names are in lower case is
// looked for here, and a look at the directory's times costs a fifth of
// reading its names.
struct KeptDirectory {
    std::string dir;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    struct timespec changed {};
    std::string names;  // each name followed by a NUL
    bool kept = false;
    std::uint64_t used = 0;  // the look it was last looked through at
};

// The directories looked through last, a few of them (a board's files lie
// in its data, text and network directories, and a screen goes from one
// to the next and back), the one looked through longest ago giving way.
struct DirectoryNames {
    static constexpr std::size_t kKept = 4;
    std::array<KeptDirectory, kKept> kept;
    std::uint64_t looks = 0;
    std::size_t reads = 0;             // of any directory's names
    std::size_t tries_as_written = 0;  // of a file's name as written
};

// Made at the first look for a name of another case, not at start.
DirectoryNames& directory_names() {
    static DirectoryNames names;
    return names;
}

// The kept names of `dir`, or nullptr.
KeptDirectory* kept_directory(DirectoryNames& all, std::string_view dir) {
    for (KeptDirectory& k : all.kept)
        if (k.kept && k.dir == dir) return &k;
    return nullptr;
}

// Where the names of a directory not kept yet go: a free place, else the
// one looked through longest ago.
KeptDirectory& place_for_names(DirectoryNames& all) {
    KeptDirectory* oldest = &all.kept[0];
    for (KeptDirectory& k : all.kept) {
        if (!k.kept) return k;
        if (k.used < oldest->used) oldest = &k;
    }
    return *oldest;
}

// The step of a file system's clock: 3 seconds for any (FAT's is 2, and a
// network file system's server keeps a clock of its own); a file system of
// this machine that keeps times to the nanosecond stamps them with the
// system's clock, which moves in ticks of at most 10 ms, so 20 ms for those.
// The same file systems keep whole seconds only in some forms (ext2 and
// ext3 with small inodes): times without nanoseconds take the 3 seconds.
constexpr std::int64_t kAnyStepMs = 3000;
constexpr std::int64_t kLocalStepMs = 20;
// A directory of more names than fit here is read each time it is looked
// through.
constexpr std::size_t kMostNameBytes = 16384;

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::int64_t in_ms(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + static_cast<std::int64_t>(t.tv_nsec) / 1000000;
}

// Whether the file system of the open directory `fd` is one of this
// machine's that stamps times to the nanosecond by the system's clock.
bool local_fine_times(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // XFS
        case 0x9123683E:  // Btrfs
        case 0x01021994:  // tmpfs
        case 0xF2F52010:  // F2FS
            return true;
        default: return false;
    }
}

// Whether both of the directory's times are a step of its file system's
// clock old by the program's clock (the file system asked only when the
// times are younger than any step).
bool settled(const struct stat& st, int fd) {
    if (platform.clock == nullptr) return false;
    const std::int64_t now = platform.clock->now_ms();
    const std::int64_t newest = std::max(in_ms(st.st_mtim), in_ms(st.st_ctim));
    if (newest < now - kAnyStepMs) return true;
    const bool to_the_nanosecond = st.st_mtim.tv_nsec != 0 && st.st_ctim.tv_nsec != 0;
    return to_the_nanosecond && newest < now - kLocalStepMs && local_fine_times(fd);
}

// The first kept name matching `component` without regard to case, or
// nullptr. With `as_written`, the names are all looked at and it is set
// when one of them is `component` as written.
const char* kept_name(const std::string& names, const std::string& component, bool* as_written = nullptr) {
    const char* first = nullptr;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        if (first == nullptr && ::strcasecmp(name, component.c_str()) == 0) {
            first = name;
            if (as_written == nullptr) return first;
        }
        if (as_written != nullptr && component == name) {
            *as_written = true;
            return first;
        }
        at += std::strlen(name) + 1;
    }
    return first;
}

// Whether the kept names are those of `dir` as it is now (`st`, from a
// look at it that found a directory).
bool kept_names_current(const KeptDirectory& kept, const struct stat& st) {
    return kept.kept && kept.device == st.st_dev && kept.inode == st.st_ino &&
           same_time(kept.modified, st.st_mtim) && same_time(kept.changed, st.st_ctim);
}

// Looks in `dir` for the entry whose name matches `component` without
// regard to case and sets `found` to it (empty when there is none).
// Returns false when the directory cannot be opened. The directory's
// entries are read straight into a buffer on the stack (opendir's look at
// the directory and its allocation cost as much as the reading), and its
// names are kept for the next look while it stays unchanged.
bool find_case_insensitive(const std::string& dir, const std::string& component, std::string& found) {
    found.clear();
    const char* const path = dir.empty() ? "." : dir.c_str();
    struct stat st {};
    const bool known = ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
    DirectoryNames& all = directory_names();
    KeptDirectory* was_kept = kept_directory(all, dir);
    if (was_kept != nullptr) {
        if (known && kept_names_current(*was_kept, st)) {
            was_kept->used = ++all.looks;
            if (const char* name = kept_name(was_kept->names, component)) found = name;
            return true;
        }
        was_kept->kept = false;  // the directory has changed
    }
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ++all.reads;
    // Names are kept only of a directory whose times say it has settled
    // and whose names all fit.
    bool keep = known && settled(st, fd);
    std::string names;
    alignas(8) char entries[8192];
    constexpr std::size_t kLengthAt = offsetof(struct dirent64, d_reclen);
    constexpr std::size_t kNameAt = offsetof(struct dirent64, d_name);
    for (;;) {
        const ssize_t got = ::getdents64(fd, entries, sizeof entries);
        if (got < 0) keep = false;  // a directory that cannot be read on
        if (got <= 0) break;
        for (std::size_t at = 0; at + kNameAt < static_cast<std::size_t>(got);) {
            unsigned short length = 0;
            std::memcpy(&length, entries + at + kLengthAt, sizeof length);
            if (length == 0) break;
            const char* name = entries + at + kNameAt;  // NUL-terminated within the entry
            if (found.empty() && ::strcasecmp(name, component.c_str()) == 0) {
                found = name;
                if (!keep) {
                    ::close(fd);
                    return true;
                }
            }
            if (keep) {
                const std::size_t n = std::strlen(name);
                if (names.size() + n + 1 > kMostNameBytes) {
                    keep = false;
                    if (!found.empty()) {
                        ::close(fd);
                        return true;
                    }
                } else {
                    names.append(name, n + 1);
                }
            }
            at += length;
        }
    }
    ::close(fd);
    if (keep) {
        KeptDirectory& kept = place_for_names(all);
        kept.dir = dir;
        kept.device = st.st_dev;
        kept.inode = st.st_ino;
        kept.modified = st.st_mtim;
        kept.changed = st.st_ctim;
        kept.names = std::move(names);
        kept.kept = true;
        kept.used = ++all.looks;
    }
    return true;
}

std::string with_forward_slashes(const char* name) {
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// Whether a failed open of a path that was taken as written may have
// missed a file whose name differs in case.
bool may_differ_in_case(int error) { return error == ENOENT || error == ENOTDIR; }

// dos_resolve for a path (with '/' separators) that is not there as
// written.
std::string resolve_missing(const std::string& path) {
    // Most often the directory is right and only the last name is not (or
    // the file is not there at all): one look at that directory.
    const std::size_t last_slash = path.rfind('/');
    const std::string last = path.substr(last_slash == std::string::npos ? 0 : last_slash + 1);
    if (!last.empty() && last != "." && last != "..") {
        const std::string dir = last_slash == std::string::npos ? std::string() : path.substr(0, last_slash + 1);
        std::string found;
        if (find_case_insensitive(dir, last, found)) return dir + (found.empty() ? last : found);
    }

    std::string result;
    std::size_t pos = 0;
    if (path[0] == '/') {
        result = "/";
        pos = 1;
    }
    bool matching = true;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string component = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (component.empty()) continue;
        std::string dir = result;
        std::string next = component;
        if (matching && component != "." && component != ".." && !exists(dir + component)) {
            std::string found;
            find_case_insensitive(dir, component, found);
            if (!found.empty())
                next = found;
            else
                matching = false;
        }
        result += next;
        if (slash < path.size()) result += '/';
    }
    return result;
}

}  // namespace

void forget_directory_names() { directory_names() = DirectoryNames{}; }

std::size_t directory_name_reads() { return directory_names().reads; }

std::size_t names_tried_as_written() { return directory_names().tries_as_written; }

std::string dos_resolve(const char* name) {
    std::string path = with_forward_slashes(name);
    if (path.empty() || exists(path)) return path;
    return resolve_missing(path);
}

std::string dos_join(const char* dir, const char* name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
    out += name;
    return out;
}

namespace {

// A file read up to the length it had when it was opened.
struct BoundedFile {
    int fd;
    off_t size;
    off_t position;
};

// Opens `path` with `flags` when it is a regular file, never waiting in
// the open; -1 with errno ENOENT when something else is there.
int open_regular(const std::string& path, int flags, struct stat& st) {
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

// What the kept names tell of `path` (with '/' separators) before it is
// tried as written: nothing (kUnknown: not a name of the directory whose
// names are kept, there as written, or the directory has changed since),
// or, the directory unchanged, that no file of the name is there in any
// case (kNone) or only one of another case, `other` (kOtherCase). A board
// whose names are in lower case finds each of its files this way with one
// look at the directory, not a try of the name as written first.
enum class KeptAnswer { kUnknown, kNone, kOtherCase };

KeptAnswer ask_kept_names(const std::string& path, std::string& other) {
    DirectoryNames& all = directory_names();
    const std::size_t last_slash = path.rfind('/');
    const std::size_t name_at = last_slash == std::string::npos ? 0 : last_slash + 1;
    KeptDirectory* kept = kept_directory(all, std::string_view(path).substr(0, name_at));
    if (kept == nullptr) return KeptAnswer::kUnknown;
    const std::string last = path.substr(name_at);
    if (last.empty() || last == "." || last == "..") return KeptAnswer::kUnknown;
    bool as_written = false;
    const char* name = kept_name(kept->names, last, &as_written);
    if (as_written) return KeptAnswer::kUnknown;
    struct stat st {};
    if (::stat(kept->dir.empty() ? "." : kept->dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !kept_names_current(*kept, st))
        return KeptAnswer::kUnknown;
    kept->used = ++all.looks;
    if (name == nullptr) return KeptAnswer::kNone;
    other = kept->dir + name;
    return KeptAnswer::kOtherCase;
}

// Calls `attempt` (-1 with errno set when it finds nothing) with the path
// of `name` as written first; only when nothing is there is the name looked
// for in the way DOS would find it, and `attempt` called again with what
// that finds. Kept names that show the name not there as written spare the
// first try.
template <typename Attempt>
int as_dos_finds(const char* name, Attempt attempt) {
    const std::string path = with_forward_slashes(name);
    std::string other;
    switch (ask_kept_names(path, other)) {
        case KeptAnswer::kNone: errno = ENOENT; return -1;
        case KeptAnswer::kOtherCase: return attempt(other);
        case KeptAnswer::kUnknown: break;
    }
    ++directory_names().tries_as_written;
    int r = attempt(path);
    if (r < 0 && !path.empty() && may_differ_in_case(errno)) {
        // A name that finds nothing of another case is not tried again.
        const std::string other = resolve_missing(path);
        if (other != path) r = attempt(other);
    }
    return r;
}

}  // namespace

// An open ReadFile's file is a BoundedFile: its reads go straight into the
// caller's buffer, one system call per request, and end at the length the
// file had when it was opened.
std::size_t read_open_file(void* file, void* buf, std::size_t n) {
    auto* b = static_cast<BoundedFile*>(file);
    std::size_t got = 0;
    while (got < n && b->position < b->size) {
        const off_t left = b->size - b->position;
        const std::size_t want = static_cast<off_t>(n - got) > left ? static_cast<std::size_t>(left) : n - got;
        const ssize_t r = ::pread(b->fd, static_cast<char*>(buf) + got, want, b->position);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        b->position += r;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

bool seek_open_file(void* file, long offset) {
    if (offset < 0) return false;
    static_cast<BoundedFile*>(file)->position = static_cast<off_t>(offset);
    return true;
}

void close_open_file(void* file) {
    auto* b = static_cast<BoundedFile*>(file);
    (void)::close(b->fd);
    delete b;
}

// The one place where files are opened for reading.
ReadFile::ReadFile(const char* name) {
    struct stat st;
    const int fd = as_dos_finds(name, [&](const std::string& path) { return open_regular(path, O_RDONLY, st); });
    if (fd < 0) return;
    file_ = new BoundedFile{fd, st.st_size, 0};
    length_ = static_cast<long>(st.st_size);
    modified_ = static_cast<std::int64_t>(st.st_mtime);
}

long regular_file_length(const char* name) {
    struct stat st;
    const int r = as_dos_finds(name, [&](const std::string& path) { return ::stat(path.c_str(), &st); });
    return r == 0 && S_ISREG(st.st_mode) ? static_cast<long>(st.st_size) : -1;
}

bool file_is_appendable(const char* name) {
    std::string path = dos_resolve(name);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::string current_directory() {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool file_is_writable(const char* name) {
    struct stat st;
    int fd = open_regular(dos_resolve(name), O_RDWR, st);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

namespace {

// The file appended to last, kept open for the next append to the same
// name (the sysop log takes an entry for each screen a caller sees, and
// its opening and closing cost six times its write): used while the name,
// looked for as an append looks for it, still leads to that very file. A
// file held open keeps its inode, so no other file can come to have it.
struct KeptAppend {
    std::string name;   // as given, with '/' separators
    std::string found;  // the file it was found as
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

KeptAppend& kept_append() {
    static KeptAppend kept;
    return kept;
}

// The kept file's descriptor, and its `st`, when `path` still leads to it:
// the file there as written, or, while nothing is, the one of another case
// it was found as. Otherwise -1, and the file is let go.
int kept_append_fd(const std::string& path, struct stat& st) {
    KeptAppend& kept = kept_append();
    if (kept.fd < 0) return -1;
    bool same = false;
    if (kept.name == path) {
        if (kept.found == path)
            same = ::stat(path.c_str(), &st) == 0;
        else
            same = ::stat(path.c_str(), &st) != 0 && may_differ_in_case(errno) &&
                   ::stat(kept.found.c_str(), &st) == 0;
        same = same && S_ISREG(st.st_mode) && st.st_dev == kept.device && st.st_ino == kept.inode;
    }
    if (same) return kept.fd;
    forget_kept_append();
    return -1;
}

}  // namespace

void forget_kept_append() {
    KeptAppend& kept = kept_append();
    if (kept.fd >= 0) ::close(kept.fd);
    kept = KeptAppend{};
}

bool append_to_file(const char* name, const void* bytes, std::size_t n) {
    if (n == 0) return true;
    const std::string path = with_forward_slashes(name);
    struct stat st;
    int fd = kept_append_fd(path, st);
    if (fd < 0) {
        // A file that is there as named is opened at once; otherwise the
        // file of another case is found, or made. (No file is kept now.)
        const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        std::string found = path;
        fd = ::open(path.c_str(), flags);
        if (fd < 0 && !path.empty() && may_differ_in_case(errno)) {
            found = resolve_missing(path);
            fd = ::open(found.c_str(), flags | O_CREAT, 0644);
        }
        if (fd < 0) return false;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        kept_append() = KeptAppend{path, found, fd, st.st_dev, st.st_ino};
    }
    // Reserve the blocks first: on a full disk nothing is written at all.
    // An entry that ends within the 4 KiB piece of the file it starts in
    // goes into one page, which a full disk refuses or takes whole: it
    // needs no reservation (a log's entries mostly do not). A file system
    // that cannot reserve gets the plain write and the check after it.
    const bool one_page = static_cast<std::size_t>(st.st_size % 4096) + n <= 4096;
    if (!one_page && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(n)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        forget_kept_append();
        return false;
    }
    ssize_t w;
    do {
        w = ::write(fd, bytes, n);
    } while (w < 0 && errno == EINTR);
    bool whole = w == static_cast<ssize_t>(n);
    if (!whole && w > 0) {
        // Take the piece back, unless another process has appended since.
        off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end >= w && ::fstat(fd, &st) == 0 && st.st_size == end) {
            int r = ::ftruncate(fd, end - w);
            (void)r;  // nothing more can be done about a piece that stays
        }
    }
    // A file that did not take the bytes is opened afresh next time.
    if (!whole) forget_kept_append();
    return whole;
}

namespace {

// Removes what writers that were killed in the middle of a save left
// behind: "<name>.tmp.<pid>" and "<name>.tmp.<pid>.<n>" files of processes
// that no longer exist. A file of a live process (another node saving
// right now) is left alone.
void remove_stale_temporaries(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    const std::string prefix = base + ".tmp.";
    while (struct dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        if (entry.compare(0, prefix.size(), prefix) != 0 || entry.size() == prefix.size()) continue;
        std::string digits = entry.substr(prefix.size());
        std::size_t dot = digits.find('.');
        if (dot != std::string::npos) {
            std::string attempt = digits.substr(dot + 1);
            if (attempt.empty() || attempt.find_first_not_of("0123456789") != std::string::npos) continue;
            digits.resize(dot);
        }
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        pid_t pid = static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == -1 && errno == ESRCH) ::unlink((dir + "/" + entry).c_str());
    }
    ::closedir(d);
}

}  // namespace

// Names tried for a save's temporary file before the save fails.
constexpr int kTemporaryAttempts = 100;

bool write_file_atomically(const char* name, const void* bytes, std::size_t n) {
    std::string target = dos_resolve(name);
    // The temporary file is always a new one of this process's own, never
    // something already there: a link planted under its name by anyone who
    // can write the directory is not followed, another name is taken.
    const std::string stem = target + ".tmp." + std::to_string(::getpid());
    std::string tmp = stem;
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        tmp = attempt == 0 ? stem : stem + "." + std::to_string(attempt);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes, n);
    struct stat st;
    if (ok && ::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string dir = ".";
    std::size_t slash = target.rfind('/');
    if (slash != std::string::npos) dir = slash == 0 ? "/" : target.substr(0, slash);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    remove_stale_temporaries(dir, slash == std::string::npos ? target : target.substr(slash + 1));
    return true;
}

}  // namespace vane
