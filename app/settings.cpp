#include "app/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* DefaultsFile = "/etc/default/zuv";
StartupOptions Options;
std::string ProgramName = "zuv";
std::string ProgramId;
std::string PrintCommand;

namespace {

// Lines of the defaults file are read into a 256-byte buffer: a longer line arrives in
// pieces, each looked at as a line of its own.
constexpr int LINE_BUFFER = 256;
char SettingBuffer[LINE_BUFFER];

}  // namespace

const char* lookup_setting(const char* name, const char* explicit_value, const char* fallback)
{
    if (explicit_value) return explicit_value;
    bool has_name = name && *name;
    if (has_name) {
        if (const char* env = getenv(name)) return env;  // even when empty
    }
    FILE* defaults = fopen(DefaultsFile, "r");
    if (!defaults) return fallback;
    const char* found = fallback;
    if (has_name) {
        size_t length = strlen(name);
        while (fgets(SettingBuffer, LINE_BUFFER, defaults)) {
            if (strncmp(SettingBuffer, name, length) != 0) continue;
            SettingBuffer[strcspn(SettingBuffer, "\n")] = '\0';
            // One separator character of any kind, then the value to the end of the line.
            if (SettingBuffer[length] != '\0' && SettingBuffer[length + 1] != '\0')
                found = SettingBuffer + length + 1;
            break;
        }
    }
    fclose(defaults);
    return found;
}
