#include "app/startup.h"

#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/autostart.h"
#include "app/library.h"
#include "app/machine_wiring.h"
#include "app/settings.h"
#include "app/snapshot.h"
#include "chips/cia/cia.h"
#include "chips/sid/sid.h"
#include "chips/sid/sid_backend.h"
#include "chips/vic/frame_output.h"
#include "chips/vic/vic.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/scheduler.h"
#include "core/traps.h"
#include "drive/drive.h"
#include "drive/image_drive.h"
#include "drive/printer.h"
#include "host/gamepad.h"
#include "host/interval_timer.h"
#include "host/output_failure.h"
#include "host/ports.h"
#include "host/privileges.h"

namespace {

constexpr const char* OptionString = "12a:c:d:e:l:f:F:g:hi:jmqr:u:v:x";

// Decimal with no error: leading text that is no number gives 0.
int number_argument(const char* text) { return int(strtol(text, nullptr, 10)); }

// Writes the number and a newline with write() alone.
void write_number_line(int number)
{
    char text[16];
    int n = sizeof text;
    text[--n] = '\n';
    do {
        text[--n] = char('0' + number % 10);
        number /= 10;
    } while (number && n > 0);
    ssize_t written = write(STDOUT_FILENO, text + n, sizeof text - size_t(n));
    (void)written;
}

void crash_handler(int signal_number)
{
    // Only what is safe in a signal handler of a broken process: the front end puts the
    // terminal and keyboard back with system calls alone, the number goes out through
    // write(). Installed to act once (SA_RESETHAND): raised again, the signal takes its
    // default action and ends the process, also when it was sent from outside.
    if (Front->emergency_restore) Front->emergency_restore();
    write_number_line(signal_number);
    raise(signal_number);
}

// Notes the signal only. The interpreter leaves through the normal way out after the
// instruction it is in (the check is forced), and waits outside it return early.
void quit_handler(int signal_number)
{
    quit_signal_note(signal_number);
}

void install_signal_handlers()
{
    struct sigaction crash = {};
    crash.sa_handler = crash_handler;
    crash.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&crash.sa_mask);
    sigaction(SIGSEGV, &crash, nullptr);
    sigaction(SIGABRT, &crash, nullptr);

    // Without SA_RESTART: a blocking read (the monitor's input) returns with EINTR.
    struct sigaction quit = {};
    quit.sa_handler = quit_handler;
    sigemptyset(&quit.sa_mask);
    for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) sigaction(s, &quit, nullptr);

    // A file that grows past the user's size limit fails its write (the drive reports
    // it) instead of ending the program.
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

void startup_parse_options(int argc, char** argv)
{
    optind = 0;  // a fresh scan, also when called again
    opterr = 0;
    int option;
    while ((option = getopt(argc, argv, OptionString)) != -1) {
        switch (option) {
        case '1': KeypadJoystick = &Joystick1; OtherJoystick = &Joystick2; Options.keypad_chosen = true; break;
        case '2': KeypadJoystick = &Joystick2; OtherJoystick = &Joystick1; Options.keypad_chosen = true; break;
        case 'a': Options.autoload = optarg; break;
        case 'c': Options.dir = optarg; break;
        case 'd': Options.disk_image = optarg; break;
        case 'e': Options.exrom = optarg; break;
        case 'f': VicFetch = number_argument(optarg); break;
        case 'F': VicFetchAdd = number_argument(optarg); break;
        case 'g': Options.geometry = optarg; break;
        case 'h': print_usage(true);
        case 'i': Options.image = optarg; break;
        case 'j': Options.hardware_joystick = true; break;
        case 'l': Options.library = optarg; break;
        case 'm': Options.m_flag = true; break;
        case 'q': SidOff |= 3; break;
        case 'r': EmulateRatio = number_argument(optarg); break;
        case 'u': UpdateRatio = number_argument(optarg); break;
        case 'v': SyncSpeed = number_argument(optarg); if (SyncSpeed <= 0) SyncSpeed = 100; break;
        case 'x': MemoryMirrors = true; break;
        default: print_usage(false);
        }
    }
}

namespace {

// Start-up step 8: the host I/O privileges, served by our port layer.
void request_io_privileges()
{
    // Set-user-ID rights are taken back for the ports alone. The X11 program then gives
    // them up for good; the console program sets them aside again for its devices.
    privileges_take_back();
    bool granted = ports_request_level();
    if (granted && Front->console_io)
        granted = ports_request_range(0x3B0, 48) && ports_request_range(0x200, 2);
    if (Front->console_io)
        privileges_set_aside();
    else
        privileges_give_up();
    if (!granted) {
        fputs("Cannot get IO-Privilege!\n", stderr);
        fputs("Sound and SVGALIB may not work correct\n", stderr);
        SidOff = 3;
    }
}

}  // namespace

