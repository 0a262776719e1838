// Files as the host's DOS programs name them.
//
// Names from the host's files and from VANE itself are DOS names: a
// backslash separates directories and case does not matter. On Linux the
// host writes its files in lower case ("config.dat") and its directories
// without a final separator ("data"). Every open goes through
// `dos_resolve`, which finds the file the way DOS would have.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vane {

// The path a DOS name refers to here: backslashes become '/', then an exact
// match is taken if the file exists, else each path component is matched
// without regard to case. When nothing matches (a file to be created), the
// name is returned as given, with '/' separators, except that components
// whose case-insensitive match exists take that match's spelling.
std::string dos_resolve(const char* name);

// Forgets the names of directories looked through (kept while they stay
// unchanged), as at the start of a run.
void forget_directory_names();

// How many times a directory's names have been read since they were last
// forgotten (a directory whose names are kept is not read again).
std::size_t directory_name_reads();

// How many times a file to be read or looked at has been tried by its name
// as written since the names were last forgotten (kept names that show it
// is not there so spare the try).
std::size_t names_tried_as_written();

// `dir` followed by `name` with exactly one separator between them. An
// empty `dir` gives `name` alone.
std::string dos_join(const char* dir, const char* name);

// A file opened for reading through `dos_resolve`, closed when the object
// goes. Every file VANE reads, the host's and its own, is opened here.
//
// Only a regular file opens: a directory, a FIFO, a device or a socket in a
// file's place counts as the file missing, and the open itself never waits
// (a FIFO without a writer cannot hold it). Reads end at the length the
// file had when it was opened, so a file that grows while it is read still
// has an end; length() and modification_time() are those of that moment.
class ReadFile {
public:
    explicit ReadFile(const char* name);
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    bool is_open() const { return file_ != nullptr; }

    // Length in bytes of the file when it was opened, or -1.
    long length() const;

    // Reads up to `n` bytes; returns how many arrived (fewer at the end).
    std::size_t read(void* buf, std::size_t n);

    // Reads up to `count` records of `size` bytes; returns the number of
    // whole records read. A piece of a record at the end is not counted.
    std::size_t read_records(void* buf, std::size_t size, std::size_t count);

    // Moves to byte `offset` from the start. Returns false when it cannot.
    bool seek(long offset);

    // One line read in DOS text mode, as fgets would read it there: CR LF
    // arrives as LF, at most `limit` characters are stored (so a longer line
    // arrives in pieces), and the text is NUL-terminated. Returns false at
    // the end of the file when nothing was read.
    // REQUIRES: buf holds limit + 1 bytes.
    bool read_line(char* buf, int limit);
    // The same, setting `length` to how many characters were stored.
    bool read_line(char* buf, int limit, std::size_t& length);

    // The file's last-modification time as DOS date and time words, in
    // local time with the seconds in steps of two. Returns false when the
    // file is not open.
    bool modification_time(std::uint16_t* date, std::uint16_t* time) const;

private:
    // Bytes read from the file into `block_` that no read has taken yet.
    std::size_t block_left() const { return block_end_ - block_pos_; }
    // Reads up to `n` bytes from the file itself (past `block_`).
    std::size_t read_file(void* buf, std::size_t n);

    // The open file (see read_open_file), null when none is.
    void* file_ = nullptr;
    // Lines are cut from blocks of kBlockSize bytes, taken on the first
    // read_line; read and read_records take what is left in it first.
    static constexpr std::size_t kBlockSize = 16384;
    std::unique_ptr<char[]> block_;
    std::size_t block_size_ = 0;  // kBlockSize, or the file's length when shorter
    std::size_t block_pos_ = 0;
    std::size_t block_end_ = 0;
    long length_ = -1;
    std::int64_t modified_ = 0;
};

// The file under an open ReadFile, each system's own (dos_files.cpp,
// windows_dos_files.cpp): reads of up to `n` bytes straight into `buf`
// (fewer only at the end), a move to `offset`, and the close.
std::size_t read_open_file(void* file, void* buf, std::size_t n);
bool seek_open_file(void* file, long offset);
void close_open_file(void* file);

// Reads the first `n` bytes (or fewer, for a shorter file) of `name` into
// `buf`. Returns the number of bytes read, or -1 when the file does not
// open; the bytes of `buf` beyond those read are not touched.
long read_file_prefix(const char* name, void* buf, std::size_t n);

// The length of `name` in bytes; -1 when it does not open.
long file_size(const char* name);

// The length of `name` in bytes when it is a regular file, found as
// ReadFile finds it; -1 when there is none. One look at the file, where
// file_size opens and closes it.
long regular_file_length(const char* name);

// Whether `name` is a regular file that opens for reading and writing
// (found without waiting and without changing it).
bool file_is_writable(const char* name);

// Whether append_to_file could write `name` now: it is a regular file
// that may be written, or it does not exist and its directory takes new
// files. Opens nothing for writing.
bool file_is_appendable(const char* name);

// The current directory, the one the bare names are looked for in.
std::string current_directory();

// Appends `n` bytes to the regular file `name`, created when missing, in
// one write, so that entries of processes appending at once do not
// interleave. The bytes arrive whole or not at all: their room is reserved
// first, and a write cut short (a full disk, a file-size limit) is taken
// back when nothing was appended after it. Returns false when the bytes
// were not added; something else than a regular file (a FIFO, a device)
// is left alone and never waited for.
bool append_to_file(const char* name, const void* bytes, std::size_t n);

// Closes the file append_to_file keeps open for the next append to the
// same name, as at the start of a run.
void forget_kept_append();

// Writes `n` bytes as the whole new content of `name`: a temporary file in
// the same directory, flushed to disk and renamed over the old one, so that
// a reader never sees a half-written file and a crash leaves the old or the
// new file whole. Returns false when the file could not be written; the old
// file is then unchanged.
bool write_file_atomically(const char* name, const void* bytes, std::size_t n);

}  // namespace vane
