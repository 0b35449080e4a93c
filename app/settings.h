// Settings: command-line options, the environment and the defaults file.
#pragma once

#include <string>

// The defaults file read by lookup_setting; tests point it elsewhere.
extern const char* DefaultsFile;  // "/etc/default/zuv"

// Explicit value (an option), then the environment variable of that name, then the
// first defaults-file line beginning with the name, then the fallback. Any argument
// may be null ("none"). The result may live in a buffer the next lookup overwrites.
const char* lookup_setting(const char* name, const char* explicit_value, const char* fallback);

// ZUVEXACT: 1 runs the machine in the hardware-exact mode; no value, an empty one or 0
// the standard mode. Any other value is reported and the standard mode used.
bool setting_exact_mode();

// What the options filled in. Texts are null when not given.
struct StartupOptions {
    const char* image = nullptr;     // -i  ZUVIMAGE
    const char* autoload = nullptr;  // -a  ZUVAUTOLOAD
    const char* dir = nullptr;       // -c  ZUVDIR (also set by a library entry)
    const char* library = nullptr;   // -l  ZUVLIB
    const char* exrom = nullptr;     // -e  ZUVEXROM
    const char* disk_image = nullptr;  // -d  ZUVDISK: a 1541 disk image served by the drive
    const char* geometry = nullptr;    // -g, X11 window geometry
    bool keypad_chosen = false;        // -1 or -2 given
    bool hardware_joystick = false;    // -j: a game controller drives OtherJoystick
    bool m_flag = false;               // -m, read by nothing
};

extern StartupOptions Options;
extern std::string ProgramName;
extern std::string ProgramId;     // empty: none

// Built-in defaults.
constexpr const char* DEFAULT_IMAGE = "romimage.zuv";
constexpr const char* DEFAULT_AUTOLOAD = "autoload.zuv";
constexpr const char* DEFAULT_LIBRARY = "lib.zuv";
constexpr const char* DEFAULT_PRINTCMD = "lp -s -R %s";
constexpr const char* DEFAULT_EXROM = "external.zuv";
