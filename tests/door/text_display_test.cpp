#include "door/text_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/door_state.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

const std::string kA7 = "\x1b[0;37;40m";  // colour slot 0
const std::string kA14 = "\x1b[0;1;36;40m";  // colour slot 1

// A console on which keys arrive once a given amount of output has been
// written, so a key can come in the middle of a row.
class KeysAfterOutput : public test::FakeConsole {
public:
    using test::FakeConsole::FakeConsole;
    void write_caller(const char* bytes, std::size_t n) override {
        test::FakeConsole::write_caller(bytes, n);
        if (!armed_ || output.size() < trigger_) return;
        armed_ = false;
        if (drop_)
            lost = true;
        else
            type(keys_);
    }
    void keys_after(std::size_t bytes, const std::string& keys) {
        trigger_ = bytes;
        keys_ = keys;
        armed_ = true;
    }
    void hang_up_after(std::size_t bytes) {
        trigger_ = bytes;
        drop_ = true;
        armed_ = true;
    }

private:
    std::size_t trigger_ = 0;
    std::string keys_;
    bool armed_ = false;
    bool drop_ = false;
};

class TextDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_door_state();
        door_session.ansi = 0;
        door_session.screen_width = 80;
        door_session.screen_lines = 24;
    }
    // Routes the platform to a console that can send keys mid-output.
    void use_keys_after_output() { platform.console = &timed; }

    std::string printed(const std::string& line) {
        int abort_flag = 0;
        print_text_line(line.c_str(), abort_flag);
        return fake.console.take_output();
    }

    test::FakePlatform fake;
    KeysAfterOutput timed{fake.clock};
    test::TempDir dir;
};

