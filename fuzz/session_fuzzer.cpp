// A whole session on a board of fuzzed files: the host's CONFIG.DAT,
// STATUS.DAT, USER.LST, ZLOG.DAT, NETWORKS.DAT and network files, VANE's
// own VANEBULL.DAT and VANELAST.DAT, the news, a bulletin and the greeting
// lines, with fuzzed keys that drive the menu through every screen. Every
// run ends (the keys run out, then the caller hangs up) with exit code 0
// or 1, a run that gets to its end leaves VANELAST.DAT one whole record,
// the sysop log holds only whole entries of VANE's with its last line
// ended, and no user's password reaches the screen.
//
// Input: the sections below, each ended by the mark of fuzz_harness.h; a
// section that the input does not reach is a missing file.
//   0  control: bytes 0-1 the caller's user number (little-endian, signed),
//      2 flags (bit 0 sysop, 1 ANSI, 2 remote, 3 user 1 in the tables,
//      4 level-255 users in the tables), 3 screen width, 4 screen height,
//      5-6 files to leave out (bit n: section n), then the keys
//   1  CONFIG.DAT          6  CALLOUT.NET (both networks)  11 the news
//   2  DATA/STATUS.DAT     7  CONTACT.NET (both networks)  12 the bulletins'
//   3  DATA/USER.LST       8  DEAD.NET (both networks)        text
//   4  DATA/ZLOG.DAT       9  VANEBULL.DAT                 13 VANEGRT.TXT
//   5  DATA/NETWORKS.DAT   10 VANELAST.DAT
// The seed boards (fuzz/make_seeds.py) name DATA/ as the data directory,
// NET1/ and NET2/ as the networks' and BULLETIN/BULLn.TXT as bulletins.
// Set VANE_FUZZ_SHOW=1 to see what the caller would have seen.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/program.h"
#include "support/fuzz_harness.h"

using namespace vane;

namespace {

enum Section {
    kControl, kConfig, kStatus, kUsers, kZlog, kNetworks, kCallout, kContact, kDead, kBulletins,
    kLastVisit, kNews, kBulletinText, kGreeting, kSections
};

const std::vector<const char*>& files_of(int section) {
    static const std::vector<const char*> names[kSections] = {
        {},
        {"CONFIG.DAT"},
        {"DATA/STATUS.DAT"},
        {"DATA/USER.LST"},
        {"DATA/ZLOG.DAT"},
        {"DATA/NETWORKS.DAT"},
        {"NET1/CALLOUT.NET", "NET2/CALLOUT.NET"},
        {"NET1/CONTACT.NET", "NET2/CONTACT.NET"},
        {"NET1/DEAD.NET", "NET2/DEAD.NET"},
        {"VANEBULL.DAT"},
        {"VANELAST.DAT"},
        {"NEWS.TXT"},
        {"BULLETIN/BULL1.TXT", "BULLETIN/BULL2.TXT", "BULLETIN/BULL3.TXT"},
        {"VANEGRT.TXT"},
    };
    return names[section];
}

std::string chain_file(int user, std::uint8_t flags, int width, int lines) {
    // The host's 32 lines; the log and the directories stay in the scratch
    // directory whatever the other files say.
    const long logon = (fuzz::kFuzzNow % 86400) - 600;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "%d\r\nFUZZ CALLER\r\nReal Name\r\nKB1XYZ\r\n30\r\nM\r\n   1234.00\r\n11/11/23\r\n%d\r\n%d\r\n"
                  "30\r\n%d\r\n0\r\n%d\r\n%d\r\n   3600.00\r\nGFILES/\r\nDATA/\r\nSYSOP.LOG\r\n38400\r\n1\r\n"
                  "Fuzz Board\r\nSysop Sally\r\n%ld\r\n0\r\n100\r\n5\r\n200\r\n7\r\n8N1\r\n38400\r\n4242\r\n",
                  user, width, lines, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, logon);
    return text;
}

// Every entry VANE writes to the sysop log.
bool known_log_entry(const std::string& entry) {
    static const char* const entries[] = {
        "",
        "   \x03" "1VANE\x03" "2: \x03" "5viewed Today's Statistics",
        "   \x03" "1VANE\x03" "2: \x03" "5viewed Past 30 Days Statistics",
        "   \x03" "1VANE\x03" "2: \x03" "5viewed Top Ten Statistics",
        "   \x03" "1VANE\x03" "2: \x03" "5viewed Network Statistics",
        "   \x03" "1VANE\x03" "2: \x03" "5performed Bulletin/News Maintenance",
        "   \x03" "1VANE\x03" "2: user SL too low to view any bulletins",
        "   \x03" "1VANE\x03" "2: \x03" "5viewed Bulletins",
        "!-! Timeout !-!",
    };
    for (const char* e : entries)
        if (entry == e) return true;
    return false;
}

// The users' passwords (the host keeps them at offset 165 of a record, after
// the postal code) must never reach the screen from a record. A password is
// looked for only when it looks like one (six or more letters and digits,
// both kinds, so none of VANE's own texts and sequences holds it). One on
// the screen is judged by a second run of the same session with every
// password changed in the records alone: a text that came from a record is
// gone from that run's screen; one that stays came from elsewhere (the
// caller typed it, another field holds it), whatever way it got there.
constexpr std::size_t kUserSize = 1024;
constexpr std::size_t kPasswordAt = 165;
constexpr std::size_t kPasswordRoom = 9;

bool looks_like_password(const std::string& text) {
    bool letter = false;
    bool digit = false;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isdigit(u)) digit = true;
        else if (std::isalpha(u)) letter = true;
        else return false;
    }
    return text.size() >= 6 && letter && digit;
}

