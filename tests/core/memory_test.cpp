/*
 * Tests the emulated memory map: for each value of the processor port, which kind of area (RAM, a
 * ROM, the direction register, the port, an I/O chip register) each entry of CurrentMap gives, how
 * the port and its direction register read back, writes under ROM landing in RAM, the I/O area's
 * mirrors with and without MemoryMirrors, addresses above $FFFF, the power-on RAM pattern and the
 * vectors. The MemoryMap fixture clears the global MemoryMirrors around each test and calls
 * test_machine_init first. The RomLoad tests run the built zuv with ROM image files of several
 * sizes and check its status and message.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/memory.h"
#include "test_support.h"

namespace {

class MemoryMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before test_machine_init, so the map it builds has no mirrors whatever an
        // earlier test left; TearDown clears it again because IoAreaKindsAndMirrors sets it.
        MemoryMirrors = false;
        test_machine_init();
    }
    void TearDown() override { MemoryMirrors = false; }
};

// The kind expected at $A000-$BFFF, at $D000 and at $E000-$FFFF for one configuration, 0 to 7.
struct ConfigCase {
    int config;
    uint8_t at_a000, at_d000, at_e000;
};

TEST_F(MemoryMap, EachConfigurationShowsItsAreas)
{
    const ConfigCase cases[] = {
        {0, KIND_RAM, KIND_RAM, KIND_RAM},
        {1, KIND_RAM, KIND_CHARROM, KIND_RAM},
        {2, KIND_RAM, KIND_CHARROM, KIND_KERNEL},
        {3, KIND_BASIC, KIND_CHARROM, KIND_KERNEL},
        {4, KIND_RAM, KIND_RAM, KIND_RAM},
        {5, KIND_RAM, KIND_VIC_FIRST, KIND_RAM},
        {6, KIND_RAM, KIND_VIC_FIRST, KIND_KERNEL},
        {7, KIND_BASIC, KIND_VIC_FIRST, KIND_KERNEL},
    };
    for (const ConfigCase& c : cases) {
        // All lines outputs, so the port value is the configuration.
        port_write(0, 0x07);
        port_write(1, uint8_t(c.config));
        SCOPED_TRACE("config " + std::to_string(c.config));
        EXPECT_EQ(memory_config(), c.config);
        EXPECT_EQ(CurrentMap[0xA000], c.at_a000);
        EXPECT_EQ(CurrentMap[0xBFFF], c.at_a000);
        EXPECT_EQ(CurrentMap[0xD000], c.at_d000);
        EXPECT_EQ(CurrentMap[0xE000], c.at_e000);
        EXPECT_EQ(CurrentMap[0xFFFF], c.at_e000);
        // These hold in every configuration: the direction register and port at $0000 and $0001,
        // RAM at $9FFF and $C000, and above $FFFF the direction register and port again at $10000
        // and $10001, then overflow entries such as $100FE.
        EXPECT_EQ(CurrentMap[0x0000], KIND_DDR);
        EXPECT_EQ(CurrentMap[0x0001], KIND_PORT);
        EXPECT_EQ(CurrentMap[0x9FFF], KIND_RAM);
        EXPECT_EQ(CurrentMap[0xC000], KIND_RAM);
        EXPECT_EQ(CurrentMap[0x10000], KIND_DDR);
        EXPECT_EQ(CurrentMap[0x10001], KIND_PORT);
        EXPECT_EQ(CurrentMap[0x100FE], KIND_OVERFLOW);
    }
}

TEST_F(MemoryMap, ResetSelectsConfigurationSevenAndInputsReadAsOne)
{
    memory_reset();
    // The port reads $10 after reset and configuration 7 is chosen: with the direction register 0
    // every line is an input, and inputs read as 1.
    EXPECT_EQ(Ram[0], 0x00);
    EXPECT_EQ(Ram[1], 0x10);
    EXPECT_EQ(memory_config(), 7);
    // $2F then $35: configuration 5, RAM at $A000 and $E000, I/O at $D000.
    mem_write(0x0000, 0x2F);
    mem_write(0x0001, 0x35);
    EXPECT_EQ(memory_config(), 5);
    EXPECT_EQ(CurrentMap[0xA000], KIND_RAM);
    EXPECT_EQ(CurrentMap[0xE000], KIND_RAM);
    // $D020 is VIC register $20, so its kind is KIND_VIC_FIRST plus that offset.
    EXPECT_EQ(CurrentMap[0xD020], KIND_VIC_FIRST + 0x20);
    // A DDR write reselects the map in configuration 5 too: inputs read as 1.
    mem_write(0x0000, 0x00);
    EXPECT_EQ(memory_config(), 7);
}

TEST_F(MemoryMap, PortReadsBackWithCassetteSenseSet)
{
    mem_write(0x0000, 0x07);
    mem_write(0x0001, 0x00);
    EXPECT_EQ(memory_config(), 0);
    // $00 was written yet $10 reads back: the cassette sense bit is set on read, while the
    // direction register reads back as written.
    EXPECT_EQ(mem_read(0x0001), 0x10);
    EXPECT_EQ(mem_read(0x0000), 0x07);
    // The overflow entries $10000 and $10001 are the port too.
    mem_write(0x10001, 0x07);
    // Written through the overflow address $10001, the value 7 plus the sense bit gives $17 and
    // configuration 7.
    EXPECT_EQ(Ram[1], 0x17);
    EXPECT_EQ(memory_config(), 7);
}

TEST_F(MemoryMap, WritesUnderRomLandInRam)
{
    // Set before memory_reset so the byte is in the Basic ROM at $A000 when configuration 7 maps
    // it; the write beside it goes to RAM underneath.
    BasicRom[0] = 0x42;
    memory_reset();
    mem_write(0xA000, 0x99);
    EXPECT_EQ(mem_read(0xA000), 0x42);
    EXPECT_EQ(Ram[0xA000], 0x99);
    mem_write(0x0000, 0x07);
    mem_write(0x0001, 0x06);  // configuration 6: RAM at $A000
    EXPECT_EQ(mem_read(0xA000), 0x99);
    // Kernel and Character ROM likewise.
    KernelRom[0x123] = 0x5A;
    CharacterRom[0x10] = 0xA5;
    // Configuration 2 maps Character ROM at $D000 and Kernel ROM at $E000, so $D010 reads
    // CharacterRom[$10] and $E123 reads KernelRom[$123].
    mem_write(0x0001, 0x02);  // Character ROM and Kernel ROM
    mem_write(0xE123, 0x01);
    mem_write(0xD010, 0x02);
    EXPECT_EQ(mem_read(0xE123), 0x5A);
    EXPECT_EQ(mem_read(0xD010), 0xA5);
    EXPECT_EQ(Ram[0xE123], 0x01);
    EXPECT_EQ(Ram[0xD010], 0x02);
}

TEST_F(MemoryMap, IoAreaKindsAndMirrors)
{
    struct Case {
        uint32_t address;
        uint8_t kind;
    };
    // VIC registers repeat every $40 ($D040 is register 0, $D02F-$D03F unconnected), SID registers
    // every $20 ($D420), CIA 1 every $10 ($DC10); $D200-$D3FF and $D600 have kinds of their own.
    const Case cases[] = {
        {0xD000, KIND_VIC_FIRST},        {0xD02E, KIND_VIC_FIRST + 0x2E}, {0xD02F, KIND_UNCONNECTED},
        {0xD03F, KIND_UNCONNECTED},      {0xD040, KIND_VIC_FIRST},        {0xD1FF, KIND_UNCONNECTED},
        {0xD200, KIND_AREA_D200},        {0xD3FF, KIND_AREA_D200},        {0xD400, KIND_SID_FIRST},
        {0xD41C, KIND_SID_LAST},         {0xD41E, KIND_UNCONNECTED},      {0xD43E, KIND_UNCONNECTED},
        {0xD420, KIND_SID_FIRST},        {0xD600, KIND_AREA_D600},        {0xD800, KIND_COLOUR_RAM},
        {0xDBFF, KIND_COLOUR_RAM},       {0xDC00, KIND_CIA1_FIRST},       {0xDC10, KIND_CIA1_FIRST},
        {0xDCFF, KIND_CIA1_LAST},        {0xDD0D, KIND_CIA2_FIRST + 13},  {0xDE00, KIND_UNCONNECTED},
        {0xDFFF, KIND_UNCONNECTED},
    };
    for (const Case& c : cases) EXPECT_EQ(CurrentMap[c.address], c.kind) << std::hex << c.address;
    // Unconnected addresses read $FF; the $D600 area keeps a written byte.
    EXPECT_EQ(mem_read(0xDE00), 0xFF);
    EXPECT_EQ(mem_read(0xD030), 0xFF);
    mem_write(0xD620, 0x77);
    EXPECT_EQ(mem_read(0xD620), 0x77);

    // With -x the two areas mirror the VIC and SID registers.
    MemoryMirrors = true;
    memory_build();
    // $D240 is $40 past $D200, so VIC register 0; $D620 is $20 past $D600, so SID register 0;
    // $D22F and $D61D fall on unconnected offsets as $D02F and $D41D would.
    EXPECT_EQ(CurrentMap[0xD240], KIND_VIC_FIRST);
    EXPECT_EQ(CurrentMap[0xD22F], KIND_UNCONNECTED);
    EXPECT_EQ(CurrentMap[0xD620], KIND_SID_FIRST);
    EXPECT_EQ(CurrentMap[0xD61D], KIND_UNCONNECTED);
}

TEST_F(MemoryMap, OverflowAddressesAreTheAddressMinus10000)
{
    Ram[0x0002] = 0x3C;
    Ram[0x00FE] = 0xC3;
    EXPECT_EQ(mem_read(0x10002), 0x3C);
    EXPECT_EQ(mem_read(0x100FE), 0xC3);
    mem_write(0x10010, 0x11);
    EXPECT_EQ(Ram[0x10], 0x11);
}

TEST_F(MemoryMap, PowerOnPattern)
{
    memory_power_on();
    // Bytes come in pairs: an even page begins FF FF 00 00, an odd page the inverse; byte 2 of
    // page $7F is odd[2], $FF.
    const uint8_t even[4] = {0xFF, 0xFF, 0x00, 0x00};
    const uint8_t odd[4] = {0x00, 0x00, 0xFF, 0xFF};
    for (uint32_t page : {0x00u, 0x01u, 0x7Eu, 0x7Fu, 0xFEu, 0xFFu}) {
        for (uint32_t i = 0; i < 256; i++) {
            uint8_t expected = (page & 1) ? odd[i & 3] : even[i & 3];
            ASSERT_EQ(Ram[page * 256 + i], expected) << "page " << page << " byte " << i;
        }
    }
}

TEST_F(MemoryMap, VectorsComeFromRamOnlyWhenRamIsMapped)
{
    // Offset $1FFC of KernelRom is $FFFC while Kernel ROM is mapped at $E000.
    KernelRom[0x1FFC] = 0x34;
    KernelRom[0x1FFD] = 0x12;
    Ram[0xFFFC] = 0x78;
    Ram[0xFFFD] = 0x56;
    memory_reset();
    EXPECT_EQ(memory_vector(0xFFFC), 0x1234);
    mem_write(0x0000, 0x07);
    mem_write(0x0001, 0x05);  // Kernel ROM out
    EXPECT_EQ(memory_vector(0xFFFC), 0x5678);
}

// ROM image files and their messages, through the real program.
struct RomFileCase {
    // The image file is cut or padded with zero bytes to this size.
    size_t image_size;
    size_t external_size;  // 0: no external ROM file
    int status;
    const char* message;
};

TEST(RomLoad, ImageAndExternalRomSizes)
{
    // An image of 20480 bytes or more loads; shorter ones fail naming the ROM the file runs short
    // for.
    const RomFileCase cases[] = {
        {20480, 0, 0, ""},
        {30000, 0, 0, ""},
        {20000, 0, 1, "Read error: Character ROM\n"},
        {12000, 0, 1, "Read error: Kernel ROM\n"},
        {100, 0, 1, "Read error: Basic ROM\n"},
        {0, 0, 1, "Read error: Basic ROM\n"},
        {20480, 10000, 1, "Read error: External ROM\n"},
        {20480, 8192, 0, ""},
        {20480, 16384, 0, ""},
        {20480, 16348, 0, ""},
        {20480, 16347, 1, "Read error: External ROM\n"},
    };
    // The smoke image ends through trap 0; a longer file keeps its images in place.
    const std::string smoke = read_file(test_rom("smoke"));
    for (const RomFileCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.image_size) + "/" + std::to_string(c.external_size));
        TempDir dir;
        std::string image = smoke;
        image.resize(c.image_size, '\0');
        dir.write("image.bin", image);
        std::vector<std::string> argv = {build_path("zuv"), "-q", "-i", dir.file("image.bin")};
        if (c.external_size) {
            dir.write("ext.bin", std::string(c.external_size, 'E'));
            argv.push_back("-e");
            argv.push_back(dir.file("ext.bin"));
        }
        ProcessOptions options;
        options.cwd = dir.path();
        ProcessResult r = run_process(argv, options);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // Read errors are written to standard output.
        EXPECT_EQ(r.out, c.message);
    }
}

TEST(RomLoad, MissingImageAndImageInCurrentDirectoryWins)
{
    TempDir dir;
    ProcessOptions options;
    options.cwd = dir.path();
    // ZUVIMAGE names a file that does not exist, and without -i no image is found.
    options.env = {"ZUVIMAGE=" + dir.file("nothing-here")};
    ProcessResult missing = run_process({build_path("zuv"), "-q"}, options);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "Can't find ZUV ROM images\n");

    // "romimage.zuv" in the working directory wins over -i.
    dir.write("romimage.zuv", read_file(test_rom("smoke")));
    dir.write("short.bin", std::string(10, 'x'));
    // short.bin could not load, yet the run succeeds because romimage.zuv in the working directory
    // is used instead.
    ProcessResult here = run_process({build_path("zuv"), "-q", "-i", dir.file("short.bin")}, options);
    EXPECT_EQ(here.status, 0) << here.out;
}

}  // namespace
