/*
 * Takes over the session from inside a prompt: it saves the interrupted line and the clock, reads
 * chat lines until in_chat is cleared or the session ends, then puts both back.
 */
#include "door/chat.h"

#include <cctype>
#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/key_input.h"
#include "door/line_input.h"
#include "door/output.h"
#include "platform/platform.h"

namespace vane {

namespace {

constexpr std::int64_t kQuitWaitSeconds = 4;

// Whether `text` is `word` in any mix of cases.
bool is_word_in_any_case(const char* text, const char* word) {
    // Only a whole-line match counts, since both strings must end together: "/QuitChat" matches,
    // "/quitchat now" does not.
    for (;; ++text, ++word) {
        int a = std::tolower(static_cast<unsigned char>(*text));
        int b = std::tolower(static_cast<unsigned char>(*word));
        if (a != b) return false;
        if (a == 0) return true;
    }
}

}  // namespace

void chat_mode() {
    DoorSession& s = door_session;
    s.in_chat = true;
    char saved[sizeof s.current_line];
    std::memcpy(saved, s.current_line, sizeof saved);
    std::int64_t t0 = platform.clock->now();

    new_line();
    new_line();
    door_println("%sChat Mode Engaged - %s%s%s is here.", ColorCode(15).text, ColorCode(11).text, s.sysop_name,
                 ColorCode(15).text);
    new_line();
    new_line();

    while (s.in_chat && !s.session_ended) {
        std::string line = chat_line_input();
        if (is_word_in_any_case(line.c_str(), "/quitchat")) {
            // With the command entered at clock 100, the wait lasts until the clock reads 104; a
            // key before then keeps the chat going.
            std::int64_t entered = platform.clock->now();
            bool key_came = false;
            while (platform.clock->now() - entered < kQuitWaitSeconds) {
                if (key_waiting()) {
                    key_came = true;
                    break;
                }
                if (s.session_ended) break;
                wait_a_moment();
            }
            if (!key_came && !key_waiting()) s.in_chat = false;
        }
    }

    // Needed when the session's end stopped the loop with in_chat still set.
    s.in_chat = false;
    door_println("%sChat Mode Disengaged.", ColorCode(15).text);
    new_line();
    door_printf("%s", saved);
    // Restored after the reprint, so that printing cannot leave current_line altered.
    std::memcpy(s.current_line, saved, sizeof saved);
    s.seconds_left += static_cast<double>(platform.clock->now() - t0);
}

}  // namespace vane
