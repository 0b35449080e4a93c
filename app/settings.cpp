#include "app/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* DefaultsFile = "/etc/default/zuv";
StartupOptions Options;
std::string ProgramName = "zuv";
std::string ProgramId;

namespace {

// A line of the defaults file, read whole (a long line is never looked at in pieces,
// each of which could pass for a line of its own). The value found lives here.
char* SettingBuffer = nullptr;
size_t SettingCapacity = 0;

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
        while (getline(&SettingBuffer, &SettingCapacity, defaults) >= 0) {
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

bool setting_exact_mode()
{
    const char* text = lookup_setting("ZUVEXACT", nullptr, nullptr);
    if (!text || !*text || !strcmp(text, "0")) return false;
    if (!strcmp(text, "1")) return true;
    printf("ZUVEXACT '%s' is neither 0 nor 1, using 0\n", text);
    fflush(stdout);
    return false;
}