TEST_F(TextDisplayTest, WrapsAtTheScreenWidth) {
    const std::string a40(40, 'a'), b39(39, 'b');
    struct Case {
        const char* name;
        std::string line;
        std::string shown;
    } cases[] = {
        {"79 visible characters fit one row", std::string(79, 'x'), std::string(79, 'x') + "\r\n"},
        {"80 characters, last space at 40: cut there, the space starts the next row", a40 + " " + b39,
         a40 + "\r\n" + " " + b39 + "\r\n"},
        {"80 characters, last space at 39: cut after 79", std::string(39, 'a') + " " + std::string(40, 'b'),
         std::string(39, 'a') + " " + b39 + "\r\nb\r\n"},
        {"80 characters, no space: cut after 79", std::string(80, 'z'), std::string(79, 'z') + "\r\nz\r\n"},
        {"a piece ending in a space loses that one space", std::string(50, 'a') + "  " + std::string(30, 'b'),
         std::string(50, 'a') + "\r\n" + " " + std::string(30, 'b') + "\r\n"},
        {"colour codes take no columns", "\x03" "1" + std::string(79, 'c'), std::string(79, 'c') + "\r\n"},
        {"ESC sequences take no columns", "\x1b[0;1;33;40m" + std::string(79, 'e'),
         "\x1b[0;1;33;40m" + std::string(79, 'e') + "\r\n"},
        {"a backspace gives a column back", "k\b" + std::string(79, 'k'), "k\b" + std::string(79, 'k') + "\r\n"},
        {"a space right after a colour code is no break",
         std::string(45, 'a') + "\x03 " + std::string(35, 'b'), std::string(45, 'a') + std::string(34, 'b') + "\r\nb\r\n"},
        {"the same line with a plain space breaks there", std::string(45, 'a') + "  " + std::string(35, 'b'),
         std::string(45, 'a') + "\r\n " + std::string(35, 'b') + "\r\n"},
        {"Ctrl-A is removed", "he\x01llo", "hello\r\n"},
        {"a 0x02 inside the line is printed", "a\x02z", "a\x02z\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printed(c.line), c.shown);
    }
}

TEST_F(TextDisplayTest, LineEndsAreMadeSureOf) {
    // A line as a text-mode read gives it, ending in LF, gets its CR after
    // the LF; a line with both keeps them as they are.
    EXPECT_EQ(printed("abc\n"), "abc\n\r");
    EXPECT_EQ(printed("abc\r\n"), "abc\r\n");
    EXPECT_EQ(printed("abc"), "abc\r\n");
    int abort_flag = 0;
    char empty[] = "";
    print_wrapped_line(empty, abort_flag);
    EXPECT_EQ(fake.console.take_output(), "\r\n");
}

TEST_F(TextDisplayTest, ColourCodesWithAndWithoutAnsi) {
    struct Case {
        const char* name;
        std::string line;
        std::int16_t ansi;
        std::string shown;
    } cases[] = {
        {"slot 1 with ANSI", "\x03" "1Hello", 1, kA14 + "Hello" + kA7 + "\r" + kA7 + kA7 + "\n" + kA7},
        {"plain without ANSI", "\x03" "1Hello", 0, "Hello\r\n"},
        {"the digit after the code is used up", "\x03" "12 users", 0, "2 users\r\n"},
        {"a code with another digit is dropped", "\x03" "9x", 0, "x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        door_session.ansi = c.ansi;
        EXPECT_EQ(printed(c.line), c.shown);
    }
    // A code at the very end ends the text.
    door_session.ansi = 0;
    int abort_flag = 0;
    print_coded_text("ab\x03", abort_flag);
    EXPECT_EQ(fake.console.take_output(), "ab");
}

TEST_F(TextDisplayTest, NarrowScreensStillMakeProgress) {
    for (std::int16_t width : {2, 1, 0, -7}) {
        SCOPED_TRACE(width);
        door_session.screen_width = width;
        std::string out = printed("ab cd");
        std::string visible;
        for (char c : out)
            if (c != '\r' && c != '\n') visible += c;
        EXPECT_EQ(visible.find("ab"), 0u) << out;
        EXPECT_NE(visible.find("cd"), std::string::npos) << out;
    }
    door_session.screen_width = 1;
    EXPECT_EQ(printed("abc"), "a\r\nb\r\nc\r\n\r\n");
}

TEST_F(TextDisplayTest, MissingFileAndEndedSession) {
    type_text_file("nothere.txt");
    EXPECT_EQ(fake.console.take_output(), "nothere.txt not found!\r\n\r\n");
    show_text_file("nothere.txt");
    EXPECT_EQ(fake.console.take_output(), "nothere.txt not found!\r\n\r\n");

    dir.write("a.txt", "hello\r\n");
    end_session();
    type_text_file("a.txt");
    show_text_file("a.txt");
    int abort_flag = 0;
    print_coded_text("x", abort_flag);
    EXPECT_EQ(abort_flag, 1);
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(TextDisplayTest, FileDisplaysCentreAndEndWithOneLineEnd) {
    // The centred line is measured with its line end: (80 - 3) / 2 = 38.
    dir.write("c.txt", "\x02Hi\r\nplain\r\n");
    const std::string expected = std::string(38, ' ') + "Hi\n\r" + "plain\n\r" + "\r\n";
    type_text_file("c.txt");
    EXPECT_EQ(fake.console.take_output(), expected);
    show_text_file("c.txt");
    EXPECT_EQ(fake.console.take_output(), expected);
}

TEST_F(TextDisplayTest, FileLinesShowAsTheirTextDoes) {
    // Each line of a file, shown from the file, sends what print_text_line
    // sends for the line as a text-mode read gives it: whatever special
    // bytes it holds, wherever they stand, and however many rows it takes.
    const std::string wide(100, 'w');
    const std::string lines[] = {
        "plain",
        "",
        "ctrl-a last\x01",
        "ctrl-a\x01 inside",
        "\x01",
        "a CR\rin the middle",
        "code last\x03",
        "code and digit last\x03" "2",
        "\x03" "1coloured",
        wide,
        wide + "\x01",
        wide + "\x03" "3",
        "tab\tand backspace\b",
    };
    door_session.ansi = 1;
    std::string file;
    std::string expected;
    for (const std::string& line : lines) {
        file += line + "\r\n";
        expected += printed(line + "\n");
    }
    file += "no line end";
    // The display's own line end follows the file's lines.
    expected += printed("no line end") + "\r" + kA7 + "\n";
    dir.write("kinds.txt", file);
    door_session.screen_lines = 100;
    for (bool paged : {false, true}) {
        SCOPED_TRACE(paged ? "show_text_file" : "type_text_file");
        if (paged)
            show_text_file("kinds.txt");
        else
            type_text_file("kinds.txt");
        EXPECT_EQ(fake.console.take_output(), expected);
    }
}

TEST_F(TextDisplayTest, LongFileLinesArriveInPiecesOf254) {
    dir.write("long.txt", std::string(300, 'q') + "\r\n");
    door_session.screen_width = 400;
    type_text_file("long.txt");
    EXPECT_EQ(fake.console.take_output(), std::string(254, 'q') + "\r\n" + std::string(46, 'q') + "\n\r" + "\r\n");
}

std::string numbered_lines(int count, int wrapped_line) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        text += "line " + std::to_string(i);
        if (i == wrapped_line) text += std::string(200, 'w');  // three rows
        text += "\r\n";
    }
    return text;
}

TEST_F(TextDisplayTest, ShowTextFilePagesEveryScreenOfFileLines) {
    dir.write("p.txt", numbered_lines(50, 3));
    fake.console.type_at(1000, "n");
    fake.console.type_at(1000, "N");
    show_text_file("p.txt");
    const std::string out = fake.console.take_output();
    const std::string prompt = "[C]ontinuous or [N]ext Page: ";
    std::string erase;
    for (int i = 0; i < 30; ++i) erase += "\b \b";

    std::size_t first = out.find(prompt);
    ASSERT_NE(first, std::string::npos);
    // The wrapped line counts once: the prompt follows file line 24.
    EXPECT_EQ(out.substr(first - 9, 9), "line 24\n\r");
    EXPECT_EQ(out.find("line 25"), first + prompt.size() + 1 + erase.size());
    EXPECT_EQ(out.substr(first + prompt.size(), 1 + erase.size()), "N" + erase);
    std::size_t second = out.find(prompt, first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(out.substr(second - 9, 9), "line 48\n\r");
    EXPECT_EQ(out.find("line 49"), second + prompt.size() + 1 + erase.size());
    EXPECT_EQ(out.find(prompt, second + 1), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 11), "line 50\n\r\r\n");
}

TEST_F(TextDisplayTest, ContinuousRunsTheRestWithoutPrompts) {
    dir.write("p.txt", numbered_lines(80, 0));
    fake.console.type_at(1000, "xc");
    show_text_file("p.txt");
    const std::string out = fake.console.take_output();
    std::size_t first = out.find("[C]ontinuous");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.find("[C]ontinuous", first + 1), std::string::npos);
    EXPECT_NE(out.find("line 80"), std::string::npos);
}

