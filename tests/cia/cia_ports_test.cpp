// The CIA ports: keyboard matrix scans both ways, joysticks, the serial bus lines and
// the port registers of CIA2.
#include <gtest/gtest.h>

#include "cia_test_machine.h"

namespace {

struct Key {
    int line;
    int bit;
};
constexpr Key KEY_A = {1, 2}, KEY_S = {1, 5}, KEY_D = {2, 2}, KEY_RETURN = {0, 1}, KEY_Q = {7, 6};

void press(Key k) { matrix_key_down(k.line, uint8_t(1 << k.bit)); }
void release(Key k) { matrix_key_up(k.line, uint8_t(1 << k.bit)); }

class CiaPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        cia_test_machine_init();
        Joystick1 = Joystick2 = 0xFF;
    }
    void TearDown() override
    {
        Joystick1 = Joystick2 = 0xFF;
        matrix_release_all();
    }

    // The keyboard scan of the Kernel: port A drives, port B reads.
    static uint8_t scan(uint8_t drive)
    {
        mem_write(0xDC02, 0xFF);
        mem_write(0xDC03, 0x00);
        mem_write(0xDC00, drive);
        return mem_read(0xDC01);
    }
};

TEST_F(CiaPorts, ScanSeesHeldKeysOnTheDrivenLines)
{
    struct Case {
        std::vector<Key> held;
        uint8_t drive, expected;
    };
    const Case cases[] = {
        {{}, 0x00, 0xFF},
        {{KEY_A}, 0xFD, 0xFB},
        {{KEY_A}, 0xFE, 0xFF},
        {{KEY_A}, 0x00, 0xFB},
        {{KEY_A, KEY_S}, 0xFD, 0xDB},
        {{KEY_A, KEY_RETURN}, 0xFC, 0xF9},  // two lines driven at once
        {{KEY_A, KEY_RETURN}, 0xFE, 0xFD},
        {{KEY_Q}, 0x7F, 0xBF},
        {{KEY_Q}, 0xFF, 0xFF},  // nothing driven
    };
    for (const Case& c : cases) {
        matrix_release_all();
        for (Key k : c.held) press(k);
        EXPECT_EQ(scan(c.drive), c.expected) << "drive " << int(c.drive);
    }
}

TEST_F(CiaPorts, InputLinesOfPortADriveNothing)
{
    press(KEY_A);
    mem_write(0xDC00, 0x00);  // all low in the latch, but only line 0 is an output
    mem_write(0xDC02, 0x01);
    EXPECT_EQ(mem_read(0xDC01), 0xFF);
    mem_write(0xDC02, 0x02);
    EXPECT_EQ(mem_read(0xDC01), 0xFB);
}

TEST_F(CiaPorts, ReleasingOneOfTwoKeysOnTheSameBitKeepsTheOther)
{
    press(KEY_A);  // line 1, bit 2
    press(KEY_D);  // line 2, bit 2
    EXPECT_EQ(scan(0x00), 0xFB);
    release(KEY_D);
    EXPECT_EQ(scan(0xFB), 0xFF) << "line 2 alone: the released key";
    EXPECT_EQ(scan(0xFD), 0xFB) << "line 1 alone: the held key";
    EXPECT_EQ(scan(0xF9), 0xFB) << "both lines: the held key still pulls bit 2";
    EXPECT_EQ(scan(0x00), 0xFB) << "all lines: the held key still pulls bit 2";
    release(KEY_A);
    for (int drive = 0; drive < 256; drive++) ASSERT_EQ(KeyMatrix[drive], 0xFF) << drive;
}

TEST_F(CiaPorts, ReverseScanDrivesPortBAndReadsPortA)
{
    struct Case {
        std::vector<Key> held;
        uint8_t ddrb, prb, expected;
    };
    const Case cases[] = {
        {{KEY_A}, 0xFF, 0xFB, 0xFD},
        {{KEY_A}, 0xFF, 0xFE, 0xFF},  // another port B line driven
        {{KEY_A}, 0x00, 0x00, 0xFF},  // port B all inputs
        {{KEY_A, KEY_D}, 0xFF, 0xFB, 0xF9},
        {{KEY_A, KEY_RETURN}, 0xFF, 0x00, 0xFC},
    };
    for (const Case& c : cases) {
        matrix_release_all();
        for (Key k : c.held) press(k);
        mem_write(0xDC02, 0x00);
        mem_write(0xDC03, c.ddrb);
        mem_write(0xDC01, c.prb);
        EXPECT_EQ(mem_read(0xDC00), c.expected) << "PRB " << int(c.prb);
    }
}

