/*
 * Checks how the bytes of a text file are cut into lines when the line end may be CR LF, CR or LF.
 * Text without a line end after it is not returned.
 */
#include "door/host_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vane {
namespace {

TEST(HostLines, CutAtCrOrAtLfAsTheFileWasWritten) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t required;
        Lines lines;
    } cases[] = {
        {"CR LF", "a\r\nb\r\nc", 2, {"a", "b"}},
        {"bare CR loses the next first byte", "ab\rcd\ref\r", 3, {"ab", "d", "f"}},
        {"LF only", "a\nb\nc\n", 3, {"a", "b", "c"}},
        {"LF with one CR LF", "a\nb\r\nc\n", 3, {"a", "b", "c"}},
        // Fewer CR lines than required but no LF at all: the CR lines stand.
        {"short bare-CR file", "ab\rcd\r", 21, {"ab", "d"}},
        {"text after the last line end", "a\nb", 3, {"a"}},
        {"empty", "", 3, {}},
    };
    // For "a\nb\r\nc\n" cutting at CR finds one line, fewer than the 3 required, so LF is used and
    // b loses its CR.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut_host_lines(c.bytes.data(), c.bytes.size(), c.required), c.lines);
    }
}

}  // namespace
}  // namespace vane
