// Two machines in one process, run in turn frame by frame, give what each gives alone:
// the idle firmware, a raster-interrupt program with sprites and the demo with its tune.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/library.h"
#include "app/machine.h"
#include "app/settings.h"
#include "core/traps.h"
#include "firmware_machine.h"
#include "frame_capture.h"

namespace {

constexpr int FRAMES = 60;

// What a machine shows and holds after each frame.
struct Trace {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> cycles;
    std::vector<uint8_t> ram;
};

void record(Trace& t)
{
    t.frames.push_back(CapturedFrame.pixels);
    t.cycles.push_back(Cpu.cycles);
}

void finish(Trace& t) { t.ram.assign(Ram, Ram + 0x10000); }

// The three programs at their start, each captured into a Machine.
class TwoMachines : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        starts = new Machine[3];
        TempDir disk;
        {
            FirmwareMachine idle(disk);
            idle.run_frames(10);
            machine_capture(starts[0]);
        }
        {
            // The sprite and raster-interrupt test ROM, loaded as the programs load it.
            FirmwareMachine m(disk);
            std::string rom = test_rom("raster_sprites");
            Options.image = rom.c_str();
            rom_load();
            Options.image = nullptr;
            kernel_patch_traps();
            machine_reset();
            machine_capture(starts[1]);
        }
        {
            disk.write("demo", file_bytes(std::string(DEMO_DISK) + "/demo"));
            FirmwareMachine demo(disk);
            demo.run_frames(8);
            demo.type("load\"demo\",8\rrun\r", 60);
            machine_capture(starts[2]);
        }
        frame_capture_install();
    }
    static void TearDownTestSuite() { delete[] starts; }
    static Machine* starts;
};
Machine* TwoMachines::starts = nullptr;

TEST_F(TwoMachines, EachRunInTurnWithAnotherGivesWhatItGivesAlone)
{
    const char* names[3] = {"idle firmware", "raster interrupt with sprites", "demo"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(names[i]);
        Trace alone, together;
        machine_install(starts[i]);
        for (int f = 0; f < FRAMES; f++) {
            FirmwareMachine::run_frame_here();
            record(alone);
        }
        finish(alone);

        static Machine other;
        other = starts[(i + 1) % 3];
        machine_install(starts[i]);
        for (int f = 0; f < FRAMES; f++) {
            FirmwareMachine::run_frame_here();
            record(together);
            machine_swap(other);
            FirmwareMachine::run_frame_here();
            machine_swap(other);
        }
        finish(together);

        EXPECT_EQ(alone.cycles, together.cycles);
        EXPECT_TRUE(alone.ram == together.ram);
        for (int f = 0; f < FRAMES; f++) ASSERT_TRUE(alone.frames[f] == together.frames[f]) << "frame " << f;
        // The machines differ from each other, so a swap that swapped nothing shows.
        EXPECT_FALSE(alone.ram == std::vector<uint8_t>(other.ram, other.ram + 0x10000));
    }
}

}  // namespace
