/*
 * Drives port selection, baud rate, line format, byte output, hang-up and session start against a
 * model UART that records each access in order. The tests compare that record with the expected
 * steps, so the order of register accesses is checked as well as the end result. The functions
 * share port_base, which select_port sets and the others need: while it is 0 they fail without
 * touching a register. The fake clock is shared with the model, which lets the hang-up pauses be
 * measured from the recorded times.
 */
#include "door/serial_port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_session.h"
#include "door/door_state.h"
#include "tests/support/fake_platform.h"
#include "tests/support/model_uart.h"
#include "tests/support/temp_dir.h"

namespace vane {
namespace {

using Access = test::ModelUart::Access;
using Event = test::ModelUart::Event;

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kCom2 = 0x2F8;

struct Step {
    Access access;
    std::uint16_t port;
    std::uint8_t value;
};

// The accesses without their times, for comparing with a list of steps.
void expect_steps(const std::vector<Event>& events, const std::vector<Step>& steps) {
    // A failed ASSERT leaves only this helper, not the calling test; it keeps the loop from
    // indexing past a shorter events list.
    ASSERT_EQ(events.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].access, steps[i].access);
        EXPECT_EQ(events[i].port, steps[i].port);
        EXPECT_EQ(events[i].value, steps[i].value);
    }
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // port_base outlives a test, so without the reset a port selected earlier would still
        // count as selected here.
        reset_door_state();
        fake.clock.set(760000000);
        platform.port = &uart;
    }
    // Selects COM1 and forgets the accesses that took.
    void select_com1() {
        ASSERT_EQ(select_port(1), 0);
        uart.events.clear();
    }
    test::FakePlatform fake;
    test::ModelUart uart{kCom1, 0, kCom1, &fake.clock};
};

TEST_F(SerialPortTest, SelectPortReadsTheBiosWords) {
    EXPECT_EQ(select_port(1), 0);
    EXPECT_EQ(port_base, kCom1);
    // The port column holds the offset of the BIOS word, 0 for COM1 and 2 for COM2, as the words
    // are two bytes apart. The value column is one byte wide, so 0x3F8 is recorded as 0xF8.
    expect_steps(uart.events, {{Access::kBiosWord, 0, kCom1 & 0xFF}});

    // COM2 is not installed (word 0): failure, and the base stays.
    uart.events.clear();
    EXPECT_EQ(select_port(2), -1);
    EXPECT_EQ(port_base, kCom1);
    expect_steps(uart.events, {{Access::kBiosWord, 2, 0}});

    // Any other number fails without looking.
    uart.events.clear();
    for (int n : {0, 3, -1, 4}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(select_port(n), -1);
        EXPECT_EQ(port_base, kCom1);
    }
    EXPECT_TRUE(uart.events.empty());
}

TEST_F(SerialPortTest, SelectPortTwoTakesTheSecondWord) {
    test::ModelUart both(kCom1, kCom2, kCom2);
    platform.port = &both;
    EXPECT_EQ(select_port(2), 0);
    EXPECT_EQ(port_base, kCom2);
}

TEST_F(SerialPortTest, NoPortOnThisMachineMeansNoPortListed) {
    platform.port = nullptr;
    EXPECT_EQ(select_port(1), -1);
    // A base of 0 stands for "no port selected". set_baud_rate reports that as -11, apart from the
    // -1 it gives for a rate of 0; the other calls use -1.
    EXPECT_EQ(port_base, 0);
    EXPECT_EQ(set_baud_rate(2400), -11);
    EXPECT_EQ(set_line_format(0, 8, 1), -1);
    EXPECT_EQ(send_byte('x'), -1);
    EXPECT_EQ(open_port(1, 2400, 0, 8, 1), -1);
}

