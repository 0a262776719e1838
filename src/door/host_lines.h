// Lines of the host's small text files (the chain file, VANE.CFG), cut as
// the DOS programs cut them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vane {

// Each CR ends a line and the byte after it is taken as its LF; text after
// the last CR is not a line. The host on Linux ends its lines with a bare
// LF, which would give no line at all that way: when fewer than `required`
// lines end in CR and cutting at LF (a CR before the LF dropped) gives
// more lines, the LF lines are taken, so such a file reads line for line
// like the DOS one.
std::vector<std::string> cut_host_lines(const char* bytes, std::size_t n, std::size_t required);

// The bytes of such a file that are read.
constexpr std::size_t kHostFileBytes = 1024;

// A path taken from such a file is kept whole, however long: a path cut
// short names another file. All the bytes read fit, with a separator that
// may be put between a directory and a name.
constexpr std::size_t kHostPathChars = kHostFileBytes + 1;

// Reads the first kHostFileBytes bytes of the file (no line-end
// translation) and cuts them as above. Returns false when the file cannot
// be opened.
bool read_host_lines(const char* path, std::size_t required, std::vector<std::string>& lines);

// Line `number` (from 1) as a C string, so a NUL byte ends it as the DOS
// reader's string would; a missing line reads as empty.
const char* host_line(const std::vector<std::string>& lines, int number);

}  // namespace vane
