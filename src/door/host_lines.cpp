/*
 * Cuts the first bytes of a small text file into lines and looks them up by number.
 * read_host_lines reads the bytes and passes them to cut_host_lines; callers then fetch lines with
 * host_line.
 */
#include "door/host_lines.h"

#include "platform/dos_files.h"

namespace vane {

std::vector<std::string> cut_host_lines(const char* bytes, std::size_t n, std::size_t required) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\r') {
            lines.emplace_back(bytes + start, i - start);
            start = i + 2;
            // The loop's ++i then lands on start, so the byte after the CR is never examined.
            i = start - 1;
        }
    }
    if (lines.size() >= required) return lines;

    std::vector<std::string> lf_lines;
    start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\n') {
            std::size_t end = i;
            // end > start keeps an empty line from looking at a byte before its own start.
            if (end > start && bytes[end - 1] == '\r') --end;
            lf_lines.emplace_back(bytes + start, end - start);
            start = i + 1;
        }
    }
    return lf_lines.size() > lines.size() ? lf_lines : lines;
}

bool read_host_lines(const char* path, std::size_t required, std::vector<std::string>& lines) {
    char bytes[kHostFileBytes];
    long n = read_file_prefix(path, bytes, sizeof bytes);
    if (n < 0) return false;
    lines = cut_host_lines(bytes, static_cast<std::size_t>(n), required);
    return true;
}

// The pointer belongs to the string in `lines` and lasts only while that string is unchanged.
const char* host_line(const std::vector<std::string>& lines, int number) {
    if (number < 1 || number > static_cast<int>(lines.size())) return "";
    return lines[static_cast<std::size_t>(number - 1)].c_str();
}

}  // namespace vane
