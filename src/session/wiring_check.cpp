/*
 * Goes through the files a run depends on, mostly with the program's own loaders, and builds a
 * report that is written to the console in one piece at the end. Each check adds its section to a
 * shared Report and leaves what it loaded in the program's globals, where later checks find it:
 * the session from the chain file, the switches and news path from the options, the network
 * version from the status file. The order of the checks therefore matters. Files a run cannot do
 * without are entered as fatal, and those entries alone decide the exit code.
 */
#include "session/wiring_check.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/bbs_files.h"
#include "bbsdata/network_lists.h"
#include "bbsdata/networks.h"
#include "bbsdata/user_record.h"
#include "bulletins/bulletin_file.h"
#include "bulletins/last_visit.h"
#include "bulletins/news_dates.h"
#include "bulletins/system_news.h"
#include "door/chain_file.h"
#include "door/door_session.h"
#include "door/formatting.h"
#include "door/host_lines.h"
#include "door/time_limit.h"
#include "platform/dos_files.h"
#include "platform/platform.h"
#include "session/main_menu.h"
#include "session/options.h"
#include "session/welcome.h"
#include "stats/past_30_days.h"

namespace vane {

namespace {

// The chain file's lines a run reads at least, and the age after which a
// chain file is surely not the one the host wrote for this run.
constexpr std::size_t kRequiredChainLines = 21;
constexpr std::int64_t kStaleChainSeconds = 86400;

// A report line is cut at 1,023 characters; none comes near.
[[gnu::format(printf, 1, 0)]] std::string vformat(const char* f, va_list ap) {
    char buf[1024];
    // vsnprintf ends the text inside the buffer even when it has to cut it, so only a negative
    // result, a formatting error, needs a case of its own.
    int n = std::vsnprintf(buf, sizeof buf, f, ap);
    return n < 0 ? std::string() : std::string(buf);
}

// The report, collected and written at the end. Colours only for a
// terminal: a report sent to a file or a pipe is plain text.
class Report {
public:
    explicit Report(bool colour) : colour_(colour) {}

    // The attribute counts the hidden this pointer as argument 1, so the format is number 2 and
    // its values begin at 3.
    [[gnu::format(printf, 2, 3)]] void line(const char* format, ...) {
        va_list ap;
        va_start(ap, format);
        text_ += vformat(format, ap);
        va_end(ap);
        text_ += '\n';
    }
    // "NAME: path", the name in bold.
    void file(const char* name, const std::string& path) {
        text_ += '\n' + paint("\x1b[1m", name) + ": " + path + '\n';
    }
    // The verdict on a file: found (green) or not (red, or yellow when the
    // run goes on without it), then what VANE makes of it.
    void found(bool ok, const std::string& detail, bool fatal = false) {
        // The fatal flag picks the colour and nothing more. What makes the whole check fail is a
        // separate call of fatal(), which the callers make beside this one.
        std::string word = ok ? paint("\x1b[32m", "found") : paint(fatal ? "\x1b[31m" : "\x1b[33m", "not found");
        text_ += "  " + word + (detail.empty() ? "" : ", " + detail) + '\n';
    }
    void heading(const char* text) { text_ += '\n' + paint("\x1b[1m", text) + '\n'; }
    void warn(const std::string& text) { warnings_.push_back(text); }
    // A reason VANE cannot run; the first one a run would meet is the one
    // the last line gives.
    void fatal(const std::string& text) { fatal_.push_back(text); }

    // Call it once, after the last check: it adds the closing sections to text_ itself, so a
    // second call would write the report again with those sections doubled. fatal_ keeps the order
    // of the calls, which is why front() names the failure a run would meet first.
    int finish() {
        heading("Warnings:");
        if (warnings_.empty()) text_ += "  none\n";
        for (const std::string& w : warnings_) text_ += "  " + paint("\x1b[33m", "- " + w) + '\n';
        for (const std::string& f : fatal_) text_ += "  " + paint("\x1b[31m", "- " + f) + '\n';
        text_ += '\n';
        if (fatal_.empty())
            text_ += paint("\x1b[1;32m", "VANE can run with this chain file.") + '\n';
        else
            text_ += paint("\x1b[1;31m", "VANE cannot run: " + fatal_.front()) + '\n';
        platform.console->write_caller(text_.data(), text_.size());
        platform.console->flush();
        return fatal_.empty() ? 0 : 1;
    }

private:
    // The closing sequence ends the colour with the painted text, so the rest of the line prints
    // normally. Without colour the text comes back as it is.
    std::string paint(const char* sequence, const std::string& text) const {
        return colour_ ? std::string(sequence) + text + "\x1b[0m" : text;
    }