TEST_F(SerialPortTest, SetBaudRateWritesTheDivisorUnderDlab) {
    select_com1();
    // 0x1A is the format in force before the call. Setting bit 7 (DLAB) gives 0x9A, which turns
    // offsets 0 and 1 into the divisor latch; 115200 / 300 = 384 = 0x0180 goes out as 0x80 and
    // 0x01. Writing 0x1A back makes offset 0 the data register again.
    uart.lcr = 0x1A;
    EXPECT_EQ(set_baud_rate(300), 0);
    expect_steps(uart.events, {
                                  {Access::kDisable, 0, 0},
                                  {Access::kIn, kCom1 + 3, 0x1A},
                                  {Access::kOut, kCom1 + 3, 0x9A},
                                  {Access::kOut, kCom1 + 0, 0x80},
                                  {Access::kOut, kCom1 + 1, 0x01},
                                  {Access::kOut, kCom1 + 3, 0x1A},
                                  {Access::kEnable, 0, 0},
                              });
    for (const Event& e : uart.events) {
        if (e.access == Access::kIn || e.access == Access::kOut) {
            // Every register access must fall between the disable and the enable: an interrupt
            // handler running while DLAB is set would reach the divisor instead of the data
            // register.
            EXPECT_TRUE(e.guarded);
        }
    }
    EXPECT_EQ(uart.lcr, 0x1A);
}

TEST_F(SerialPortTest, DivisorOfEachRate) {
    // The divisor is 115200 / rate, split into two bytes: 9600 gives 12 (0x0C, 0x00), and 50 gives
    // 2304 = 0x0900, the case that needs the high byte.
    struct Case {
        std::uint16_t rate;
        std::uint8_t low, high;
    } cases[] = {
        {300, 0x80, 0x01}, {1200, 0x60, 0x00}, {2400, 0x30, 0x00}, {9600, 0x0C, 0x00},
        {14400, 0x08, 0x00}, {38400, 0x03, 0x00}, {57600, 0x02, 0x00}, {50, 0x00, 0x09},
        {1, 0x00, 0xC2},  // 115200 does not fit the latch: its low 16 bits
    };
    select_com1();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(set_baud_rate(c.rate), 0);
        EXPECT_EQ(uart.divisor_low, c.low);
        EXPECT_EQ(uart.divisor_high, c.high);
    }
}

TEST_F(SerialPortTest, SetBaudRateFailures) {
    // Rate 0 fails before anything else, even with no port selected.
    EXPECT_EQ(set_baud_rate(0), -1);
    // A valid rate passes the first check and then fails on the missing port, hence the different
    // code.
    EXPECT_EQ(set_baud_rate(2400), -11);
    EXPECT_TRUE(uart.events.empty());
    select_com1();
    EXPECT_EQ(set_baud_rate(0), -1);
    EXPECT_TRUE(uart.events.empty());
}

TEST_F(SerialPortTest, LineControlOfEachFormat) {
    // Bits 0-1 hold data bits minus 5, bit 2 the second stop bit, bits 3-4 the parity (0 none, 1
    // even = 0x18, 2 odd = 0x08). So {1, 7, 1} is 2 + 0x18 = 0x1A and {2, 7, 2} is 2 + 4 + 8 =
    // 0x0E.
    struct Case {
        int parity, data, stop;
        int result;
        std::uint8_t lcr;
    } cases[] = {
        {0, 8, 1, 0, 0x03}, {1, 7, 1, 0, 0x1A}, {2, 7, 2, 0, 0x0E}, {1, 8, 2, 0, 0x1F},
        {0, 5, 1, 0, 0x00}, {2, 6, 1, 0, 0x09},
        {3, 8, 1, -1, 0}, {-1, 8, 1, -1, 0}, {0, 4, 1, -1, 0}, {0, 9, 1, -1, 0},
        {0, 8, 0, -1, 0}, {0, 8, 3, -1, 0},
    };
    select_com1();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parity << c.data << c.stop);
        uart.events.clear();
        EXPECT_EQ(set_line_format(c.parity, c.data, c.stop), c.result);
        if (c.result == 0) {
            expect_steps(uart.events, {{Access::kDisable, 0, 0}, {Access::kOut, kCom1 + 3, c.lcr}, {Access::kEnable, 0, 0}});
        } else {
            // Arguments are checked before interrupts are disabled, so a refused format leaves no
            // trace at all.
            EXPECT_TRUE(uart.events.empty());
        }
    }
}

