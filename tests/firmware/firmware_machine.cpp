#include "firmware_machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "chips/cia/cia.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"
#include "monitor/monitor.h"

namespace {

// Keyboard position of a typed character: matrix line, bit, SHIFT. Line -1: not typed.
struct KeyPosition {
    int line, bit;
    bool shift;
};

KeyPosition key_of(char c)
{
    static const char* const letters = "abcdefghijklmnopqrstuvwxyz";
    static const KeyPosition letter_keys[26] = {
        {1, 2, false}, {3, 4, false}, {2, 4, false}, {2, 2, false}, {1, 6, false}, {2, 5, false},
        {3, 2, false}, {3, 5, false}, {4, 1, false}, {4, 2, false}, {4, 5, false}, {5, 2, false},
        {4, 4, false}, {4, 7, false}, {4, 6, false}, {5, 1, false}, {7, 6, false}, {2, 1, false},
        {1, 5, false}, {2, 6, false}, {3, 6, false}, {3, 7, false}, {1, 1, false}, {2, 7, false},
        {3, 1, false}, {1, 4, false}};
    static const KeyPosition digit_keys[10] = {{4, 3, false}, {7, 0, false}, {7, 3, false}, {1, 0, false},
                                               {1, 3, false}, {2, 0, false}, {2, 3, false}, {3, 0, false},
                                               {3, 3, false}, {4, 0, false}};
    if (c >= 'a' && c <= 'z') return letter_keys[c - 'a'];
    if (c >= 'A' && c <= 'Z') {
        KeyPosition k = letter_keys[c - 'A'];
        k.shift = true;
        return k;
    }
    if (c >= '0' && c <= '9') return digit_keys[c - '0'];
    const char* shifted_digits = "!\"#$%&'()";
    for (int i = 0; shifted_digits[i]; i++)
        if (c == shifted_digits[i]) {
            KeyPosition k = digit_keys[i + 1];
            k.shift = true;
            return k;
        }
    switch (c) {
    case ' ': return {7, 4, false};
    case '*': return {6, 1, false};
    case '+': return {5, 0, false};
    case ',': return {5, 7, false};
    case '-': return {5, 3, false};
    case '.': return {5, 4, false};
    case '/': return {6, 7, false};
    case ':': return {5, 5, false};
    case ';': return {6, 2, false};
    case '=': return {6, 5, false};
    case '<': return {5, 7, true};
    case '>': return {5, 4, true};
    case '?': return {6, 7, true};
    case '@': return {5, 6, true};
    case '[': return {5, 5, true};
    case ']': return {6, 2, true};
    case '^': return {6, 6, false};
    case '~': return {0, 1, false};
    default: (void)letters; return {-1, 0, false};
    }
}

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
    MonitorActionCycle = Cpu.cycles + cycles;
    scheduler_recompute();
    Stopped = false;
    cpu_run();
    if (!Stopped) throw std::runtime_error("the program ended by itself");
}

char screen_char(uint8_t code)
{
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
    old_cwd_ = cwd;
    test_machine_init();
    std::ifstream in(build_path("romimage.zuv"), std::ios::binary);
    std::vector<char> image(20480);
    if (!in.read(image.data(), std::streamsize(image.size()))) throw std::runtime_error("no romimage.zuv");
    memcpy(BasicRom, image.data(), BASIC_ROM_SIZE);
    memcpy(KernelRom, image.data() + BASIC_ROM_SIZE, KERNEL_ROM_SIZE);
    memcpy(CharacterRom, image.data() + BASIC_ROM_SIZE + KERNEL_ROM_SIZE, CHARACTER_ROM_SIZE);
    kernel_patch_traps();
    if (chdir(disk.path().c_str()) != 0) throw std::runtime_error("chdir failed");
    machine_reset();
}

FirmwareMachine::~FirmwareMachine()
{
    MonitorAction = nullptr;
    MonitorActionCycle = CYCLE_IDLE;
    if (chdir(old_cwd_.c_str()) != 0) perror("chdir");
}

void FirmwareMachine::type_step()
{
    matrix_release_all();
    while (typed_ < pending_.size()) {
        KeyPosition k = key_of(pending_[typed_]);
        if (k.line < 0) {
            typed_++;
            continue;
        }
        int code = k.line * 8 + k.bit + (k.shift ? 0x40 : 0);
        if (code == last_code_) {  // the same key twice: one frame with no key between
            last_code_ = -1;
            return;
        }
        if (k.shift) matrix_key_down(1, 0x80);
        matrix_key_down(k.line, uint8_t(1 << k.bit));
        last_code_ = code;
        typed_++;
        return;
    }
    last_code_ = -1;
}

void FirmwareMachine::run_frames(int frames)
{
    for (int i = 0; i < frames; i++) {
        if (typed_ < pending_.size() || last_code_ >= 0) type_step();
        run_cycles(FRAME_CYCLES);
        frames_++;
    }
}

void FirmwareMachine::type(const std::string& text, int settle)
{
    pending_ = text;
    typed_ = 0;
    last_code_ = -1;
    while (typed_ < pending_.size()) run_frames(1);
    run_frames(1);  // the last key goes up
    matrix_release_all();
    run_frames(settle);
}

void FirmwareMachine::press(MatrixKey key, std::initializer_list<MatrixKey> modifiers, int settle)
{
    for (const MatrixKey& m : modifiers) matrix_key_down(m.line, uint8_t(1 << m.bit));
    matrix_key_down(key.line, uint8_t(1 << key.bit));
    run_frames(1);
    matrix_release_all();
    run_frames(settle);
}

std::string FirmwareMachine::row(int r) const
{
    std::string s;
    for (int c = 0; c < 40; c++) s += screen_char(Ram[0x400 + r * 40 + c]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string FirmwareMachine::screen() const
{
    std::string s;
    for (int r = 0; r < 25; r++) s += row(r) + "\n";
    return s;
}

int FirmwareMachine::find_row(const std::string& text, int from) const
{
    for (int r = from; r < 25; r++)
        if (row(r).find(text) != std::string::npos) return r;
    return -1;
}
