// Files as the host's DOS programs name them.
//
// Names from the host's files and from VANE itself are DOS names: a
// backslash separates directories and case does not matter. On Linux the
// host writes its files in lower case ("config.dat") and its directories
// without a final separator ("data"). Every open goes through
// `dos_resolve`, which finds the file the way DOS would have.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vane {

// The path a DOS name refers to here: backslashes become '/', then an exact
// match is taken if the file exists, else each path component is matched
// without regard to case. When nothing matches (a file to be created), the
// name is returned as given, with '/' separators, except that components
// whose case-insensitive match exists take that match's spelling.
std::string dos_resolve(const char* name);

// `dir` followed by `name` with exactly one separator between them. An
// empty `dir` gives `name` alone.
std::string dos_join(const char* dir, const char* name);

// fopen of the resolved name. Modes as for fopen; binary and text are the
// same here, line-end translation is done by `text_read_line`.
std::FILE* dos_open(const char* name, const char* mode);

// One line of a file read in DOS text mode, as fgets would read it there:
// CR LF arrives as LF, at most `limit` characters are stored (so a longer
// line arrives in pieces), and the text is NUL-terminated. Returns false at
// the end of the file when nothing was read.
// REQUIRES: buf holds limit + 1 bytes.
bool text_read_line(std::FILE* f, char* buf, int limit);

// The file's last-modification time as DOS date and time words, in local
// time with the seconds in steps of two. Returns false when the file cannot
// be examined.
bool dos_file_time(std::FILE* f, std::uint16_t* date, std::uint16_t* time);

// Length in bytes of an open file, or -1.
long file_length(std::FILE* f);

// Writes `n` bytes as the whole new content of `name`: a temporary file in
// the same directory, flushed to disk and renamed over the old one, so that
// a reader never sees a half-written file and a crash leaves the old or the
// new file whole. Returns false when the file could not be written; the old
// file is then unchanged.
bool write_file_atomically(const char* name, const void* bytes, std::size_t n);

}  // namespace vane
