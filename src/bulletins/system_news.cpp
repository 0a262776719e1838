#include "bulletins/system_news.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bulletins/bulletin_file.h"
#include "door/door_session.h"
#include "door/key_input.h"
#include "door/output.h"
#include "door/text_display.h"
#include "platform/dos_files.h"
#include "platform/platform.h"

namespace vane {

namespace {

// One line of the news file, with room for the spaces that centring puts
// in front of it.
struct NewsLine {
    char text[kTextReadLimit + 1 + 41] = {};
    bool read = false;  // false once the file has ended
};

void next_line(ReadFile& f, NewsLine& line) { line.read = f.read_line(line.text, kTextReadLimit); }

bool starts_section(const NewsLine& line) { return line.read && line.text[0] == '~'; }

// Reads on to the next section's date line or the end of the file.
void skip_section(ReadFile& f, NewsLine& line) {
    do next_line(f, line);
    while (line.read && !starts_section(line));
}

void report_file_time_error() {
    std::string text = std::string("Unable to get file time: ") + std::strerror(errno) + "\n";
    platform.console->write_local(text.data(), text.size());
}

}  // namespace

bool news_section_dates(const char* news_file, std::vector<std::string>& dates) {
    dates.clear();
    if (news_file == nullptr || news_file[0] == '\0') return false;
    ReadFile f(news_file);
    if (!f.is_open()) return false;
    NewsLine line;
    next_line(f, line);
    while (line.read) {
        if (starts_section(line)) {
            std::string date(line.text + 1);
            while (!date.empty() && (date.back() == '\n' || date.back() == '\r')) date.pop_back();
            dates.push_back(date);
        }
        next_line(f, line);
    }
    return true;
}

void show_system_news(std::uint16_t show_all, const char* news_file) {
    bool shown = false;
    int abort = 0;
    if (news_file == nullptr || news_file[0] == '\0') return;
    ReadFile f(news_file);
    if (!f.is_open()) return;
    door_println("%s%s System News", ColorCode(79).text, door_session.bbs_name);
    std::uint16_t dos_date = 0;
    std::uint16_t dos_time = 0;
    if (!f.modification_time(&dos_date, &dos_time)) {
        report_file_time_error();
        return;
    }
    auto file_time = static_cast<std::uint32_t>(dos_time_to_calendar(dos_date, dos_time));
    BulletinCaller caller = current_bulletin_caller();
    bool file_changed = caller.last_visit < file_time;
    new_line();
    NewsLine line;
    next_line(f, line);
    while (line.read && !door_session.session_ended && abort == 0 && (file_changed || show_all == 1)) {
        if (!starts_section(line)) {
            skip_section(f, line);
            continue;
        }
        const char* date = line.text + 1;
        int order = compare_dates(date, caller.last_on_date);
        bool show = order == 1 || (file_changed && order == 0) || show_all == 1;
        if (!show) {
            skip_section(f, line);
            continue;
        }
        set_color(4);
        // The date line itself comes first, without its '~'.
        std::memmove(line.text, line.text + 1, std::strlen(line.text));
        do {
            shown = true;
            if (line.text[0] == '\x02') center_text(line.text);
            print_text_line(line.text, abort);
            next_line(f, line);
        } while (line.read && !starts_section(line) && abort == 0);
        // Q ends the news; C goes on, and what is left of a section
        // stopped by an abort key is passed over as a section's head is.
        new_line();
        continue_or_quit(abort);
    }
    if (!shown) {
        door_println("%sNo new system news since your last visit.", ColorCode(13).text);
        new_line();
    }
}

}  // namespace vane