TEST_F(CiaPorts, JoysticksReadOnTheirPorts)
{
    // Joystick 2 up: PRA bit 0, whatever the keyboard does; PRB unaffected.
    Joystick2 = 0xFE;
    EXPECT_EQ(scan(0xFF) , 0xFF);
    EXPECT_EQ(mem_read(0xDC00), 0xFE);
    press(KEY_A);
    EXPECT_EQ(scan(0xFD), 0xFB);
    EXPECT_EQ(mem_read(0xDC00), 0xFC) << "the latch (line 1 low) and the stick";
    Joystick2 = 0xFF;
    matrix_release_all();

    // Joystick 1 fire: PRB bit 4 for every drive pattern, like a key in column 4.
    Joystick1 = 0xEF;
    for (int drive = 0; drive < 256; drive++) ASSERT_EQ(scan(uint8_t(drive)), 0xEF) << drive;
    EXPECT_EQ(mem_read(0xDC00), 0xFF);
}

TEST_F(CiaPorts, PortBOutputsReadTheirLatch)
{
    mem_write(0xDC02, 0xFF);
    mem_write(0xDC00, 0xFF);
    mem_write(0xDC03, 0x0F);
    mem_write(0xDC01, 0x05);
    EXPECT_EQ(mem_read(0xDC01), 0xF5);

    mem_write(0xDD03, 0xF0);
    mem_write(0xDD01, 0x30);
    EXPECT_EQ(mem_read(0xDD01), 0x3F);
    EXPECT_EQ(mem_read(0xDD03), 0xF0);
}

TEST_F(CiaPorts, Cia2SerialInputsFollowTheMachinesOwnOutputs)
{
    struct Case {
        uint8_t ddra, pra, expected;
    };
    const Case cases[] = {
        {0x3F, 0x20, 0x60},  // DATA OUT: DATA IN low, CLOCK IN high
        {0x3F, 0x10, 0x90},  // CLOCK OUT: CLOCK IN low
        {0x3F, 0x30, 0x30},
        {0x3F, 0x00, 0xC0},  // nothing pulled: both inputs high
        {0x3F, 0x0B, 0xCB},  // ATN and the bank bits pull nothing
        {0x03, 0x00, 0x3C},  // outputs as inputs read 1 and so pull their lines
        {0xFF, 0x00, 0x00},  // input bits made outputs read the latch
    };
    for (const Case& c : cases) {
        mem_write(0xDD02, c.ddra);
        mem_write(0xDD00, c.pra);
        EXPECT_EQ(mem_read(0xDD00), c.expected) << "DDRA " << int(c.ddra) << " PRA " << int(c.pra);
        EXPECT_EQ(mem_read(0xDD02), c.ddra);
    }
}

TEST_F(CiaPorts, Cia2PortAAndItsDirectionSelectTheVicBank)
{
    struct Case {
        uint8_t ddra, pra;
        uint32_t bank_base;
    };
    // Bank = the inverted output bits 0-1; an input bit selects nothing.
    const Case cases[] = {
        {0x03, 0x03, 0x0000}, {0x03, 0x02, 0x4000}, {0x03, 0x01, 0x8000}, {0x03, 0x00, 0xC000},
        {0x00, 0x00, 0x0000}, {0x01, 0x00, 0x4000}, {0x3F, 0x3C, 0xC000}, {0x3F, 0x17, 0x0000},
    };
    for (const Case& c : cases) {
        // Either register written last must move the bank: PRA last, then DDRA last.
        for (bool ddra_last : {false, true}) {
            mem_write(0xDD02, 0x03);
            mem_write(0xDD00, 0x03);
            ASSERT_EQ(Vic.bank_base, 0u);
            if (ddra_last) {
                mem_write(0xDD00, c.pra);
                mem_write(0xDD02, c.ddra);
            } else {
                mem_write(0xDD02, c.ddra);
                mem_write(0xDD00, c.pra);
            }
            EXPECT_EQ(Vic.bank_base, c.bank_base)
                << "DDRA " << int(c.ddra) << " PRA " << int(c.pra) << (ddra_last ? ", DDRA last" : ", PRA last");
        }
    }
}

}  // namespace
