/*
 * Holds format_text_v to the behaviour of the C library's vsnprintf by running both on the same
 * format and arguments. Every test goes through expect_as_snprintf, which repeats the comparison
 * for several buffer sizes. The first two tests use chosen formats, and the last builds thousands
 * from a seeded generator, matching the argument types to the conversions it drew.
 */
#include "door/format_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace vane {
namespace {

// format_text against vsnprintf, for every buffer size that matters to
// where the text is cut: the length returned, the bytes kept and the NUL,
// and nothing written beyond the buffer.
[[gnu::format(printf, 1, 2)]] void expect_as_snprintf(const char* format, ...) {
    // Size 0 must write nothing, not even a NUL, and size 1 has room for the NUL alone. The return
    // value is still the full length of the text.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{40},
                             std::size_t{512}, std::size_t{2000}}) {
        // Eight guard bytes follow the usable part. Comparing the whole strings shows a write into
        // them, and also differences after a NUL.
        std::string ours(size + 8, '\x7f');
        std::string theirs(size + 8, '\x7f');
        va_list ap;
        va_start(ap, format);
        const int n = format_text_v(ours.data(), size, format, ap);
        va_end(ap);
        // The first call has used up the argument list, so it must be started again before the
        // second.
        va_start(ap, format);
        const int m = std::vsnprintf(theirs.data(), size, format, ap);
        va_end(ap);
        EXPECT_EQ(n, m) << "format \"" << format << "\", size " << size;
        EXPECT_EQ(ours, theirs) << "format \"" << format << "\", size " << size;
    }
}

TEST(FormatText, ConversionsOfTheScreens) {
    const std::string wide(600, 'w');
    expect_as_snprintf("plain text, no conversion");
    expect_as_snprintf("100%% sure, %s", "yes");
    expect_as_snprintf("%s%c %s%-10s %5d %s%8ld  %s%16s", "\x1b[0;1;31m", '*', "\x1b[0;32m", "NET1", 4096,
                       "\x1b[0;1;32m", 12345678L, "\x1b[0;1;33m", "2 days 03:04:05");
    expect_as_snprintf("[%-24d][%-24.24s][%2d][%16s][%lu][%8ld][%7u][%ld][%02d]", -42,
                       "a name longer than twenty-four", 7, "x", 4294967295UL, -1L, 65535u, LONG_MIN, 5);
    // A precision without digits means zero, so "%.s" prints nothing, and "%3.1s" turns "abc" into
    // two spaces and an "a".
    expect_as_snprintf("[%-9s][%-20.20s][%38s][%-3.3s][%.0s][%.s][%3.1s]", "", "short", "r", "abcdef", "gone",
                       "gone", "abc");
    // The lowest int and long have no positive counterpart of their own type, so code that simply
    // negates them would overflow.
    expect_as_snprintf("[%d][%d][%i][%u][%05d][%-5d][%010ld][%lu]", INT_MIN, INT_MAX, 0, 0u, -7, -7, LONG_MIN,
                       ULONG_MAX);
    expect_as_snprintf("[%c][%3c][%-3c][%c]%s", 'a', 'b', 'c', 0, "after the NUL");
    // Makes 1205 characters, cut inside the first long argument at size 512 and whole at size
    // 2000.
    expect_as_snprintf("%s and %s", wide.c_str(), wide.c_str());
    expect_as_snprintf("%600s|%-600d|", "right", 1);
}

TEST(FormatText, WhatItDoesNotKnowIsTheCLibrarys) {
    expect_as_snprintf("%7.0f %0.2f %-24.0f", 1234.5, 0.125, 99.0);
    expect_as_snprintf("%.2lld:%.2lld:%.2lld", 1LL, 22LL, 333LL);
    expect_as_snprintf("%08X:%04X %x %o %#x", 0xDEADBEEFu, 0x50u, 255u, 8u, 16u);
    expect_as_snprintf("%+d % d %.3d %hd", 5, 5, 5, static_cast<short>(-3));
    expect_as_snprintf("%s then %f", "known", 2.5);  // the known part first, then the rest
    expect_as_snprintf("%p", static_cast<void*>(nullptr));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-overflow"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
    // Formats the compiler rightly warns of, which a screen never has.
    expect_as_snprintf("");
    // A minus overrides a zero in either order, giving "[-7   ][42   ]".
    expect_as_snprintf("[%-05d][%0-5d]", -7, 42);
    expect_as_snprintf("%5%|%-5%|");
    // The C standard does not define a null pointer for %s, so the library's own output is the
    // reference.
    expect_as_snprintf("%s", static_cast<const char*>(nullptr));
    expect_as_snprintf("a lone %");
    expect_as_snprintf("%05s|%05c", "ab", 'x');
#pragma GCC diagnostic pop
}