void startup_error(const char* format, ...)
{
    fprintf(stderr, "%s: ", ProgramName.c_str());
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    exit(1);
}

void print_usage(bool to_stdout)
{
    FILE* out = to_stdout ? stdout : stderr;
    fprintf(out, "The ZUV Emulator Version 1.12 (%s)\n", __DATE__);
    fprintf(out, "Written by the ZUV developers.\n");
    fprintf(out,
            "Usage: %s [-1] [-2] [-a n] [-c n] [-d n] [-e n] [-f n] [-F n] [-g g] [-h]\n"
            "\t[-i n] [-j] [-l lib] [-q] [-r n ] [-u n] [-v n] [progid]\n",
            ProgramName.c_str());
    static const char* const OptionLines[] = {
        "\t-1 -2\tUse keypad for joystick 1 or 2.\n",
        "\t-a name\tPath and name of the ZUV autoload file.\n",
        "\t-c dir\tChange directory to dir for the emulator.\n",
        "\t-d file\tUse file as diskette image.\n",
        "\t-e name\tPath and name of the ZUV external ROM image.\n",
        "\t-f n\tVIC fetch to irq position.\n",
        "\t-F n\tAdd to VIC fetch to irq position for read.\n",
        "\t-g g\tGeometry of the X11 window.\n",
        "\t-h\tPrint this help page.\n",
        "\t-i name\tPath and name of the ZUV ROM image.\n",
        "\t-j\tUse digital hardware joystick.\n",
        "\t-l lib\tSpecify name of library database.\n",
        "\t-q\tQuit, no sound emulation\n",
        "\t-r n\tDisplay emulation recalculation (every n frames).\n",
        "\t-u n\tUpdate rate of X-display (see -r).\n",
        "\t-v n\tVideosync emulator to n% of the original speed.\n",
        "\tprogid\tProgram identifier to lookup in library file.\n",
    };
    for (const char* line : OptionLines) fputs(line, out);
    if (isatty(STDIN_FILENO) && isatty(fileno(out))) {
        fputs("[PRESS RETURN TO CONTINUE]", out);
        fflush(out);
        getchar();
    }
    fputs("Environment:\t  ZUVIMAGE, ZUVAUTOLOAD, ZUVDIR, ZUVLIB, ZUVPRINTCMD, ZUVEXROM.\n", out);
    fputs("/etc/default/zuv: ZUVIMAGE, ZUVAUTOLOAD, ZUVDIR, ZUVLIB, ZUVPRINTCMD, ZUVEXROM.\n", out);
    fputs("Current Values:\n", out);
    auto value = [](const char* name, const char* explicit_value, const char* fallback) {
        const char* v = lookup_setting(name, explicit_value, fallback);
        return v ? v : "(null)";
    };
    fprintf(out, "ZUVIMAGE=%s\n", value("ZUVIMAGE", Options.image, DEFAULT_IMAGE));
    fprintf(out, "ZUVAUTOLOAD=%s\n", value("ZUVAUTOLOAD", Options.autoload, DEFAULT_AUTOLOAD));
    fprintf(out, "ZUVDIR=%s\n", value("ZUVDIR", Options.dir, "."));
    fprintf(out, "ZUVLIB=%s\n", value("ZUVLIB", Options.library, DEFAULT_LIBRARY));
    fprintf(out, "ZUVPRINTCMD=%s\n", value("ZUVPRINTCMD", nullptr, DEFAULT_PRINTCMD));
    fprintf(out, "ZUVEXROM=%s\n", value("ZUVEXROM", Options.exrom, DEFAULT_EXROM));
    fflush(out);
    exit(to_stdout ? 0 : 1);
}

void restore_host()
{
    Sound->close();
    Front->keyboard_restore();
    Front->display_close();
    fflush(stdout);
}

void quit_emulator(int status)
{
    drive_shutdown();
    restore_host();
    exit(output_failure_status(status));
}

