// The parts of file reading that are the same on every system: reading
// bytes, records and DOS text lines, and DOS time stamps. Opening a file
// and looking at it are each system's own (dos_files.cpp,
// windows_dos_files.cpp).
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/dos_files.h"
#include "platform/platform.h"

namespace vane {

ReadFile::~ReadFile() {
    if (file_ != nullptr) close_open_file(file_);
}

long ReadFile::length() const { return file_ != nullptr ? length_ : -1; }

std::size_t ReadFile::read(void* buf, std::size_t n) { return read_records(buf, 1, n); }

std::size_t ReadFile::read_file(void* buf, std::size_t n) { return read_open_file(file_, buf, n); }

std::size_t ReadFile::read_records(void* buf, std::size_t size, std::size_t count) {
    if (file_ == nullptr || size == 0) return 0;
    // As fread would: as many bytes as there are, whole records counted.
    const std::size_t want = size * count;
    std::size_t got = block_left() < want ? block_left() : want;
    if (got > 0) std::memcpy(buf, block_.get() + block_pos_, got);
    block_pos_ += got;
    if (got < want) got += read_file(static_cast<char*>(buf) + got, want - got);
    return got / size;
}

bool ReadFile::seek(long offset) {
    if (file_ == nullptr) return false;
    block_pos_ = block_end_ = 0;
    return seek_open_file(file_, offset);
}

bool ReadFile::read_line(char* buf, int limit) {
    std::size_t length = 0;
    return read_line(buf, limit, length);
}

bool ReadFile::read_line(char* buf, int limit, std::size_t& length) {
    if (file_ != nullptr && block_ == nullptr) {
        // A file shorter than a block when it was opened is read in a
        // block of its own length (should it have grown, the rest comes in
        // more blocks): most host files are a few hundred bytes, and each
        // new block touches fresh memory as far as it reaches.
        block_size_ = length_ >= 0 && static_cast<std::size_t>(length_) < kBlockSize
                          ? std::max<std::size_t>(static_cast<std::size_t>(length_), 1)
                          : kBlockSize;
        block_.reset(new char[block_size_]);  // not cleared: only bytes read are used
    }
    auto refill = [this]() {
        block_pos_ = 0;
        block_end_ = read_file(block_.get(), block_size_);
        return block_end_ > 0;
    };
    std::size_t n = 0;
    const std::size_t room = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    bool any = false;
    while (file_ != nullptr && n < room) {
        if (block_left() == 0 && !refill()) break;
        // The bytes before the next LF go in one piece: a CR among them stays
        // as it is, so only one just before the LF (or at the end of what is
        // taken, where an LF may come next) needs a look of its own.
        const char* from = block_.get() + block_pos_;
        std::size_t take = block_left() < room - n ? block_left() : room - n;
        const void* lf = std::memchr(from, '\n', take);
        std::size_t k = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : take;
        if (k > 0 && from[k - 1] == '\r') --k;
        std::memcpy(buf + n, from, k);
        n += k;
        block_pos_ += k;
        if (k > 0) any = true;
        if (k == take) continue;
        char c = block_[block_pos_++];
        any = true;
        // CR LF arrives as LF; a CR alone stays.
        if (c == '\r' && (block_left() > 0 || refill()) && block_[block_pos_] == '\n') {
            c = '\n';
            ++block_pos_;
        }
        buf[n++] = c;
        if (c == '\n') break;
    }
    buf[n] = '\0';
    length = n;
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
