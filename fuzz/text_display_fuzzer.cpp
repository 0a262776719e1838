// The text display: any text, at any screen size, with or without ANSI and
// with any keys, is wrapped and colour-coded without running past its
// buffer, every row makes progress, the display ends, and no colour-code
// byte or Ctrl-A reaches the screen.
//
// Input: a control part, the mark of fuzz_harness.h, the text.
// Control bytes: 0 the operation (print_wrapped_line, print_text_line,
// centre then print_text_line, type_text_file, show_text_file), 1 bit 0
// ANSI, 2-3 the screen width (little-endian, signed), 4 the screen height,
// then the keys.
#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/output.h"
#include "door/text_display.h"
#include "support/fuzz_harness.h"

using namespace vane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> parts = fuzz::sections(data, size);
    if (parts.size() < 2) return 0;
    std::string control(parts[0]);
    control.resize(std::max<std::size_t>(control.size(), 5), '\0');
    std::string_view text = parts[1];

    fuzz::Run run;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(control[i]); };
    door_session.ansi = (byte(1) & 1) != 0;
    // The chain file reader never gives less than 2 columns and 1 row.
    std::int16_t width = static_cast<std::int16_t>(byte(2) | byte(3) << 8);
    door_session.screen_width = width < 2 ? static_cast<std::int16_t>(2 + (width & 0x7F)) : width;
    door_session.screen_lines = static_cast<std::int16_t>(1 + byte(4) % 60);
    door_session.seconds_left = 36000;
    std::strcpy(door_session.sysop_log_path, "SYSOP.LOG");
    fuzz::script_keys(run.fake.console, std::string_view(control).substr(5));

    int abort_flag = 0;
    switch (byte(0) % 5) {
        case 0: {
            // Consumed in place: a buffer of exactly the text and its NUL.
            std::string line(text);
            std::vector<char> buffer(line.c_str(), line.c_str() + std::strlen(line.c_str()) + 1);
            print_wrapped_line(buffer.data(), abort_flag);
            break;
        }
        case 1:
            print_text_line(std::string(text).c_str(), abort_flag);
            break;
        case 2: {
            // centre_text's contract: room for 41 more characters.
            std::string line(text.substr(0, kTextReadLimit));
            std::vector<char> buffer(std::strlen(line.c_str()) + 1 + 41);
            std::strcpy(buffer.data(), line.c_str());
            center_text(buffer.data());
            print_text_line(buffer.data(), abort_flag);
            break;
        }
        case 3:
            type_text_file(fuzz::put_file("SHOWN.TXT", text).c_str());
            break;
        default:
            show_text_file(fuzz::put_file("SHOWN.TXT", text).c_str());
            break;
    }
    fuzz::require(abort_flag == 0 || abort_flag == 1, "the abort flag is 0 or 1");
    // Colour codes are acted on and Ctrl-A removed: neither reaches the caller.
    const std::string& shown = run.fake.console.output;
    fuzz::require(shown.find('\x03') == std::string::npos, "no colour code byte on the screen");
    fuzz::require(shown.find('\x01') == std::string::npos, "no Ctrl-A on the screen");
    return 0;
}
