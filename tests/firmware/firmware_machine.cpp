/*
 * Runs the firmware interpreter inside the test process. The constructor loads the ROM image into
 * the three ROM arrays, patches the traps, changes into the disk directory and resets. The
 * destructor clears the shared slots and returns to the old directory. Every run goes through
 * run_cycles, which arms the monitor's action slot to stop the CPU after a set number of cycles,
 * so each frame is a bounded cpu_run. Typing hands text to the autotype slot and runs frames until
 * that slot is cleared, and the screen is read back from video RAM at 0x400, 40 by 25.
 */
#include "firmware_machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/library.h"
#include "chips/cia/cia.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"
#include "drive/store.h"
#include "monitor/monitor.h"
#include "app/autotype.h"

namespace {

// Set only by stop_action, so run_cycles can tell its own stop from cpu_run returning for any
// other reason.
bool Stopped;

void stop_action()
{
    Stopped = true;
    cpu_stop();
}

// Runs the interpreter for `cycles` cycles through the monitor's slot.
void run_cycles(uint32_t cycles)
{
    MonitorAction = stop_action;
    // The action cycle is absolute, so the budget is added to the current count, and the scheduler
    // is recomputed after the change and before cpu_run starts.
    MonitorActionCycle = Cpu.cycles + cycles;
    scheduler_recompute();
    Stopped = false;
    cpu_run();
    if (!Stopped) throw std::runtime_error("the program ended by itself");
}

char screen_char(uint8_t code)
{
    // Bit 7 is dropped, so a reversed cell reads as its plain form; codes 0-0x1F map onto '@' to
    // '_' (1 gives 'A'), and 0x20-0x3F are the blank, digits and signs as in ASCII.
    code &= 0x7F;
    if (code < 0x20) return char('@' + code);
    if (code < 0x40) return char(code);
    return '#';  // graphics
}

}  // namespace

FirmwareMachine::FirmwareMachine(const TempDir& disk)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd failed");
    // chdir changes the whole process, so the directory is saved here and restored by the
    // destructor.
    old_cwd_ = cwd;
    test_machine_init();
    std::vector<uint8_t> image = file_bytes(build_path("romimage.zuv"));
    // file_bytes gives no bytes for an unreadable file, so a missing image also fails this size
    // check; the image is BASIC, then Kernel, then characters, in that order.
    if (image.size() != 20480) throw std::runtime_error("no romimage.zuv");
    memcpy(BasicRom, image.data(), BASIC_ROM_SIZE);
    memcpy(KernelRom, image.data() + BASIC_ROM_SIZE, KERNEL_ROM_SIZE);
    memcpy(CharacterRom, image.data() + BASIC_ROM_SIZE + KERNEL_ROM_SIZE, CHARACTER_ROM_SIZE);
    // The traps are patched after the Kernel bytes are in place; the drive root is set after the
    // chdir, and the reset comes last.
    kernel_patch_traps();
    if (chdir(disk.path().c_str()) != 0) throw std::runtime_error("chdir failed");
    store_set_root();
    machine_reset();
}

FirmwareMachine::~FirmwareMachine()
{
    // The action slot and the autotype state are globals, so they are cleared here so they do not
    // carry over into the next machine.
    MonitorAction = nullptr;
    MonitorActionCycle = CYCLE_IDLE;
    AutotypeText = nullptr;  // a typing cut short must not go on in the next machine
    autotype_reset();
    if (chdir(old_cwd_.c_str()) != 0) perror("chdir");
}

void FirmwareMachine::run_frame_here() { run_cycles(FRAME_CYCLES); }

void FirmwareMachine::run_frames(int frames)
{
    // The frame ends type the library text.
    for (int i = 0; i < frames; i++) run_cycles(FRAME_CYCLES);
}

void FirmwareMachine::type(const std::string& text, int settle)
{
    // The pointer refers to the buffer of `text`, which lives until this call returns; the loop
    // ends when the typing clears the slot.
    AutotypeText = text.c_str();
    while (AutotypeText) run_frames(1);  // ends with every key up
    run_frames(settle);
}

void FirmwareMachine::press(MatrixKey key, std::initializer_list<MatrixKey> modifiers, int settle)
{
    // All modifiers and the key are held for exactly one frame, and then every key in the matrix
    // is released.
    for (const MatrixKey& m : modifiers) matrix_key_down(m.line, uint8_t(1 << m.bit));
    matrix_key_down(key.line, uint8_t(1 << key.bit));
    run_frames(1);
    matrix_release_all();
    run_frames(settle);
}

std::string FirmwareMachine::row(int r) const
{
    std::string s;
    // With trailing blanks stripped, an empty row reads as "".
    for (int c = 0; c < 40; c++) s += screen_char(Ram[0x400 + r * 40 + c]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string FirmwareMachine::screen() const
{
    std::string s;
    // Always 25 lines, each ending in a newline, so a blank screen is 25 newlines.
    for (int r = 0; r < 25; r++) s += row(r) + "\n";
    return s;
}

int FirmwareMachine::find_row(const std::string& text, int from) const
{
    for (int r = from; r < 25; r++)
        if (row(r).find(text) != std::string::npos) return r;
    return -1;
}

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::string bytes = read_file(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> test_program(const std::string& stem)
{
    return file_bytes(std::string(FIRMWARE_PROGRAM_DIR) + "/" + stem + ".prg");
}

std::vector<uint8_t> data_file(uint16_t address, int size)
{
    // The load address comes low byte first, then bytes i*37+11 modulo 256: 11, 48, 85, and so on.
    std::vector<uint8_t> file{uint8_t(address), uint8_t(address >> 8)};
    for (int i = 0; i < size; i++) file.push_back(uint8_t(i * 37 + 11));
    return file;
}
