/*
 * Edits typed lines key by key, echoing each change so that the screen matches the text held.
 * line_input fills the caller's buffer for a prompt. chat_line_input returns a string and wraps
 * words: carry_last_word leaves the unfinished word in carried_word, and the next call starts with
 * it. Both take their keys from get_key and stop when the session ends.
 */
#include "door/line_input.h"

#include <cctype>
#include <cstring>

#include "door/door_session.h"
#include "door/key_input.h"
#include "door/output.h"
#include "door/text.h"
#include "platform/platform.h"

namespace vane {

char carried_word[81] = {};

namespace {
constexpr std::int64_t kLineSeconds = 300;
}

void line_input(char* buffer, std::uint16_t max_length, bool upper_case, bool line_end) {
    buffer[0] = '\0';
    std::size_t length = 0;
    std::int64_t t0 = platform.clock->now();
    bool finished = false;
    while (!finished && !door_session.session_ended) {
        std::uint8_t key = get_key();
        // Key code 1 adds nothing to the line but restarts its 300 seconds.
        if (key == 1) {
            t0 = platform.clock->now();
        } else if (key < 32 || key >= 127) {
            switch (key) {
                case 8:
                    if (length > 0) {
                        // The buffer is terminated after every change, so it holds a valid string
                        // even if the session ends in mid-line.
                        buffer[--length] = '\0';
                        door_printf("\b \b");
                    }
                    break;
                case 13:
                case 14:
                    finished = true;
                    if (line_end) new_line();
                    break;
                case 24:
                    for (std::size_t i = 0; i < length; ++i) door_printf("\b \b");
                    length = 0;
                    buffer[0] = '\0';
                    break;
                default: break;
            }
        } else if (length < max_length) {
            char c = static_cast<char>(upper_case ? std::toupper(key) : key);
            buffer[length++] = c;
            buffer[length] = '\0';
            door_printf("%c", c);
        }
        // Tested after each key, so steady typing does not extend the limit. Silence is handled by
        // get_key's own timeout.
        if (platform.clock->now() - t0 > kLineSeconds) end_session();
    }
}

namespace {

// Applies one key other than Enter to the chat line being typed: backspace,
// tab (to the next multiple of four), Ctrl-W (the last word), Ctrl-X (the
// whole line), or a printable character while the line is shorter than
// `limit`.
void edit_chat_line(std::uint8_t key, std::string& line, int limit) {
    switch (key) {
        case 8:
            if (!line.empty()) {
                door_printf("\b \b");
                line.pop_back();
            }
            break;
        case 9: {
            int n = 4 - static_cast<int>(line.size() % 4);
            // A tab that would reach the limit does nothing. At length 5 it adds three spaces to
            // reach 8; at length 8 it adds four.
            if (static_cast<int>(line.size()) + n < limit)
                for (int i = 0; i < n; ++i) {
                    line += ' ';
                    door_printf(" ");
                }
            break;
        }
        case 23:
            while (!line.empty()) {
                door_printf("\b \b");
                char erased = line.back();
                line.pop_back();
                // The space before the word goes too: "hi there" becomes "hi". When the line ends
                // in a space, only that space is erased.
                if (erased == ' ') break;
            }
            break;
        case 24:
            for (std::size_t i = 0; i < line.size(); ++i) door_printf("\b \b");
            line.clear();
            break;
        default:
            // Codes above 126 are accepted here, unlike in line_input. Other control codes,
            // kChatKey among them, fall through without effect.
            if (key >= 32 && static_cast<int>(line.size()) < limit) {
                line += static_cast<char>(key);
                door_printf("%c", key);
            }
            break;
    }
}

// A line that filled up without Enter: its last word, when it starts in
// the second half and is not the last character, is erased from the screen
// and carried to the next line.
void carry_last_word(std::string& line) {
    int length = static_cast<int>(line.size());
    int j = 0;
    for (int i = length - 1; i >= 1; --i)
        if (line[static_cast<std::size_t>(i)] == ' ') {
            j = i;
            break;
        }
    // j is the last space, or 0 if none was found, which carries nothing. With length 79 and j =
    // 70, 39 >= 70 fails, so the 8 characters after the space move on and the line keeps its first
    // 70.
    if (!(length / 2 >= j || j == length - 1)) {
        int carried = length - 1 - j;
        if (carried > 80) carried = 80;
        copy_text(carried_word, line.c_str() + j + 1, static_cast<std::size_t>(carried));
        // Back over the word, then blanks over it; the cursor position afterwards does not matter
        // because chat_line_input sends a line end next.
        for (int i = 0; i < carried; ++i) door_printf("\b");
        for (int i = 0; i < carried; ++i) door_printf(" ");
        line.resize(static_cast<std::size_t>(j));
    }
}

}  // namespace

std::string chat_line_input() {
    std::string line;
    if (carried_word[0] != '\0') {
        door_printf("%s", carried_word);
        line = carried_word;
        // Emptied as soon as it is used, or the same word would open every following line too.
        carried_word[0] = '\0';
    }
    // Stops one column short of the screen width: 80 columns allow 79 characters.
    int limit = door_session.screen_width - 1;
    if (limit > 255) limit = 255;
    bool by_enter = false;
    // The sysop's F10 clears in_chat inside get_key, which ends this loop without Enter.
    while (door_session.in_chat && static_cast<int>(line.size()) < limit && !door_session.session_ended) {
        std::uint8_t key = get_key();
        if (key == 13) {
            by_enter = true;
            break;
        }
        edit_chat_line(key, line, limit);
    }
    if (!by_enter) carry_last_word(line);
    new_line();
    return line;
}

void reset_line_input_state() { std::memset(carried_word, 0, sizeof carried_word); }

}  // namespace vane