TEST_F(SerialPortTest, LineFormatWithoutAPortFails) {
    EXPECT_EQ(set_line_format(0, 8, 1), -1);
    EXPECT_TRUE(uart.events.empty());
}

TEST_F(SerialPortTest, OpenPortStopsAtTheFirstFailingStep) {
    // COM2 is absent: neither divisor nor line control is written.
    EXPECT_EQ(open_port(2, 2400, 1, 7, 1), -1);
    expect_steps(uart.events, {{Access::kBiosWord, 2, 0}});

    // Rate 0: the port is selected, nothing is written.
    uart.events.clear();
    EXPECT_EQ(open_port(1, 0, 1, 7, 1), -1);
    EXPECT_TRUE(uart.writes().empty());

    // A bad format after a good rate: the divisor is written, the LCR is not.
    uart.events.clear();
    EXPECT_EQ(open_port(1, 2400, 5, 7, 1), -1);
    std::vector<Event> w = uart.writes();
    // The four writes are all from the rate step: LCR with DLAB, low divisor, high divisor, LCR
    // restored. w[1] is therefore the low byte, 115200 / 2400 = 48 = 0x30.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1].value, 0x30);
    // 0x03 is what the model started with; the rate step read it and wrote it back.
    EXPECT_EQ(uart.lcr, 0x03);

    uart.events.clear();
    EXPECT_EQ(open_port(1, 2400, 1, 7, 1), 0);
    EXPECT_EQ(uart.divisor_low, 0x30);
    EXPECT_EQ(uart.lcr, 0x1A);
}

TEST_F(SerialPortTest, SendByteRaisesTheLinesWaitsForCtsAndTheTransmitter) {
    select_com1();
    EXPECT_EQ(send_byte('A'), 0);
    // Offset 4 is modem control: 0x0B raises DTR, RTS and OUT2. Then modem status is read for CTS
    // (0x10, set in 0xB0) and line status for an empty transmitter (0x20, set in 0x60), and only
    // then is the byte written.
    expect_steps(uart.events, {
                                  {Access::kOut, kCom1 + 4, 0x0B},
                                  {Access::kIn, kCom1 + 6, 0xB0},
                                  {Access::kIn, kCom1 + 5, 0x60},
                                  {Access::kDisable, 0, 0},
                                  {Access::kOut, kCom1 + 0, 'A'},
                                  {Access::kEnable, 0, 0},
                              });
    // Interrupts are off for the data write alone, not while the lines are raised.
    EXPECT_TRUE(uart.events[4].guarded);
    EXPECT_FALSE(uart.events[0].guarded);
    EXPECT_EQ(uart.transmitted(), "A");
}

TEST_F(SerialPortTest, SendByteGivesUpAfter65535Polls) {
    select_com1();
    uart.cts = false;
    EXPECT_EQ(send_byte('A'), -1);
    EXPECT_EQ(uart.reads_of(kCom1 + 6), 65535);
    // The waits run one after the other, each with its own limit, so a failed CTS wait never gets
    // to the line status.
    EXPECT_EQ(uart.reads_of(kCom1 + 5), 0);
    EXPECT_EQ(uart.transmitted(), "");

    uart.events.clear();
    uart.cts = true;
    uart.thr_empty = false;
    EXPECT_EQ(send_byte('A'), -1);
    // CTS is found on the first poll, so the whole limit is spent on the transmitter.
    EXPECT_EQ(uart.reads_of(kCom1 + 6), 1);
    EXPECT_EQ(uart.reads_of(kCom1 + 5), 65535);
    EXPECT_EQ(uart.transmitted(), "");

    // No port selected: nothing at all.
    reset_door_state();
    uart.events.clear();
    EXPECT_EQ(send_byte('A'), -1);
    EXPECT_TRUE(uart.events.empty());
}

