#include "bulletins/news_dates.h"

#include <cstring>

#include "door/text.h"
#include "platform/platform.h"

namespace vane {

namespace {

struct DateParts {
    std::int8_t year = 0;
    std::int8_t month = 0;
    std::int8_t day = 0;
};

// Each part read as the leading number of the text from its place, kept in
// a signed byte as the dates have always been compared.
DateParts date_parts(const char* text) {
    std::size_t length = std::strlen(text);
    DateParts d;
    d.month = static_cast<std::int8_t>(parse_integer(text));
    d.day = static_cast<std::int8_t>(parse_integer(length >= 3 ? text + 3 : ""));
    d.year = static_cast<std::int8_t>(parse_integer(length >= 6 ? text + 6 : ""));
    return d;
}

int order(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

int compare_dates(const char* a, const char* b) {
    if (std::strcmp(a, b) == 0) return 0;
    DateParts x = date_parts(a);
    DateParts y = date_parts(b);
    if (int c = order(x.year, y.year)) return c;
    if (int c = order(x.month, y.month)) return c;
    return order(x.day, y.day);
}

std::int64_t dos_time_to_calendar(std::uint16_t date, std::uint16_t time) {
    LocalTime lt;
    lt.year = 1980 + (date >> 9);
    lt.month = (date >> 5) & 0x0F;
    lt.day = date & 0x1F;
    lt.hour = time >> 11;
    lt.minute = (time >> 5) & 0x3F;
    lt.second = 2 * (time & 0x1F);
    return platform.clock->make_time(lt);
}

}  // namespace vane
