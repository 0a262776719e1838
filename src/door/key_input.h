// Key input and the small prompts every screen uses.
//
// Every key passes through get_key, which watches the caller's inactivity
// (a bell after 90 seconds, the end of the session after 180), acts on the
// sysop's function keys and checks the time limit after each of them.
#pragma once

#include <cstdint>

namespace vane {

// PC scan codes of the sysop's extended keys.
constexpr std::uint8_t kScanF7 = 0x41;
constexpr std::uint8_t kScanF8 = 0x42;
constexpr std::uint8_t kScanF10 = 0x44;
constexpr std::uint8_t kScanCtrlF10 = 0x67;

// Key code handed to the waiting prompt after the sysop's chat key.
constexpr std::uint8_t kChatKey = 2;

// Sleeps until a key arrives or the next whole second of the calendar
// clock, so an idle caller costs nothing and the second marks are still
// met.
void wait_a_moment();

bool key_waiting();
std::uint8_t read_key();
void sysop_function_key(std::uint8_t scan);
std::uint8_t get_key();
void check_abort(int& abort_flag);
std::uint8_t hot_key(const char* allowed);
bool ask_yes();
bool ask_no();
void show_question(const char* text);
bool ask_question(const char* text);
void ask_abort_listing(int& abort_flag);
// Shows `prompt` in attribute 11 and waits for `first` or `second` (upper
// case; either case is taken), 0 or the end of the session; shows the key,
// erases the prompt and the key, and returns to attribute 7. Returns the
// key in upper case.
std::uint8_t two_key_prompt(const char* prompt, std::uint8_t first, std::uint8_t second);
void continue_or_quit(int& quit_flag);
void pause_prompt();

}  // namespace vane
