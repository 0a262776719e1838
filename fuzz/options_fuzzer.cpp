// VANE.CFG, the sysop's options: any bytes read, and the news path fits
// its field.
#include <cstring>

#include "session/options.h"
#include "support/fuzz_harness.h"

using namespace vane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Run run;
    fuzz::put_file("VANE.CFG", std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::require(read_options("VANE.CFG") == 0, "an options file that exists reads");
    const ProgramOptions& o = program_options;
    fuzz::require(std::memchr(o.news_file, '\0', sizeof o.news_file) != nullptr, "news_file fits");
    return 0;
}
