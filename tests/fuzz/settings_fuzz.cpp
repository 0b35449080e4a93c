// The settings lookup on any defaults file: the input up to its first NUL names the
// settings to look up (one a line), the rest is the defaults file. Every lookup ends
// with a text or the fallback, whatever the lines.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string Path = fuzz::scratch().base + "/defaults";
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = static_cast<const char*>(memchr(text, 0, size));
    size_t names_size = end ? size_t(end - text) : 0;
    std::vector<std::string> names = {"ZUVIMAGE", "ZUVAUTOLOAD", "ZUVDIR", "ZUVLIB", "ZUVPRINTCMD", "ZUVEXROM", ""};
    std::string list(text, names_size);
    for (size_t at = 0; at < list.size() && names.size() < 16;) {
        size_t line_end = list.find('\n', at);
        if (line_end == std::string::npos) line_end = list.size();
        names.push_back(list.substr(at, line_end - at));
        at = line_end + 1;
    }
    size_t skip = end ? names_size + 1 : 0;
    fuzz::write_file(Path, data + skip, size - skip);
    DefaultsFile = Path.c_str();
    size_t total = 0;
    for (const std::string& name : names) {
        // The environment would answer first: names of it are not the defaults file's.
        if (!name.empty() && getenv(name.c_str())) continue;
        const char* value = lookup_setting(name.c_str(), nullptr, "fallback");
        if (!value) abort();  // the fallback is never none
        total += strlen(value);
        if (lookup_setting(name.c_str(), "explicit", nullptr) != std::string("explicit")) abort();
    }
    return total == size_t(-1);
}