TEST_F(TextDisplayTest, AbortInShowTextFileCutsOnlyTheRow) {
    use_keys_after_output();
    dir.write("s.txt", "first row here\r\n" + std::string(100, 'm') + "\r\nlast line\r\n");
    timed.keys_after(5, " ");
    show_text_file("s.txt");
    const std::string out = timed.take_output();
    // Cut after "first", then the file goes on to its end.
    EXPECT_EQ(out.find("first row here"), std::string::npos);
    EXPECT_EQ(out.substr(0, 5), "first");
    EXPECT_NE(out.find(std::string(79, 'm') + "\r\n" + std::string(21, 'm')), std::string::npos);
    EXPECT_NE(out.find("last line\n\r"), std::string::npos);
}

TEST_F(TextDisplayTest, AbortInTypeTextFileStopsTheDisplay) {
    use_keys_after_output();
    dir.write("t.txt", "first row here\r\nsecond\r\n");
    timed.keys_after(5, " ");
    type_text_file("t.txt");
    // The row is ended, the file closed, and one more line end follows.
    EXPECT_EQ(timed.take_output(), "first\r\n\r\n");

    // A key already waiting stops it before anything is shown.
    platform.console = &fake.console;
    fake.console.type("\x03");
    type_text_file("t.txt");
    EXPECT_EQ(fake.console.take_output(), "\r\n");

    // A line given with the flag already set shows nothing.
    int abort_flag = 1;
    print_text_line("unseen", abort_flag);
    EXPECT_EQ(fake.console.output, "");
}

TEST_F(TextDisplayTest, PauseKeyHoldsTheOutputUntilTheNextKey) {
    fake.console.type("p");
    fake.console.type_at(5000, "x");
    std::int64_t before = fake.clock.now();
    dir.write("t.txt", "one\r\ntwo\r\n");
    type_text_file("t.txt");
    EXPECT_EQ(fake.console.take_output(), "one\n\rtwo\n\r\r\n");
    EXPECT_GE(fake.clock.now() - before, 5);
}

// A console that lets whole runs of bytes pass between key tests, as the
// real one does.
class RunsConsole : public KeysAfterOutput {
public:
    using KeysAfterOutput::KeysAfterOutput;
    std::size_t output_between_key_tests() override { return 4096; }
};

