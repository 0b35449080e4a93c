// The bus handlers' own rules: who answers, out-of-order calls, ST bits, the error
// channel over TALK, and the error line of the X11 program.
#include "core/frontend.h"
#include "drive_fixture.h"

namespace {

class BusTest : public DriveTest {};

// Each case starts from an idle bus with ST cleared. 0x80 marks a call no device answers: LISTEN
// or TALK to 9, TALK to the printer at 4, or a secondary after the wrong or no primary. 0x02 marks
// a byte or un-command with no partner. The expected state shows that a refused second call leaves
// the first call's state in place.
TEST_F(BusTest, OnlyTheDriveAndThePrinterAnswer)
{
    const struct {
        const char* what;
        void (*call)();
        uint8_t st;
        BusState state;
    } cases[] = {
        {"LISTEN 9", [] { bus_listen(9); }, 0x80, BUS_IDLE},
        {"TALK 9", [] { bus_talk(9); }, 0x80, BUS_IDLE},
        {"TALK 4", [] { bus_talk(4); }, 0x80, BUS_IDLE},
        {"LISTEN 8", [] { bus_listen(8); }, 0x00, BUS_DRIVE_LISTEN},
        {"TALK 8", [] { bus_talk(8); }, 0x00, BUS_DRIVE_TALK},
        {"LISTEN 4", [] { bus_listen(4); }, 0x00, BUS_PRINTER_LISTEN},
        {"UNLISTEN", [] { bus_unlisten(); }, 0x02, BUS_IDLE},
        {"UNTALK", [] { bus_untalk(); }, 0x02, BUS_IDLE},
        {"SECOND", [] { bus_listen_secondary(0x62); }, 0x80, BUS_IDLE},
        {"TKSA", [] { bus_talk_secondary(0x62); }, 0x80, BUS_IDLE},
        {"ACPTR", [] { EXPECT_EQ(bus_receive_byte(), 13); }, 0x02, BUS_IDLE},
        {"CIOUT", [] { bus_send_byte(1); }, 0x02, BUS_IDLE},
        {"TALK 8, SECOND", [] { bus_talk(8); bus_listen_secondary(0x62); }, 0x80, BUS_DRIVE_TALK},
        {"LISTEN 8, TKSA", [] { bus_listen(8); bus_talk_secondary(0x62); }, 0x80, BUS_DRIVE_LISTEN},
        {"LISTEN 4, TALK 9", [] { bus_listen(4); bus_talk(9); }, 0x80, BUS_PRINTER_LISTEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Bus and ST are global, so both are reset before every call; otherwise one row's leftover
        // state would decide the next row's result.
        Bus.state = BUS_IDLE;
        clear_st();
        c.call();
        EXPECT_EQ(st(), c.st);
        EXPECT_EQ(Bus.state, c.state);
    }
}

// status() talks to channel 15 without opening it by a command. The second read shows the error is
// cleared once delivered. The checks after it confirm the implicitly opened channel ends closed
// with no flags.
TEST_F(BusTest, ErrorChannelTwiceWithoutACommand)
{
    open_file(2, "NOTHERE");
    EXPECT_EQ(status(), "62,FILE NOT FOUND,00,00");
    EXPECT_EQ(status(), "00,OK,00,00");
    // The implicitly opened channel is closed after UNTALK.
    EXPECT_EQ(DriveChannels[15].descriptor, CHANNEL_CLOSED);
    EXPECT_EQ(DriveChannels[15].flags, 0);
}

// Secondary 0x63 talks on channel 3, which was never opened, so the drive answers with a lone
// carriage return and timeout and then reports 61. In the second half '#' has already set 70, and
// the same failing talk must leave that status.
TEST_F(BusTest, TalkToAClosedChannel)
{
    status();  // past the identification text
    bus_talk(8);
    bus_talk_secondary(0x63);
    EXPECT_EQ(st(), 0x02);
    EXPECT_EQ(bus_receive_byte(), 13);
    bus_untalk();
    EXPECT_EQ(status(), "61,FILE NOT OPEN,00,00");
    // An error already pending is not overwritten.
    open_file(2, "#");
    bus_talk(8);
    bus_talk_secondary(0x63);
    bus_untalk();
    EXPECT_EQ(status(), "70,NO CHANNEL,00,00");
}

// This LISTEN sequence sends one name byte and never sends UNLISTEN. The next OPEN on channel 2
// must start a fresh name, so 'X' does not end up in front of FILE.
TEST_F(BusTest, BrokenOffSequenceLeavesNoTrace)
{
    dir_.write("file", "abc");
    drive_reset();
    bus_listen(8);
    bus_listen_secondary(0xF2);
    bus_send_byte('X');  // no UNLISTEN: the program gave up
    open_file(2, "FILE");
    EXPECT_EQ(text_of(read_channel(2)), "abc");
}

// The front end is swapped for a copy of NullFrontEnd with reports_drive_errors set, and restored
// before any check. Only 62 reaches stdout, not the 00 or the 73. After the restore, the same
// error prints nothing.
TEST_F(BusTest, DriveErrorsArePrintedWhenTheFrontEndAsks)
{
    const FrontEnd* saved = Front;
    FrontEnd reporting = NullFrontEnd;
    reporting.reports_drive_errors = true;
    Front = &reporting;
    testing::internal::CaptureStdout();
    open_file(2, "NOTHERE");
    status();      // 0 is not printed
    drive_reset();  // nor 73
    std::string out = testing::internal::GetCapturedStdout();
    Front = saved;
    EXPECT_EQ(out, "1541 Error: 62,FILE NOT FOUND,00,00\r\n");

    testing::internal::CaptureStdout();
    open_file(2, "NOTHERE");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
