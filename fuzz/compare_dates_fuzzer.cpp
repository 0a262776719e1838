// The news dates: any two texts compare to -1, 0 or 1, a text equals
// itself, and swapping the two turns the answer round.
#include <string>

#include "bulletins/news_dates.h"
#include "support/fuzz_harness.h"

using namespace vane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t cut = input.find('\0');
    std::string a = input.substr(0, cut);
    std::string b = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    b = b.c_str();  // up to its own first NUL, as a C text
    int ab = compare_dates(a.c_str(), b.c_str());
    fuzz::require(ab == -1 || ab == 0 || ab == 1, "an order");
    fuzz::require(compare_dates(b.c_str(), a.c_str()) == -ab, "swapped texts give the opposite order");
    fuzz::require(compare_dates(a.c_str(), a.c_str()) == 0, "a date equals itself");
    return 0;
}
