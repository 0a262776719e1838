/*
 * Turns numbers, times and names into short display text. The functions returning char* write into
 * a buffer the caller supplies and hand the same pointer back, while the others return their own
 * string. format_count builds on group_thousands, name_with_number on proper_case, and
 * time_since_text on two_digits.
 */
#include "door/formatting.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "door/format_text.h"
#include "platform/platform.h"

namespace vane {

namespace {

// A number below 100 in two places, the first `pad` when it is below 10.
char* two_digits(char* p, unsigned n, char pad) {
    *p++ = n >= 10 ? static_cast<char>('0' + n / 10) : pad;
    *p++ = static_cast<char>('0' + n % 10);
    return p;
}

}  // namespace

char* proper_case(char* text) {
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        // toupper and tolower take values of unsigned char range, so a character above 127 must
        // not reach them as a negative char.
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool word_start = i == 0 || text[i - 1] == ' ';
        text[i] = static_cast<char>(word_start ? std::toupper(c) : std::tolower(c));
    }
    return text;
}

std::string group_thousands(const std::string& digits) {
    if (digits.size() < 4) return digits;
    std::string out;
    std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // n - i digits are still to come. For "1234567" it is 6 at i = 1 and 3 at i = 4, giving
        // "1,234,567"; i > 0 prevents a leading comma.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

char* format_count(std::uint32_t value, char* out) {
    char digits[16];
    (void)format_text(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
    std::string grouped = group_thousands(digits);
    // The largest value, 4,294,967,295, takes 13 characters and its NUL, which is where the
    // 14-byte requirement comes from.
    std::memcpy(out, grouped.c_str(), grouped.size() + 1);
    return out;
}

char* clock_text(char* out, std::uint16_t minutes, bool am_pm) {
    int m = minutes % 60;
    int h = minutes / 60;
    const char* suffix = "";
    if (am_pm) {
        suffix = "am";
        if (h >= 12) {
            suffix = "pm";
            h -= 12;
        }
        // Covers midnight and noon alike: 0 gives "12:00 am" and 750 gives "12:30 pm".
        if (h == 0) h = 12;
    }
    (void)format_text(out, 12, "%2d:%02d %s", h, m, suffix);
    return out;
}

char* time_since_text(char* out, std::int32_t stored) {
    if (stored <= 0) {
        std::strcpy(out, " - NEVER - ");
        return out;
    }
    std::int64_t now = platform.clock->now();
    // Past this check the difference is positive, so the conversion to unsigned below cannot wrap.
    if (now <= stored) {
        std::strcpy(out, "Time corrupted");
        return out;
    }
    // Written as "%ld days %2ld:%02ld:%02ld" formats it (at most 33
    // characters), a digit at a time: the network screen shows three of
    // these on each of its rows.
    const auto e = static_cast<std::uint64_t>(now - stored);
    // to_chars writes no NUL; the one stored at the end closes the whole text. 93784 seconds come
    // out as "1 days  2:03:04".
    char* p = std::to_chars(out, out + 20, e / 86400).ptr;
    std::memcpy(p, " days ", 6);
    p += 6;
    p = two_digits(p, static_cast<unsigned>(e % 86400 / 3600), ' ');
    *p++ = ':';
    p = two_digits(p, static_cast<unsigned>(e % 3600 / 60), '0');
    *p++ = ':';
    p = two_digits(p, static_cast<unsigned>(e % 60), '0');
    *p = '\0';
    return out;
}

ShortText duration_text(std::int32_t seconds) {
    ShortText out;
    if (seconds <= 0) {
        copy_text(out.text, " - NEVER - ", sizeof out.text - 1);
        return out;
    }
    long e = seconds;
    long days = e / 86400;
    e %= 86400;
    long hours = e / 3600;
    e %= 3600;
    long minutes = e / 60;
    long secs = e % 60;
    // Unlike time_since_text, this omits a zero day count and pads the hours with a zero: 3725
    // gives "01:02:05".
    if (days != 0)
        (void)format_text(out.text, sizeof out.text, "%ld days %02ld:%02ld:%02ld", days, hours, minutes, secs);
    else
        (void)format_text(out.text, sizeof out.text, "%02ld:%02ld:%02ld", hours, minutes, secs);
    return out;
}

std::string name_with_number(char* name, std::uint16_t number) {
    proper_case(name);
    char buf[300];
    (void)format_text(buf, sizeof buf, "%s #%u", name, static_cast<unsigned>(number));
    std::string out(buf);
    if (out.size() > 254) out.resize(254);
    return out;
}

}  // namespace vane
