// Files on Windows, where DOS names are the system's own: a backslash or a
// slash separates directories and case never matters, so names are used as
// they are. Files are opened so that another node may replace them while
// they are open (the share modes include deletion), and binary: line-end
// translation is ReadFile::read_line's.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos_files.h"

namespace vane {

namespace {

constexpr int kReplaceAttempts = 100;
constexpr DWORD kReplacePauseMs = 20;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// 100-nanosecond steps from 1601 to 1970.
constexpr std::int64_t kEpochSteps = 116444736000000000LL;

bool process_has_ended(DWORD pid) {
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h == nullptr) return ::GetLastError() == ERROR_INVALID_PARAMETER;
    bool ended = ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    ::CloseHandle(h);
    return ended;
}

// Removes what writers that were killed in the middle of a save left
// behind: "<name>.tmp.<pid>" files of processes that no longer exist.
// A file of a live process (another node saving right now) is left alone.
void remove_stale_temporaries(const std::string& target) {
    std::size_t slash = target.find_last_of("\\/");
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp.";
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((dir + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string entry = found.cFileName;
        if (entry.size() <= prefix.size() || _strnicmp(entry.c_str(), prefix.c_str(), prefix.size()) != 0)
            continue;
        std::string digits = entry.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        DWORD pid = static_cast<DWORD>(std::strtoul(digits.c_str(), nullptr, 10));
        if (pid == 0 || pid == ::GetCurrentProcessId()) continue;
        if (process_has_ended(pid)) ::DeleteFileA((dir + entry).c_str());
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
}

bool write_whole(HANDLE h, const void* bytes, std::size_t n) {
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!::WriteFile(h, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        n -= written;
    }
    return true;
}

// Moves `from` over `to`, write-through: the move is on the disk when it
// returns. Another node reading `to` at that moment holds the move off;
// readers keep a file open for moments only, so the move is tried again
// for a while.
bool replace_file(const std::string& from, const std::string& to) {
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= kReplaceAttempts)
            return false;
        ::Sleep(kReplacePauseMs);
    }
}

}  // namespace

std::string dos_resolve(const char* name) { return std::string(name); }

// Windows itself finds a name of any case: no names are kept.
void forget_directory_names() {}

void forget_kept_append() {}

// The separator is the one `dir` uses already: a host may write either.
std::string dos_join(const char* dir, const char* name) {
    std::string out(dir);
    char separator = out.find('/') != std::string::npos && out.find('\\') == std::string::npos ? '/' : '\\';
    if (!out.empty() && out.back() != '/' && out.back() != '\\' && out.back() != ':') out += separator;
    out += name;
    return out;
}

// An open ReadFile's file is a C stream of it in binary mode.
std::size_t read_open_file(void* file, void* buf, std::size_t n) {
    return std::fread(buf, 1, n, static_cast<std::FILE*>(file));
}

bool seek_open_file(void* file, long offset) {
    return std::fseek(static_cast<std::FILE*>(file), offset, SEEK_SET) == 0;
}

void close_open_file(void* file) { (void)std::fclose(static_cast<std::FILE*>(file)); }

// The one place where files are opened for reading: only regular files.
ReadFile::ReadFile(const char* name) {
    HANDLE h =
        ::CreateFileA(name, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size;
    FILETIME written;
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileSizeEx(h, &size) ||
        !::GetFileTime(h, nullptr, nullptr, &written)) {
        ::CloseHandle(h);
        return;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return;
    }
    file_ = _fdopen(fd, "rb");
    if (file_ == nullptr) {
        _close(fd);
        return;
    }
    length_ = static_cast<long>(size.QuadPart);
    std::int64_t steps = (static_cast<std::int64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    modified_ = (steps - kEpochSteps) / 10000000;
}

bool file_is_appendable(const char* name) {
    DWORD attributes = ::GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
    std::string path(name);
    std::size_t slash = path.find_last_of("\\/");
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    DWORD d = ::GetFileAttributesA(dir.c_str());
    return d != INVALID_FILE_ATTRIBUTES && (d & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string current_directory() {
    char buf[4 * MAX_PATH];
    DWORD n = ::GetCurrentDirectoryA(sizeof buf, buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string(".");
}

long regular_file_length(const char* name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(name, GetFileExInfoStandard, &data)) return -1;
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return -1;
    return static_cast<long>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool file_is_writable(const char* name) {
    HANDLE h = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

bool append_to_file(const char* name, const void* bytes, std::size_t n) {
    HANDLE h =
        ::CreateFileA(name, FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = ::WriteFile(h, bytes, static_cast<DWORD>(n), &written, nullptr) && written == n;
    if (!::CloseHandle(h)) ok = false;
    return ok;
}

bool write_file_atomically(const char* name, const void* bytes, std::size_t n) {
    std::string target = dos_resolve(name);
    std::string tmp = target + ".tmp." + std::to_string(::GetCurrentProcessId());
    HANDLE h =
        ::CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = write_whole(h, bytes, n) && ::FlushFileBuffers(h);
    if (!::CloseHandle(h)) ok = false;
    if (ok && !replace_file(tmp, target)) ok = false;
    if (!ok) {
        ::DeleteFileA(tmp.c_str());
        return false;
    }
    remove_stale_temporaries(target);
    return true;
}

}  // namespace vane