int zuv_main(int argc, char** argv, const FrontEnd& front, const SidBackend& sound, const char* neutral_name)
{
    // Set-user-ID rights are set aside first thing: every file the user names (ROM
    // images, the library, the disk, the autoload file) opens with the user's own.
    privileges_set_aside();
    Front = &front;
    Sound = &sound;

    // 1. The program's own name.
    if (argc > 0 && argv[0] && *argv[0]) {
        const char* slash = strrchr(argv[0], '/');
        ProgramName = slash ? slash + 1 : argv[0];
    }
    // 2. Options.
    startup_parse_options(argc, argv);
    // 3. Print command.
    PrintCommand = lookup_setting("ZUVPRINTCMD", nullptr, DEFAULT_PRINTCMD);
    // 4. Program identifier: the argument, else the program's own name unless neutral.
    // Only an argument may name a file: the program's own name is often one.
    const bool named = optind < argc;
    if (named) {
        ProgramId = argv[optind++];
    } else if (ProgramName != neutral_name) {
        ProgramId = ProgramName;
    }
    // 5. Surplus arguments.
    if (optind < argc) print_usage(false);
    // A file the argument names is taken from where the program was started.
    std::string start_directory;
    if (char* cwd = named ? getcwd(nullptr, 0) : nullptr) {
        start_directory = cwd;
        free(cwd);
    }
    // 6. Working directory.
    if (const char* dir = lookup_setting("ZUVDIR", Options.dir, nullptr)) {
        if (chdir(dir) != 0) startup_error("Can't chdir to '%s'\n", dir);
    }
    // 7. Program library; an argument that is no entry may name a program file, a disk
    // image or a directory.
    bool file_named = false;
    if (!ProgramId.empty()) {
        bool no_library = false;
        if (!library_find(ProgramId.c_str(), named ? &no_library : nullptr)) {
            const std::string path = named ? autostart_locate(ProgramId.c_str(), start_directory) : "";
            if (path.empty() && no_library) library_missing();
            if (path.empty()) startup_error("cannot locate '%s'\n", ProgramId.c_str());
            autostart_prepare(path);
            file_named = true;
        }
    }
    // -d: the drive serves a disk image instead of the directory; a file named on the
    // command line is the drive's disk instead.
    if (const char* disk = lookup_setting("ZUVDISK", Options.disk_image, nullptr); disk && *disk) {
        std::string message;
        if (file_named) {
            printf("Disk image '%s' not attached: the drive serves '%s'\n", disk, ProgramId.c_str());
            fflush(stdout);
        } else if (!image_drive_attach(disk, message)) {
            startup_error("%s\n", message.c_str());
        }
    }
    // 8. I/O privileges. 9. Signals.
    request_io_privileges();
    install_signal_handlers();
    // 10. Memory map and handler tables; the scheduler's slots; the machine hooks; the
    // processor of the mode that ZUVEXACT chooses.
    machine_wire();
    if (setting_exact_mode())
        machine_select_exact();
    else
        cpu_select_standard();
    // 11. RAM power-on pattern. 12. ROM images, external ROM, autoload. 13. Traps.
    memory_power_on();
    rom_load();
    kernel_patch_traps();
    // 14. Drive and printer. 15. Display. 16. VIC. 17. Keyboard. 18. Sound.
    drive_reset();
    Front->display_open(argc, argv, Options.geometry);
    vic_init();
    Front->keyboard_init();
    // -j: a game controller drives the joystick that the keypad does not.
    if (Options.hardware_joystick) gamepad_start("/dev/input");
    Sound->open();
    // 19. The library entry's directory becomes the drive's disk.
    if (!ProgramId.empty() && Options.dir) {
        if (chdir(Options.dir) != 0) {
            printf("Can't chdir to '%s'\n", Options.dir);
            fflush(stdout);
        }
    }
    // The directory the drive serves now is the disk, which "G:" never leaves.
    store_set_root();
    // 20. Machine reset. 21. Run until trap 0. 22. Restore and end. The pacing
    // schedule starts with the machine.
    interval_timer_start(SyncSpeed);
    // A snapshot to start from takes the place of the reset.
    if (const char* snapshot = lookup_setting("ZUVSNAPSHOT", nullptr, nullptr); snapshot && *snapshot) {
        std::string error = snapshot_load(snapshot);
        if (!error.empty()) {
            drive_shutdown();
            restore_host();
            startup_error("snapshot %s: %s\n", snapshot, error.c_str());
        }
    } else {
        machine_reset();
    }
    cpu_run();
    // 22. Restore and end: status 0 after trap 0, the signal's number after a quit
    // signal; an output asked for that failed turns 0 into its own status.
    int status = quit_signal_status();
    drive_shutdown();
    restore_host();
    return output_failure_status(status);
}
