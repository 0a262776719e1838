#include "session/program.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bbsdata/bbs_files.h"
#include "bbsdata/user_record.h"
#include "bulletins/startup_report.h"
#include "door/door_session.h"
#include "door/format_text.h"
#include "door/output.h"
#include "door/sysop_log.h"
#include "door/text.h"
#include "door/time_limit.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "session/main_menu.h"
#include "session/options.h"
#include "session/welcome.h"
#include "session/wiring_check.h"

namespace vane {

char program_title[41] = {};

namespace {
constexpr const char* kVersion = "v3.00";
}

void show_banner(const char* title) {
    char line[128];
    copy_text(line, title, 80);
    center_text(line);
    door_println("%s%s", ColorCode(15).text, line);
}

void returning_line() {
    sysop_log("");
    new_line();
    door_println("%sReturning to %s%s%s...%s", ColorCode(10).text, ColorCode(15).text, door_session.bbs_name,
                 ColorCode(10).text, ColorCode(7).text);
}

namespace {

// The value of `vane OPTION VALUE CHAIN`, else null.
const char* option_value(int argc, char** argv, const char* option) {
    return argc == 4 && std::strcmp(argv[1], option) == 0 ? argv[2] : nullptr;
}

// What --help adds to the usage line.
std::string help_text(const char* name) {
    std::string n(name);
    return "       " + n +
           " --check [path to BBS drop file]\n"
           "       " +
           n +
           " --help | --version\n"
           "\n"
           "The board runs VANE as a chain, with the path of its chain file; VANE then\n"
           "serves the caller on line through standard input and output, or through\n"
           "the host's socket with --socket or --handle.\n"
           "\n"
           "--check  the sysop's wiring check: run in the directory the board starts\n"
           "         VANE in, it reads every file VANE would read with that chain file,\n"
           "         writes nothing and serves no caller, and reports each file, the\n"
           "         menu items a caller would be offered, and warnings. Exit code 0\n"
           "         when VANE can run, 1 when it cannot, with the reason last.\n";
}

}  // namespace

const char* socket_target(int argc, char** argv) { return option_value(argc, argv, kSocketOption); }

const char* handle_number(int argc, char** argv) { return option_value(argc, argv, kHandleOption); }

int answer_arguments(int argc, char** argv) {
    if (socket_target(argc, argv) != nullptr || handle_number(argc, argv) != nullptr) return -1;
    // No host names its chain file "--help", "--version", "--socket" or
    // "--handle", so they are taken as the sysop asking: the first two are
    // answered with exit code 0, the others, alone, are a wrong use.
    bool asks_help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
    bool bare_socket =
        argc == 2 && (std::strcmp(argv[1], kSocketOption) == 0 || std::strcmp(argv[1], kHandleOption) == 0);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        char version[32];
        int n = format_text(version, sizeof version, "VANE %s\n", kVersion);
        platform.console->write_caller(version, static_cast<std::size_t>(n));
        platform.console->flush();
        return 0;
    }
    // The sysop's wiring check takes the chain file after it.
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return check_wiring(argv[2]);
    if (argc != 2 || asks_help || bare_socket) {
        const char* name = argc > 0 ? argv[0] : "vane";
        char usage[1200];
        int n = format_text(usage, sizeof usage,
                            "Usage: %s [path to BBS drop file]\n"
                            "       %s --socket [port or socket path] [path to BBS drop file]\n"
                            "       %s --handle [socket handle] [path to BBS drop file]\n",
                            name, name, name);
        if (n > static_cast<int>(sizeof usage) - 1) n = sizeof usage - 1;
        std::string text(usage, static_cast<std::size_t>(n));
        if (asks_help) text += help_text(name);
        platform.console->write_caller(text.data(), text.size());
        platform.console->flush();
        return asks_help ? 0 : 1;
    }
    return -1;
}

int run_program(int argc, char** argv) {
    int answered = answer_arguments(argc, argv);
    if (answered >= 0) return answered;
    // The caller's line has been connected by now; the session sees the
    // chain file as its one argument.
    char* session_args[3] = {argv[0], argv[argc - 1], nullptr};
    if (start_session(2, session_args) != 0) return 1;
    // The early ends (a missing host file, a memory shortage) write no
    // closing entry; the log's last line is ended all the same.
    set_exit_step(end_sysop_log_line);
    program_title[0] = '\0';
    (void)format_text(program_title, sizeof program_title, "VANE %s", kVersion);
    clear_screen();
    check_time_limit();
    char banner[41];
    (void)format_text(banner, sizeof banner, "Weathervane %s", kVersion);
    show_banner(banner);
    // STAGES: options, host files, caller record, greeting, start-up report,
    // information screens.
    read_options(kOptionsFile);
    leave_out_repeated_colours(program_options.leave_out_repeated_colours);
    // A step that hands back an ending ends the program here, the one place
    // it is ended early.
    if (Ending e = load_bbs_files()) end_program(e.code);
    if (Ending e = read_caller_record()) end_program(e.code);
    greet_caller();
    if (program_options.bulletins_enabled != 0) startup_report(program_options.news_file);
    if (Ending e = information_screens()) end_program(e.code);
    returning_line();
    platform.console->finish();
    return 0;
}

void reset_program_title() { std::memset(program_title, 0, sizeof program_title); }

}  // namespace vane