TEST_F(SerialPortTest, HangUpSendsTheEscapeAndTheCommandWithItsPauses) {
    select_com1();
    std::int64_t start = fake.clock.now_ms();
    // Text already sent to the caller must not turn up in local_output, which holds only the
    // command.
    fake.console.write_caller("bye", 3);
    hang_up();
    EXPECT_EQ(uart.transmitted(), "+++ATH\r\n");
    EXPECT_EQ(fake.console.local_output, "ATH\r\n");

    std::vector<std::int64_t> sent_at;
    for (const Event& e : uart.events)
        if (e.access == Access::kOut && e.port == kCom1) sent_at.push_back(e.at_ms - start);
    // "+++ATH\r\n" is eight bytes: indexes 0-2 are the escape, 3-7 the command. Filtering on the
    // base port leaves out the modem control writes, which go to offset 4.
    ASSERT_EQ(sent_at.size(), 8u);
    EXPECT_EQ(sent_at[0], 100);  // 100 ms before the escape
    EXPECT_EQ(sent_at[2], 100);
    EXPECT_EQ(sent_at[3], 200);  // and 100 ms after it
    EXPECT_EQ(sent_at[7], 200);

    // The line's own hang-up comes last.
    ASSERT_FALSE(uart.events.empty());
    EXPECT_EQ(uart.events.back().access, Access::kHangUpLine);
}

TEST_F(SerialPortTest, HangUpOnAModemThatHoldsCtsLow) {
    select_com1();
    uart.cts = false;
    hang_up();
    EXPECT_EQ(uart.transmitted(), "");
    // hang_up does not stop at a byte that fails: each of the eight uses up its own 65535 polls,
    // and the command is still shown locally.
    EXPECT_EQ(uart.reads_of(kCom1 + 6), 8 * 65535);
    EXPECT_EQ(fake.console.local_output, "ATH\r\n");
}

TEST_F(SerialPortTest, HangUpWithoutAPortShowsTheCommandOnly) {
    hang_up();
    EXPECT_EQ(uart.transmitted(), "");
    EXPECT_TRUE(uart.writes().empty());
    EXPECT_EQ(fake.console.local_output, "ATH\r\n");
    EXPECT_EQ(fake.console.output, "");
}

// The session's start sets the port up from the chain file, for a remote
// caller only, and only with an upper-case N, E or O.
TEST_F(SerialPortTest, StartSessionOpensThePortOfARemoteCaller) {
    struct Case {
        const char* remote;
        const char* format;
        const char* speed;
        bool opened;
        std::uint8_t lcr;
        std::uint8_t divisor_low;
    } cases[] = {
        {"1", "7E1", "2400", true, 0x1A, 0x30},  {"1", "8N1", "38400", true, 0x03, 0x03},
        {"1", "7O2", "9600", true, 0x0E, 0x0C},  {"1", "8n1", "2400", false, 0, 0},
        {"1", "", "2400", false, 0, 0},          {"0", "8N1", "2400", false, 0, 0},
        {"1", "8X1", "2400", false, 0, 0},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remote << " " << c.format);
        // The cases that open nothing expect port_base to be 0, so a port opened by the case
        // before must be forgotten.
        reset_door_state();
        test::ModelUart model(kCom1, 0, kCom1);
        // The model starts at 0x03, the very value 8N1 gives, so only a cleared register proves
        // that the 8N1 case wrote it.
        model.lcr = 0;
        platform.port = &model;
        std::vector<std::string> lines = {"1", "A", "B", "C", "30", "M", "0", "x", "80", "24", "10", "0", "0",
                                          "1", c.remote, "600", "G", "D", "LOG", "2400", "1", "Board", "Sysop",
                                          "0", "0", "0", "0", "0", "0", c.format, c.speed, "0"};
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        dir.write("CHAIN.TXT", text);
        char arg0[] = "vane";
        char arg1[] = "CHAIN.TXT";
        char* argv[] = {arg0, arg1, nullptr};
        // The session starts successfully even where the port is left alone.
        ASSERT_EQ(start_session(2, argv), 0);
        if (c.opened) {
            EXPECT_EQ(model.lcr, c.lcr);
            EXPECT_EQ(model.divisor_low, c.divisor_low);
            EXPECT_EQ(port_base, kCom1);
        } else {
            // Not even the BIOS word is read for these callers.
            EXPECT_TRUE(model.events.empty());
            EXPECT_EQ(port_base, 0);
        }
    }
    // The last model died with its loop pass, so the platform goes back to the fixture's UART.
    platform.port = &uart;
}

}  // namespace
}  // namespace vane
