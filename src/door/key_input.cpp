/*
 * Reads keys from the console and builds the prompts on top of them. get_key waits through
 * key_waiting and read_key, which also notice a lost caller or a failed read and call end_session.
 * Sysop function keys are acted on inside read_key, so they can change the time left or start a
 * chat in the middle of a prompt. The shared door_session.session_ended flag is what releases the
 * waiting loops, so each loop tests it.
 */
#include "door/key_input.h"

#include <cctype>
#include <cstring>

#include "door/chat.h"
#include "door/door_session.h"
#include "door/output.h"
#include "door/serial_port.h"
#include "door/sysop_log.h"
#include "door/time_limit.h"
#include "platform/platform.h"

namespace vane {

namespace {

constexpr std::int64_t kBellSeconds = 90;
constexpr std::int64_t kTimeoutSeconds = 180;

// A caller whose line is gone ends the session the normal way: the rest
// of the run goes on silently.
bool lost_caller() {
    if (!platform.console->caller_lost()) return false;
    end_session();
    return true;
}

std::uint8_t upper(std::uint8_t key) { return static_cast<std::uint8_t>(std::toupper(key)); }

}  // namespace

// The wait is 1 to 1000 ms: at 12345 ms it is 655, and exactly on a second it is a full 1000. The
// double remainder keeps this true for a negative clock value.
void wait_a_moment() {
    std::int64_t ms = platform.clock->now_ms();
    int until_next_second = static_cast<int>(1000 - (ms % 1000 + 1000) % 1000);
    platform.console->wait_for_key(until_next_second);
}

bool key_waiting() {
    if (door_session.session_ended) return false;
    if (lost_caller()) return false;
    return platform.console->key_waiting();
}

// A zero byte announces an extended key, whose scan code is the next byte. The key is acted on
// here, and the caller gets kChatKey for F10 or Ctrl-F10 and 0 for the rest. A failed read of
// either byte ends the session and gives 0.
std::uint8_t read_key() {
    int c = platform.console->read_byte();
    if (c < 0) {
        end_session();
        return 0;
    }
    if (c != 0) return static_cast<std::uint8_t>(c);
    int scan = platform.console->read_byte();
    if (scan < 0) {
        end_session();
        return 0;
    }
    sysop_function_key(static_cast<std::uint8_t>(scan));
    return (scan == kScanF10 || scan == kScanCtrlF10) ? kChatKey : 0;
}

void sysop_function_key(std::uint8_t scan) {
    switch (scan) {
        // Five minutes less, and with F8 five minutes more; check_time_limit below then sees the
        // new value at once.
        case kScanF7: door_session.seconds_left -= 300; break;
        case kScanF8: door_session.seconds_left += 300; break;
        case kScanF10:
            // Re-entry: chat_mode reads its lines with get_key, which brings
            // the next F10 back here; in_chat makes that F10 end the chat
            // instead of starting a second one, so the depth stays one.
            if (door_session.in_chat)
                door_session.in_chat = false;
            else
                chat_mode();
            break;
        default: break;
    }
    check_time_limit();
}

std::uint8_t get_key() {
    if (door_session.session_ended) return 0;
    // A key that is already waiting is returned even when it is 0, after a function key for
    // instance. The loop below instead swallows a 0 and goes on waiting.
    if (key_waiting()) return read_key();
    std::int64_t t0 = platform.clock->now();
    bool bell_sent = false;
    for (;;) {
        if (door_session.session_ended) return 0;
        if (key_waiting()) {
            std::uint8_t key = read_key();
            if (key != 0) return key;
        }
        // key_waiting or read_key may just have ended the session; going back to the top returns 0
        // without the idle checks.
        if (door_session.session_ended) continue;
        std::int64_t idle = platform.clock->now() - t0;
        if (idle > kTimeoutSeconds) {
            // The output functions send nothing once session_ended is set, so the message has to
            // go out before end_session.
            new_line();
            door_println("Call back when you are there.");
            end_session();
            if (door_session.remote != 0) hang_up();
            sysop_log("!-! Timeout !-!");
            continue;
        }
        if (idle > kBellSeconds && !bell_sent) {
            door_printf("\x07");
            // One bell per wait: without the flag it would ring again on every pass until the
            // timeout.
            bell_sent = true;
        }
        wait_a_moment();
    }
}

// Takes the keys already waiting, without blocking, until one of them aborts or none is left.
// Ctrl-S or P holds the output until another key comes, and that key is discarded.
void check_abort(int& abort_flag) {
    while (abort_flag == 0 && !door_session.session_ended && key_waiting()) {
        switch (get_key()) {
            case 3:
            case 11:
            case 14:
            case 24:
            case ' ': abort_flag = 1; break;
            case 19:
            case 'P':
            case 'p': get_key(); break;
            default: break;
        }
    }
}

// Keys are upper-cased before the comparison, so letters in `allowed` must be upper case. If the
// session ends during the wait the result is allowed[0]; if it had ended on entry, the result is
// 0.
std::uint8_t hot_key(const char* allowed) {
    if (door_session.session_ended) return 0;
    std::uint8_t key;
    for (;;) {
        key = upper(get_key());
        if (key == 0 || door_session.session_ended) break;
        if (std::strchr(allowed, key) != nullptr) break;
    }
    if (door_session.session_ended) key = static_cast<std::uint8_t>(allowed[0]);
    door_println("%c", key);
    return key;
}

namespace {

std::uint8_t yes_no_key() {
    std::uint8_t key;
    do {
        key = upper(get_key());
    } while (key != 'Y' && key != 'N' && key != 13 && !door_session.session_ended);
    return key;
}

}  // namespace

// Only Y gives true; Enter, N and the end of the session give false and show "No".
bool ask_yes() {
    std::uint8_t key = yes_no_key();
    bool yes = key == 'Y' && !door_session.session_ended;
    door_println("%s%s", ColorCode(14).text, yes ? "Yes" : "No");
    return yes;
}

// The mirror of ask_yes, with Enter meaning yes: true only for N, so false covers Y, Enter and an
// ended session.
bool ask_no() {
    std::uint8_t key = yes_no_key();
    bool no = key == 'N' && !door_session.session_ended;
    door_println("%s%s", ColorCode(14).text, no ? "No" : "Yes");
    return no;
}

void show_question(const char* text) { door_printf("%s%s", ColorCode(2).text, text); }

bool ask_question(const char* text) {
    show_question(text);
    return ask_yes();
}

void ask_abort_listing(int& abort_flag) {
    check_abort(abort_flag);
    if (abort_flag == 1) {
        door_printf("%sDo you wish to abort listing? ", ColorCode(9).text);
        // Only an explicit N clears the flag and lets the listing go on; Enter leaves it at 1.
        if (ask_no()) abort_flag = 0;
    }
}

std::uint8_t two_key_prompt(const char* prompt, std::uint8_t first, std::uint8_t second) {
    door_printf("%s%s", ColorCode(11).text, prompt);
    std::uint8_t key;
    do {
        key = upper(get_key());
    } while (key != first && key != second && key != 0 && !door_session.session_ended);
    door_printf("%c", key);
    // One step more than the prompt's length, for the echoed key: "[C]ontinue or [Q]uit: " has 22
    // characters, so 23 are erased.
    for (std::size_t i = std::strlen(prompt) + 1; i > 0; --i) door_printf("\b \b");
    door_printf("%s", ColorCode(7).text);
    return key;
}

void continue_or_quit(int& quit_flag) {
    // Any result other than Q, including the 0 of an ended session, counts as continue.
    quit_flag = two_key_prompt("[C]ontinue or [Q]uit: ", 'C', 'Q') == 'Q' ? 1 : 0;
}

void pause_prompt() {
    door_printf("%s[PAUSE]%s", ColorCode(13).text, ColorCode(7).text);
    // "[PAUSE]" is seven columns wide, so the cursor rests on its first character; afterwards
    // seven spaces overwrite it.
    if (door_session.ansi != 0) door_printf("\x1b[7D");
    get_key();
    if (door_session.ansi != 0)
        door_printf("       \x1b[7D");
    else
        for (int i = 0; i < 7; ++i) door_printf("\b \b");
}

}  // namespace vane