    bool colour_;
    std::string text_;
    std::vector<std::string> warnings_;
    std::vector<std::string> fatal_;
};

[[gnu::format(printf, 1, 2)]] std::string format(const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    std::string text = vformat(f, ap);
    va_end(ap);
    return text;
}

const char* on_off(std::uint8_t value) { return value != 0 ? "on" : "off"; }
const char* yes_no(long value) { return value != 0 ? "yes" : "no"; }

// "mm/dd/yy hh:mm" of a calendar time, in local time.
std::string date_time_text(std::int64_t t) {
    LocalTime lt = platform.clock->local(t);
    return format("%02d/%02d/%02d %02d:%02d", lt.month, lt.day, lt.year % 100, lt.hour, lt.minute);
}

// "hh:mm:ss" of seconds after midnight.
std::string time_of_day_text(long seconds) {
    long s = seconds % 86400;
    // In C++ the remainder takes the sign of the left operand, so a negative time has to be lifted
    // into the day: -3600 stays -3600 after the division and becomes 82800, shown as 23:00:00.
    // 90000 becomes 3600, shown as 01:00:00.
    if (s < 0) s += 86400;
    return format("%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
}

// A time of day of the host's files, minutes after midnight, as the
// screens show it.
std::string clock(std::uint16_t minutes) {
    // Spaces at both ends are stripped so that the time can stand inside a sentence. The loops
    // test for an empty string first, because front() and back() are undefined on one.
    char buf[12];
    std::string text = clock_text(buf, minutes, true);
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A period of the host's files; an end of 0 means none.
std::string period(std::uint16_t start, std::uint16_t end) {
    // The start is not looked at when the end is 0; a start of 0 with another end is a period from
    // midnight.
    return end == 0 ? "none" : clock(start) + " to " + clock(end);
}

// The path as resolved, from the root for a relative one.
std::string where(const std::string& name) {
    std::string path = dos_resolve(name.c_str());
    // A leading slash or backslash, or a colon in second place as in C:\BBS, marks a full path.
    // Anything else gets the current directory in front, so VANE.CFG resolved in /bbs reads
    // /bbs/VANE.CFG. An empty path stays empty, where joining it would name the directory.
    bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
    return path.empty() || absolute ? path : current_directory() + "/" + path;
}

// The item's line without its colours: "[B]ulletin Maintenance".
std::string item_label(const MenuItem& item) {
    std::string label;
    for (const char* p = item.line_format; *p != '\0'; ++p) {
        // Looking one character ahead stays inside the string, as the terminator follows the last
        // one. The extra step lands on the s and the loop's own step passes it, so "%s[%sB%s]"
        // comes out as "[B]".
        if (p[0] == '%' && p[1] == 's') {
            ++p;
            continue;
        }
        label += *p;
    }
    return label;
}

// --- the files, in the order a run reads them ------------------------------

bool check_chain_file(Report& r, const char* chain_path) {
    r.file("Chain file", where(chain_path));
    std::vector<std::string> lines;
    if (!read_host_lines(chain_path, kRequiredChainLines, lines) || read_chain_file(chain_path) != 0) {
        r.found(false, "VANE says \"Cant't open\" and ends with exit code 1", true);
        r.fatal(format("the chain file %s cannot be opened", chain_path));
        return false;
    }
    r.found(true, format("%lu lines read", static_cast<unsigned long>(lines.size())));
    if (lines.size() < kRequiredChainLines)
        r.warn(format("the chain file has only %lu lines; the host writes at least %lu, and a missing line reads "
                      "as empty or 0",
                      static_cast<unsigned long>(lines.size()), static_cast<unsigned long>(kRequiredChainLines)));
    const DoorSession& s = door_session;
    r.line("  line  1  user number           %d", s.user_number);
    r.line("  line  2  handle                %s", s.handle);
    r.line("  line  9  screen width          %d", s.screen_width);
    r.line("  line 10  screen lines          %d", s.screen_lines);
    r.line("  line 12  sysop                 %s (%d)", yes_no(s.is_sysop), s.is_sysop);
    r.line("  line 14  ANSI                  %s (%d)", yes_no(s.ansi), s.ansi);
    r.line("  line 15  remote                %s (%d)",
           s.remote != 0 ? "a caller from outside" : "the local console", s.remote);
    r.line("  line 16  seconds left          %.2f", s.seconds_left);
    r.line("  line 17  text-files directory  %s", s.gfiles_directory);
    r.line("  line 18  data directory        %s", s.data_directory);
    r.line("  line 19  sysop log             %s", host_line(lines, 19));
    r.line("  line 21  serial port           %d", s.com_port);
    r.line("  line 22  board name            %s", s.bbs_name);
    r.line("  line 23  sysop name            %s", s.sysop_name);
    r.line("  line 24  logon time            %ld (%s)", static_cast<long>(s.logon_time),
           time_of_day_text(s.logon_time).c_str());
    r.line("  line 25  seconds on already    %ld", static_cast<long>(s.time_on));
    r.line("  line 30  line format           %s", s.line_format);
    r.line("  line 31  serial speed          %u", static_cast<unsigned>(s.com_speed));

    ReadFile f(chain_path);
    std::uint16_t dos_date = 0;
    std::uint16_t dos_time = 0;
    if (f.is_open() && f.modification_time(&dos_date, &dos_time)) {
        // The file's DOS date and time are turned into calendar seconds so that they can be
        // subtracted from the clock. An age of exactly 86400 seconds passes; 90000 brings the
        // warning. When no time can be read, the test is left out.
        std::int64_t written = dos_time_to_calendar(dos_date, dos_time);
        if (platform.clock->now() - written > kStaleChainSeconds)
            r.warn(format("the chain file was written on %s, more than a day ago: the host writes it afresh for "
                          "every run of a chain, so this may not be the file it passes",
                          date_time_text(written).c_str()));
    }
    LocalTime now = local_now();
    long seconds_now = now.hour * 3600L + now.minute * 60L + now.second;
    // A minute's grace lets small differences between clocks pass. A logon at 23:50:00 is 85800
    // seconds; checked at 00:10:00, which is 600, it is beyond 660 and is reported. A logon 30
    // seconds ahead is not.
    if (s.logon_time > seconds_now + 60)
        r.warn(format("the logon time on line 24 (%s) is later than the time now (%s): VANE takes it for a logon "
                      "before midnight",
                      time_of_day_text(s.logon_time).c_str(), time_of_day_text(seconds_now).c_str()));
    // A negative result means the time is used up; exactly 0 is still printed as a time. It is
    // asked for after the session has been loaded from the chain file.
    double left = time_left();
    r.line("  time left now                 %s", left < 0 ? "none" : time_text(left).text);
    if (left < 0)
        r.warn("the caller's time is used up: VANE would show \"Time Expired.\" and end the session at once");
    return true;
}

void check_options(Report& r) {
    r.file("VANE.CFG", where(kOptionsFile));
    // A failed read leaves program_options untouched, so the message that every switch is off
    // rests on their start values, all zero, still being in place when the check begins.
    if (read_options(kOptionsFile) != 0) {
        r.found(false, "every switch is off: no greeting line, no start-up report, and the menu offers only Q");
        r.warn("VANE.CFG was not found in the current directory: every switch is off");
        return;
    }
    r.found(true, "");
    const ProgramOptions& o = program_options;
    r.line("  line  3  greeting line         %s", on_off(o.greeting_text));
    r.line("  line  4  bulletins and news    %s", on_off(o.bulletins_enabled));
    r.line("  line  5  S, today              %s", on_off(o.menu_today));
    r.line("  line  6  P, past 30 days       %s", on_off(o.menu_past30));
    r.line("  line  7  T, top ten users      %s", on_off(o.menu_top_ten));
    r.line("  line  8  N, networks           %s", on_off(o.menu_network));
    r.line("  line  9  Y, your statistics    %s", on_off(o.menu_yours));
    r.line("  line 10  user 1 ranked         %s", on_off(o.include_user_one));
    r.line("  line 11  level 255 ranked      %s", on_off(o.include_sl255));
    r.line("  line 12  news file             %s", o.news_file[0] != '\0' ? o.news_file : "(none)");
}

void check_greeting_file(Report& r) {
    r.file("VANEGRT.TXT", where(kGreetingFile));
    GreetingFileCounts counts;
    if (!greeting_file_counts(kGreetingFile, counts)) {
        r.found(false, "the built-in line takes the place of a greeting line");
        return;
    }
    if (!counts.has_count_line) {
        r.found(true, "empty: the built-in line takes the place of a greeting line");
        return;
    }
    r.found(true, format("count line %ld, %ld greeting lines after it%s", static_cast<long>(counts.count),
                         static_cast<long>(counts.lines),
                         program_options.greeting_text != 0 ? "" : " (not shown: line 3 of VANE.CFG is off)"));
    if (counts.count > counts.lines)
        r.warn(
            format("VANEGRT.TXT counts %ld greeting lines but holds %ld: a draw beyond them shows the last line",
                   static_cast<long>(counts.count), static_cast<long>(counts.lines)));
}

bool check_config(Report& r) {
    r.file("CONFIG.DAT", where(kConfigFile));
    long size = file_size(kConfigFile);
    if (!read_config_file()) {
        r.found(false, "VANE says \"CONFIG.DAT not found!  Program Aborted!\"", true);
        r.fatal("CONFIG.DAT is not in the current directory (the host writes it when its set-up program is "
                "quit; run VANE in the board's directory)");
        return false;
    }
    r.found(true, format("%ld bytes", size));
    const BbsConfig& c = bbs_config;
    r.line("  data directory        %s", c.data_dir().text);
    r.line("  system name           %s", c.system_name().text);
    r.line("  sysop name            %s", c.config_sysop_name().text);
    r.line("  WWIVnet node          %u", static_cast<unsigned>(c.wwivnet_node()));
    r.line("  user slots            %u", static_cast<unsigned>(c.max_users()));
    r.line("  chat hours            %s", period(c.chat_start(), c.chat_end()).c_str());
    // As with the end of a period, 0 stands for no event and is not shown as midnight.
    r.line("  event time            %s", c.event_time() == 0 ? "none" : clock(c.event_time()).c_str());
    r.line("  network-only period   %s", period(c.net_only_start(), c.net_only_end()).c_str());
    r.line("  registration number   %lu", static_cast<unsigned long>(c.registration_number()));
    return true;
}

bool check_status(Report& r) {
    // The path depends on the data directory named in the chain file, so this check must come
    // after a chain file that was read.
    std::string path = status_file_path();
    r.file("STATUS.DAT", where(path));
    long size = file_size(path.c_str());
    if (!read_status_file()) {
        r.found(false, "VANE says \"" + path + " not found!  Program Aborted!\"", true);
        r.fatal(format("STATUS.DAT is not in the data directory of the chain file (line 18, %s)",
                       door_session.data_directory));
        return false;
    }
    r.found(true, format("%ld bytes", size));
    const BbsStatus& st = bbs_status;
    r.line("  today's date          %s", st.status_date().text);
    r.line("  last date active      %s", st.last_active_date().text);
    r.line("  gfiles updated        %s", st.gfiles_date().text);
    r.line("  users                 %u", static_cast<unsigned>(st.total_users()));
    r.line("  calls today           %u", static_cast<unsigned>(st.calls_today()));
    r.line("  calls to date         %lu", static_cast<unsigned long>(st.calls_to_date()));
    // The version is kept as a whole number of hundredths: 430 prints as 4.30.
    r.line("  host version          %.2f", st.host_version() / 100.0);
    r.line("  network version       %u", static_cast<unsigned>(st.net_version()));
    return true;
}

// NETWORKS.DAT and each network's CALLOUT.NET, CONTACT.NET and DEAD.NET,
// through the loaders of the network screen.
void check_networks(Report& r) {
    std::string path = networks_file_path();
    r.file("NETWORKS.DAT", where(path));
    read_network_file();
    if (bbs_status.net_version() == 0) {
        r.line("  not read: STATUS.DAT's network version is 0, so the board runs no networks");
        return;
    }
    // The file counts as a list from one whole entry up. The cast keeps the comparison signed: the
    // size of a missing file is negative and has to come out smaller than an entry.
    bool listed = file_size(path.c_str()) >= static_cast<long>(NetworkEntry::kSize);
    if (listed)
        r.found(true, format("%d networks", network_list.count));
    else
        r.found(false, "one network, WWIVnet, in CONFIG.DAT's data directory with CONFIG.DAT's node");
    for (std::int16_t i = 0; i < network_list.count; ++i) {
        // count_callout_entries and load_contact_list take no network as an argument; they work on
        // the selected one. Selecting must therefore come before them, or the figures printed
        // would belong to another network.
        select_network(i);
        NetworkEntry& net = network_list.entries[static_cast<std::size_t>(i)];
        r.line("  %-16s node %-5u directory %s", net.network_name, static_cast<unsigned>(net.network_node),
               net.network_dir);
        if (net.network_node == 0) {
            r.line("    takes no part (node 0): not shown");
            continue;
        }
        std::string callout = dos_join(net.network_dir, "CALLOUT.NET");
        long callout_size = file_size(callout.c_str());
        // The negative size has to be dealt with first. The next test works in unsigned numbers,
        // where -1 + 512 wraps round to 511 and would let a missing file through to the counting.
        if (callout_size < 0) {
            r.line("    CALLOUT.NET  %s  not found: no nodes listed", where(callout).c_str());
        } else if (static_cast<unsigned long>(callout_size) + 512 > 0x7FFFFFFFul) {
            // Sizes above 2,147,483,135 bytes come here, that being 0x7FFFFFFF less 512. The sum
            // is made in unsigned arithmetic, so it cannot overflow where long has 32 bits.
            r.line("    CALLOUT.NET  %s  %ld bytes", where(callout).c_str(), callout_size);
            r.warn(format("%s is too large to be read: the network screen would end VANE with \"Not enough "
                          "memory\"",
                          callout.c_str()));
        } else if (long entries = count_callout_entries(); entries < 0) {
            // The variable declared in the condition is in scope for the last branch too, which
            // prints it; there it is 0 or more.
            r.warn(format("%s does not fit in memory: the network screen would end VANE", callout.c_str()));
        } else {
            r.line("    CALLOUT.NET  %s  found, %ld nodes", where(callout).c_str(), entries);
        }
        std::string contact = dos_join(net.network_dir, "CONTACT.NET");
        if (file_size(contact.c_str()) < 0) {
            r.line("    CONTACT.NET  %s  not found", where(contact).c_str());
        } else {
            // Counted as the network screen reads them: kept, or read again
            // from the file when there are too many to keep.
            unsigned long contacts = 0;
            // Both calls give a true value on failure. If the loading fails, the counting is not
            // tried; contacts is printed only after both went well, so a count broken off halfway
            // is not reported.
            if (load_contact_list() || for_each_contact(net, [&](const ContactRecord&) { ++contacts; }))
                r.warn(format("%s does not fit in memory: the network screen would end VANE", contact.c_str()));
            else
                r.line("    CONTACT.NET  %s  found, %lu nodes", where(contact).c_str(), contacts);
        }
        std::string dead = dos_join(net.network_dir, "DEAD.NET");
        long dead_size = file_size(dead.c_str());
        if (dead_size < 0)
            r.line("    DEAD.NET     %s  not found", where(dead).c_str());
        else
            r.line("    DEAD.NET     %s  found, %ld bytes", where(dead).c_str(), dead_size);
    }
    // The loop leaves the last network selected; this puts the first one back for whatever runs
    // next.
    select_network(0);
}

bool check_user_list(Report& r) {
    std::string path = user_list_path();
    r.file("USER.LST", where(path));
    long size = file_size(path.c_str());
    // Besides testing for the file, this loads the caller's own record into user_record, which the
    // lines on the caller below and check_last_visit use.
    if (!load_caller_record()) {
        r.found(false, "VANE says \"" + path + " not found.\"", true);
        r.fatal(format("USER.LST is not in the data directory of the chain file (line 18, %s)",
                       door_session.data_directory));
        return false;
    }
    // The division drops an incomplete record at the end. The result includes record 0, so a list
    // of 101 records has room for users 1 to 100, and with 3 deleted the report reads 101 records,
    // 97 users, 3 deleted.
    long records = size / static_cast<long>(UserRecord::kSize);
    long active = 0;
    long deleted = 0;
    {
        ReadFile f(path.c_str());
        // One record is held at a time, so the memory used does not grow with the length of the
        // list.
        UserRecord record;
        // Record 0 holds no user.
        for (long n = 0; f.read_records(record.bytes, UserRecord::kSize, 1) == 1; ++n) {
            if (n == 0) continue;
            if (record.inactive_flags() & 1)
                ++deleted;
            else
                ++active;
        }
    }
    r.found(true, format("%ld records: %ld users, %ld deleted (STATUS.DAT counts %u)", records, active, deleted,
                         static_cast<unsigned>(bbs_status.total_users())));
    if (active != bbs_status.total_users())
        r.warn(format("STATUS.DAT counts %u users, USER.LST holds %ld: the top-ten tables look at the first %u",
                      static_cast<unsigned>(bbs_status.total_users()), active,
                      static_cast<unsigned>(bbs_status.total_users())));
    auto number = static_cast<std::uint16_t>(door_session.user_number);
    // Record 0 holds no user and the highest number is records - 1, so both ends are refused: with
    // 101 records, 100 is accepted and 101 is not. In the refused case the fields of user_record
    // are not reported.
    if (number == 0 || number >= records) {
        r.line("  the caller, user %u: no such record", static_cast<unsigned>(number));
        r.warn(format("the chain file's caller, user %u, has no record in USER.LST: the caller's own figures read "
                      "as zeros",
                      static_cast<unsigned>(number)));
    } else {
        r.line("  the caller, user %u: %s, security level %u, last on %s", static_cast<unsigned>(number),
               user_record.handle().text, static_cast<unsigned>(user_record.security_level()),
               user_record.last_on_date().text);
        if (user_record.inactive_flags() & 1)
            r.warn(
                format("the chain file's caller, user %u, is deleted in USER.LST", static_cast<unsigned>(number)));
    }
    return true;
}

void check_daily_log(Report& r) {
    std::string path = daily_log_path();
    r.file("ZLOG.DAT", where(path));
    DailyLogSummary days;
    // A missing log is reported but brings neither a warning nor a fatal entry, as a run can do
    // without it.
    if (!summarize_daily_log(days)) {
        r.found(false, "P says so and returns to the menu (the host writes it at the end of its first day)");
        return;
    }
    r.found(true, format("%ld days, %ld of them shown (P lists the first %d)", days.records, days.shown,
                         kPastDaysShown));
}

void check_news(Report& r) {
    // The path is the one check_options loaded, so that check has to come first. An empty path
    // ends this one without a warning, as naming no news file is a valid choice.
    const char* news = program_options.news_file;
    if (news[0] == '\0') {
        r.file("News file", "(none named on line 12 of VANE.CFG)");
        return;
    }
    r.file("News file", where(news));
    std::vector<std::string> dates;
    if (!news_section_dates(news, dates)) {
        r.found(false, "no news is shown");
        r.warn(format("the news file %s named on line 12 of VANE.CFG was not found", news));
        return;
    }
    std::string list;
    for (const std::string& d : dates) list += (list.empty() ? "" : ", ") + d;
    r.found(true, format("%lu sections%s%s", static_cast<unsigned long>(dates.size()), dates.empty() ? "" : ": ",
                         list.c_str()));
    // This is a different case from a missing file: the file was opened, but no section was found
    // in it.
    if (dates.empty())
        r.warn(format("the news file %s has no section line (a line beginning with ~ and a date, ~mm/dd/yy): no "
                      "news is ever shown",
                      news));
}

void check_bulletins(Report& r) {
    r.file("VANEBULL.DAT", where(kBulletinFile));
    if (!read_bulletin_file()) {
        r.found(false, program_options.bulletins_enabled != 0
                           ? "VANE creates it with 40 empty slots at the first start-up report"
                           : "not used: bulletins and news are off (line 4 of VANE.CFG)");
        return;
    }
    // The table is counted once for the summary line and gone through again for the details,
    // because the summary has to be written first.
    int used = 0;
    for (const BulletinEntry& e : bulletin_table) used += bulletin_used(e) ? 1 : 0;
    r.found(true, format("%d of %d slots in use", used, kBulletinSlots));
    // Empty slots are skipped but keep their numbers, and the table starts at 0 while the report
    // starts at 1: the entry at index 2 is shown as slot 3 even when slots 1 and 2 are empty.
    for (int s = 0; s < kBulletinSlots; ++s) {
        const BulletinEntry& e = bulletin_table[s];
        if (!bulletin_used(e)) continue;
        std::string text = where(e.path);
        bool exists = file_size(e.path) >= 0;
        r.line("  slot %2d  %-30.30s levels %u-%u%s", s + 1, e.title, static_cast<unsigned>(e.min_sl),
               static_cast<unsigned>(e.max_sl), e.required != 0 ? ", required" : "");
        r.line("           %s  %s", text.c_str(), exists ? "found" : "not found");
        if (!exists)
            r.warn(format("the text of bulletin %d (%s), %s, is missing: a caller who opens it sees nothing",
                          s + 1, e.title, e.path));
    }
}

void check_last_visit(Report& r) {
    r.file("VANELAST.DAT", where(kLastVisitFile));
    // The file is read into a local record. Found or not, that record is then made the global one
    // and settled for this caller, so the step does not depend on the file being there.
    LastVisitRecord record;
    if (!read_last_visit_file(record)) {
        r.found(false, program_options.bulletins_enabled != 0 ? "VANE creates it at the first start-up report"
                                                              : "not used: bulletins and news are off");
    } else {
        r.found(true,
                format("the last caller through the start-up report was user %u, at %s",
                       static_cast<unsigned>(record.last_caller), date_time_text(record.last_visit).c_str()));
    }
    // What counts as new for this caller, as the start-up report works it out.
    last_visit_record = record;
    // The caller's number comes from the chain file and the last time on from USER.LST, so this
    // has to follow both of those checks.
    settle_last_visit(static_cast<std::uint16_t>(door_session.user_number), user_record.last_on_time());
}

void check_sysop_log(Report& r) {
    r.file("Sysop log", where(door_session.sysop_log_path));
    if (door_session.is_sysop != 0 && door_session.remote == 0) {
        r.line("  not written: the sysop is at the local console");
        return;
    }
    // Existence and writability are asked separately because they combine into four different
    // texts. A log that does not exist yet but can be created is shown as not found, without a
    // warning.
    bool exists = file_size(door_session.sysop_log_path) >= 0;
    bool writable = file_is_appendable(door_session.sysop_log_path);
    r.found(exists, exists ? (writable ? "VANE appends to it" : "but it cannot be written")
                           : (writable ? "VANE creates it" : "and it cannot be created"));
    if (!writable)
        r.warn(format("the sysop log %s cannot be written (check line 17 and 19 of the chain file and the "
                      "directory's permissions): its entries are lost",
                      door_session.sysop_log_path));
}

void check_menu(Report& r) {
    r.heading("Menu items a caller would be offered:");
    for (std::size_t i = 0; i < menu_item_count; ++i) {
        const MenuItem& item = menu_items[i];
        std::string label = item_label(item);
        // The item's own test decides, so the report follows the same condition that the menu
        // table carries. It looks at what the earlier checks loaded, which is why this check comes
        // last.
        if (item.offered()) {
            r.line("  %-28s offered", label.c_str());
        } else {
            // A reason may be empty; the colon is then left out with it.
            std::string why = why_not_offered(item.key);
            r.line("  %-28s not offered%s%s", label.c_str(), why.empty() ? "" : ": ", why.c_str());
        }
    }
    // Quit is written by hand because it is offered under no condition, while the loop asks one of
    // each item in the table.
    r.line("  %-28s always offered", "[Q]uit");
}

}  // namespace

int check_wiring(const char* chain_path) {
    Report r(platform.console->output_is_terminal());
    r.line("VANE wiring check of the chain file %s, in %s", chain_path, current_directory().c_str());
    // A failed chain file does not stop the check: the options, the greeting and CONFIG.DAT are
    // found without it, so one pass can report several problems. As the chain file is checked
    // first, its failure is also the one named on the last line.
    bool chain = check_chain_file(r, chain_path);
    check_options(r);
    check_greeting_file(r);
    bool config = check_config(r);
    if (chain) {
        bool status = check_status(r);
        // The status file supplies the network version, and CONFIG.DAT the directory and node used
        // when no network list is found, so both must have been read.
        if (config && status) check_networks(r);
        bool users = check_user_list(r);
        check_daily_log(r);
        check_news(r);
        check_bulletins(r);
        check_last_visit(r);
        check_sysop_log(r);
        // The menu is left out unless the three files were read; without their data the list of
        // offered items would mislead.
        if (config && status && users) check_menu(r);
    } else {
        // Neither of these paths comes from the chain file, so both checks still tell something
        // when it could not be read.
        check_news(r);
        check_bulletins(r);
    }
    return r.finish();
}

}  // namespace vane