// The password-like texts of the records that are on the screen.
std::vector<std::string> passwords_on_screen(std::string_view users, const std::string& shown) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at + kUserSize <= users.size(); at += kUserSize) {
        std::string_view room = users.substr(at + kPasswordAt, kPasswordRoom);
        std::string password(room.substr(0, std::min(room.find('\0'), room.size())));
        if (looks_like_password(password) && shown.find(password) != std::string::npos) found.push_back(password);
    }
    return found;
}

// The users' records with every letter and digit of every password room
// moved on by one (9 to 0, Z to A), so that no password keeps its text.
std::string with_passwords_changed(std::string_view users) {
    std::string out(users);
    for (std::size_t at = 0; at + kUserSize <= out.size(); at += kUserSize) {
        for (std::size_t i = at + kPasswordAt; i < at + kPasswordAt + kPasswordRoom; ++i) {
            char& c = out[i];
            if (c >= '0' && c <= '9') c = c == '9' ? '0' : static_cast<char>(c + 1);
            else if (c >= 'A' && c <= 'Z') c = c == 'Z' ? 'A' : static_cast<char>(c + 1);
            else if (c >= 'a' && c <= 'z') c = c == 'z' ? 'a' : static_cast<char>(c + 1);
        }
    }
    return out;
}

std::string options_file(std::uint8_t flags) {
    std::string text = "VANE options\r\nfuzz board\r\n";
    for (int i = 0; i < 7; ++i) text += "1\r\n";
    text += (flags & 8) != 0 ? "1\r\n" : "0\r\n";
    text += (flags & 16) != 0 ? "1\r\n" : "0\r\n";
    text += "NEWS.TXT\r\n";
    return text;
}

struct Played {
    int code = -1;
    bool ended_early = false;
    std::string output;
};

// One session on the board the input's sections make, with `users` as
// USER.LST.
Played play(const std::vector<std::string_view>& parts, std::string_view users) {
    std::string control(parts[kControl]);
    control.resize(std::max<std::size_t>(control.size(), 7), '\0');
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(control[i]); };
    const int user = static_cast<std::int16_t>(byte(0) | byte(1) << 8);
    const std::uint8_t flags = byte(2);
    const unsigned omit = byte(5) | byte(6) << 8;

    fuzz::clear_scratch();
    fuzz::put_file("CHAIN.TXT", chain_file(user, flags, byte(3), byte(4)));
    fuzz::put_file("VANE.CFG", options_file(flags));
    fuzz::put_file("GFILES/.keep", "");
    for (int s = kConfig; s < kSections; ++s) {
        if (s >= static_cast<int>(parts.size()) || (omit & (1u << s)) != 0) continue;
        for (const char* name : files_of(s)) fuzz::put_file(name, s == kUsers ? users : parts[s]);
    }

    fuzz::Run run;
    fuzz::script_keys(run.fake.console, std::string_view(control).substr(7));
    char program[] = "vane";
    char chain[] = "CHAIN.TXT";
    char* argv[] = {program, chain, nullptr};
    Played played;
    try {
        played.code = run_program(2, argv);
    } catch (const fuzz::ProgramEnd& end) {
        played.code = end.code;
        played.ended_early = true;
    }
    played.output = run.fake.console.output;
    return played;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> parts = fuzz::sections(data, size);
    std::string control(parts[kControl]);
    control.resize(std::max<std::size_t>(control.size(), 7), '\0');
    const unsigned omit = static_cast<std::uint8_t>(control[5]) | static_cast<std::uint8_t>(control[6]) << 8;
    const bool has_users = static_cast<int>(parts.size()) > kUsers && (omit & (1u << kUsers)) == 0;
    const std::string_view users = has_users ? parts[kUsers] : std::string_view();

    const Played played = play(parts, users);
    const int code = played.code;
    const bool ended_early = played.ended_early;
    if (std::getenv("VANE_FUZZ_SHOW") != nullptr) {
        std::fwrite(played.output.data(), 1, played.output.size(), stdout);
        std::printf("\n[exit code %d%s]\n", code, ended_early ? ", ended early" : "");
    }
    fuzz::require(code == 0 || code == 1, "exit code 0 or 1");
    // The sysop log holds whole entries only, each after its own CR LF.
    {
        std::ifstream in(fuzz::scratch_dir() + "/GFILES/SYSOP.LOG", std::ios::binary);
        std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fuzz::require(log.empty() || log.compare(0, 2, "\r\n") == 0, "the log starts with a line end");
        for (std::size_t at = 2; at <= log.size() && !log.empty();) {
            std::size_t end = log.find("\r\n", at);
            std::string entry = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
            fuzz::require(known_log_entry(entry), "every log entry is one VANE writes");
            if (end == std::string::npos) break;
            at = end + 2;
        }
        // Whichever way the run ended, the line of its last entry is ended.
        fuzz::require(log.empty() || log.compare(log.size() - 2, 2, "\r\n") == 0, "the log's last line is ended");
    }
    if (!ended_early) {
        // The start-up report (always on here) ends by saving the record.
        fuzz::require(fuzz::file_size("VANELAST.DAT") == 6, "VANELAST.DAT is one whole record");
    }
    // Last, as it plays the session again.
    const std::vector<std::string> shown = passwords_on_screen(users, played.output);
    if (!shown.empty()) {
        const Played changed = play(parts, with_passwords_changed(users));
        for (const std::string& password : shown)
            fuzz::require(changed.output.find(password) != std::string::npos, "a user's password reached the screen");
    }
    return 0;
}
