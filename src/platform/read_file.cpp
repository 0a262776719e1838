// The parts of file reading that are the same on every system: reading
// bytes, records and DOS text lines, and DOS time stamps. Opening a file
// and looking at it are each system's own (dos_files.cpp,
// windows_dos_files.cpp).
#include <cstdio>

#include "platform/dos_files.h"
#include "platform/platform.h"

namespace vane {

namespace {

inline int next_byte(std::FILE* f) {
#ifdef _WIN32
    return _getc_nolock(f);
#else
    return getc_unlocked(f);
#endif
}

}  // namespace

ReadFile::~ReadFile() {
    if (file_ != nullptr) (void)std::fclose(file_);
}

long ReadFile::length() const { return file_ != nullptr ? length_ : -1; }

std::size_t ReadFile::read(void* buf, std::size_t n) { return read_records(buf, 1, n); }

std::size_t ReadFile::read_records(void* buf, std::size_t size, std::size_t count) {
    if (file_ == nullptr || size == 0) return 0;
#ifndef _WIN32
    // As fread would: as many bytes as there are, whole records counted.
    if (!buffered_ && bounded_ != nullptr) return read_underlying(bounded_, buf, size * count) / size;
#endif
    return std::fread(buf, size, count, file_);
}

bool ReadFile::seek(long offset) { return file_ != nullptr && std::fseek(file_, offset, SEEK_SET) == 0; }

bool ReadFile::read_line(char* buf, int limit) {
    buffered_ = true;
    int n = 0;
    bool any = false;
    while (file_ != nullptr && n < limit) {
        int c = next_byte(file_);
        if (c == EOF) break;
        any = true;
        if (c == '\r') {
            int next = next_byte(file_);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                (void)std::ungetc(next, file_);
            }
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[n] = '\0';
    return any;
}

bool ReadFile::modification_time(std::uint16_t* date, std::uint16_t* time) const {
    if (file_ == nullptr) return false;
    LocalTime lt = platform.clock->local(modified_);
    int year = lt.year < 1980 ? 0 : lt.year - 1980;
    if (year > 127) year = 127;
    *date = static_cast<std::uint16_t>((year << 9) | (lt.month << 5) | lt.day);
    *time = static_cast<std::uint16_t>((lt.hour << 11) | (lt.minute << 5) | (lt.second / 2));
    return true;
}

long read_file_prefix(const char* name, void* buf, std::size_t n) {
    ReadFile f(name);
    if (!f.is_open()) return -1;
    return static_cast<long>(f.read(buf, n));
}

long file_size(const char* name) {
    ReadFile f(name);
    return f.is_open() ? f.length() : -1;
}

}  // namespace vane