// Many formats made at random, each with two conversions of every kind,
// known or not, at every place in the text.
TEST(FormatText, RandomFormatsAsSnprintf) {
    // The fixed seed makes a failing format come back when the same build is run again.
    std::mt19937 rng(1994);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string strings[] = {"", "a", "NET1", std::string(70, 'z'), "\xb0\xb1\xb2 high", "\x1b[0;1;37m"};
    const char* conversions = "sciduuxf%";
    auto conversion_text = [&](char& conversion) {
        // The 9 must equal the length of the conversions string.
        conversion = conversions[pick(9)];
        std::string s = "%";
        if (conversion == '%') return s + "%";
        // Text and character conversions draw only the minus, since C gives the other flags no
        // defined meaning for them.
        const char* flags = conversion == 's' || conversion == 'c' ? "--" : "-0-0 +";
        for (int i = pick(3); i > 0; --i) s += flags[pick(static_cast<int>(std::strlen(flags)))];
        if (pick(2) == 0) s += std::to_string(pick(4) == 0 ? 600 : pick(21));
        if (conversion != 'c' && pick(3) == 0) s += "." + std::to_string(pick(12));
        if (conversion != 's' && conversion != 'c' && conversion != 'f' && pick(3) == 0) s += "l";
        return s + conversion;
    };
    auto text = [&] {
        std::string t;
        for (int i = pick(12); i > 0; --i) t += static_cast<char>('A' + pick(26));
        return t;
    };
    // Calls f with an argument for the conversion of `s`.
    auto with_argument = [&](const std::string& s, char conversion, auto f) {
        // Relies on conversion_text putting the "l" directly before the conversion letter, as in
        // "%-5ld".
        const bool is_long = s.size() > 2 && s[s.size() - 2] == 'l';
        // One in four values lies at the very bottom of the long range. The others span the 32-bit
        // signed range, which needs a long wider than 32 bits.
        const long number = pick(4) == 0 ? LONG_MIN + pick(3) : static_cast<long>(rng()) - (1L << 31);
        switch (conversion) {
            case 's': f(strings[pick(6)].c_str()); break;
            case 'c': f(pick(256)); break;
            case 'd':
            case 'i':
                // The argument's type must agree with the "l", because reading a variadic argument
                // as another type is undefined.
                if (is_long)
                    f(number);
                else
                    f(static_cast<int>(number));
                break;
            case 'u':
            case 'x':
                if (is_long)
                    f(static_cast<unsigned long>(number));
                else
                    f(static_cast<unsigned>(number));
                break;
            case 'f': f(static_cast<double>(number) / 7); break;
            default: f(0); break;  // "%%" takes none; the spare one is left unread
        }
    };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    for (int round = 0; round < 3000; ++round) {
        char first = 0;
        char second = 0;
        const std::string a = conversion_text(first);
        const std::string b = conversion_text(second);
        const std::string format = text() + a + text() + b + text();
        // The nested generic lambdas keep each argument's own type up to the variadic call.
        with_argument(a, first, [&](auto x) {
            with_argument(b, second, [&](auto y) {
                // A leading "%%" takes no argument, so passing x would hand it to the second
                // conversion in place of y.
                if (first == '%')
                    expect_as_snprintf(format.c_str(), y);
                else
                    expect_as_snprintf(format.c_str(), x, y);
            });
        });
    }
#pragma GCC diagnostic pop
}

}  // namespace
}  // namespace vane