// Bytes written in runs are the bytes written one by one, and the line
// record holds the same.
TEST_F(TextDisplayTest, RunsSendWhatCharacterByCharacterSends) {
    const std::string lines[] = {
        "plain words and more words\r\n",
        "\x03" "1bright \x03" "7colours\x03" "9 and an odd code\x03",
        "back\bspace\b\b and a tab\there\r\n",
        "\x1b[1;33mits own escape\x1b[0m text\r\n",
        "cr\rin the middle\nand lf\n\n",
        "a file line's end\n\r",
        "\n\r\n\rlf cr\n\rcr lf\r\n\n\r",
        std::string(300, 'x') + "\r\n",
        std::string(600, 'y'),
        "\x02" "centred\x03",
        "",
    };
    for (int ansi : {0, 1}) {
        for (const std::string& line : lines) {
            std::string by_char, by_run, record_char, record_run;
            for (int runs = 0; runs < 2; ++runs) {
                reset_door_state();
                door_session.ansi = ansi;
                door_session.screen_width = 80;
                RunsConsole run_console{fake.clock};
                if (runs) platform.console = &run_console;
                std::memcpy(door_session.current_line, "before ", 8);
                int abort_flag = 0;
                print_coded_text(line.c_str(), abort_flag);
                std::string out = runs ? run_console.take_output() : fake.console.take_output();
                (runs ? by_run : by_char) = out;
                (runs ? record_run : record_char) = door_session.current_line;
                platform.console = &fake.console;
            }
            EXPECT_EQ(by_run, by_char) << "ansi " << ansi << ": " << line;
            EXPECT_EQ(record_run, record_char) << "ansi " << ansi << ": " << line;
            if (ansi == 0) {
                // Without colours the line record is what the screen line
                // holds: a CR empties it, a backspace takes one back, ESC
                // and printable bytes are kept, other control bytes not.
                std::string want = "before ";
                for (std::size_t i = 0; i < line.size(); ++i) {
                    const auto c = static_cast<unsigned char>(line[i]);
                    if (c == 0x03) {
                        ++i;
                    } else if (c == '\r') {
                        want.clear();
                    } else if (c == '\b') {
                        if (!want.empty()) want.pop_back();
                    } else if (c == 27 || c >= 32) {
                        want += static_cast<char>(c);
                    }
                }
                EXPECT_EQ(record_run, want.substr(0, 511)) << line;
            }
        }
    }
}

// With runs, a key typed during the output still acts within the row.
TEST_F(TextDisplayTest, AKeyDuringARunActsAtItsEnd) {
    RunsConsole runs{fake.clock};
    platform.console = &runs;
    dir.write("t.txt", "first row here\r\nsecond\r\n");
    runs.keys_after(5, " ");
    type_text_file("t.txt");
    EXPECT_EQ(runs.take_output(), "first row here\r\n\r\n");
    platform.console = &fake.console;
}

TEST_F(TextDisplayTest, AnEndedSessionStopsTheDisplay) {
    use_keys_after_output();
    dir.write("t.txt", numbered_lines(10, 0));
    timed.hang_up_after(3);
    show_text_file("t.txt");
    const std::string out = timed.take_output();
    EXPECT_TRUE(door_session.session_ended);
    EXPECT_EQ(out.find("line 2"), std::string::npos) << out;
}

// Rows are cut by the columns the bytes take, wherever in the row a byte
// that takes none, one or one back stands: every position of a 20-column
// screen (19 columns a row) and past it. The same with runs of bytes.
TEST_F(TextDisplayTest, RowCutsWhereverTheSpecialBytesStand) {
    door_session.screen_width = 20;
    RunsConsole runs{fake.clock};
    for (int use_runs = 0; use_runs < 2; ++use_runs) {
        if (use_runs) platform.console = &runs;
        auto shown = [&](const std::string& line) {
            int abort_flag = 0;
            print_text_line(line.c_str(), abort_flag);
            return use_runs ? runs.take_output() : fake.console.take_output();
        };
        SCOPED_TRACE(use_runs ? "runs" : "character by character");
        EXPECT_EQ(shown(std::string(19, 'x')), std::string(19, 'x') + "\r\n");
        EXPECT_EQ(shown(std::string(20, 'x')), std::string(19, 'x') + "\r\nx\r\n");
        EXPECT_EQ(shown(std::string(38, 'x')), std::string(19, 'x') + "\r\n" + std::string(19, 'x') + "\r\n");
        for (std::size_t at = 0; at <= 20; ++at) {
            SCOPED_TRACE(at);
            const std::string x20(20, 'x'), x19(19, 'x');
            // A colour code takes no column (and without ANSI shows nothing).
            EXPECT_EQ(shown(x20.substr(0, at) + "\x03" "1" + x20.substr(at)), x19 + "\r\nx\r\n");
            // A backspace takes one back: 20 characters fit in 19 columns,
            // unless the 20th comes before it.
            const std::string back = x20.substr(0, at) + "\b" + x20.substr(at);
            EXPECT_EQ(shown(back), at < 20 ? back + "\r\n" : x19 + "\r\nx\b\r\n");
            // An ESC sequence takes none.
            const std::string esc = x19.substr(0, at) + "\x1b[1;33m" + x19.substr(at < 19 ? at : 19);
            EXPECT_EQ(shown(esc), esc + "\r\n");
            // Any other control byte takes one, as a letter does.
            if (at < 20) {
                std::string bell = x20;
                bell[at] = '\a';
                EXPECT_EQ(shown(bell), bell.substr(0, 19) + "\r\n" + bell.substr(19) + "\r\n");
            }
        }
    }
    platform.console = &fake.console;
}

}  // namespace
}  // namespace vane
