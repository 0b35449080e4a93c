#include "app/library.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/settings.h"
#include "app/startup.h"
#include "core/memory.h"

const char* AutotypeText = nullptr;

namespace {

std::string EntryDirectory;
std::string EntryText;

// Lines are read into a 256-byte buffer; a longer line is read in pieces, each parsed
// as a line of its own.
constexpr int LINE_BUFFER = 256;

struct LibraryEntry {
    const char* identifier;
    const char* directory;
    const char* text;
};

// Splits a line into identifier (blank/tab separated), directory and text (tab
// separated, so they may hold blanks). An entry has exactly these three tokens.
bool parse_entry(char* line, LibraryEntry& entry)
{
    char* save = nullptr;
    entry.identifier = strtok_r(line, " \t\n", &save);
    if (!entry.identifier || entry.identifier[0] == '#') return false;
    entry.directory = strtok_r(nullptr, "\t\n", &save);
    entry.text = entry.directory ? strtok_r(nullptr, "\t\n", &save) : nullptr;
    if (!entry.text) return false;
    return strtok_r(nullptr, "\t\n", &save) == nullptr;
}

const char* library_name() { return lookup_setting("ZUVLIB", Options.library, DEFAULT_LIBRARY); }

FILE* open_library()
{
    std::string name = library_name();
    FILE* file = fopen(name.c_str(), "r");
    if (!file) startup_error("library '%s' not present.\n", name.c_str());
    return file;
}

bool same_identifier(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (toupper((unsigned char)*a) != toupper((unsigned char)*b)) return false;
    return *a == *b;
}

}  // namespace

bool library_find(const char* identifier)
{
    if (strcasecmp(identifier, "LIST") == 0) library_list();
    FILE* file = open_library();
    char line[LINE_BUFFER];
    LibraryEntry entry;
    while (fgets(line, sizeof line, file)) {
        if (!parse_entry(line, entry) || !same_identifier(entry.identifier, identifier)) continue;
        EntryDirectory = entry.directory;
        EntryText = entry.text;
        Options.dir = EntryDirectory.c_str();
        AutotypeText = EntryText.c_str();
        fclose(file);
        return true;
    }
    fclose(file);
    return false;
}

void library_list()
{
    int width = 80;
    if (const char* columns = getenv("COLUMNS")) {
        int w = atoi(columns);
        if (w > 0) width = w;
    }
    FILE* file = open_library();
    char line[LINE_BUFFER];
    LibraryEntry entry;
    int column = 0;
    while (fgets(line, sizeof line, file)) {
        if (!parse_entry(line, entry)) continue;
        printf("%-14s", entry.identifier);
        column += 15;
        if (column + 15 >= width) {
            putchar('\n');
            column = 0;
        } else {
            putchar(' ');
        }
    }
    fclose(file);
    if (column != 0) putchar('\n');
    fflush(stdout);
    exit(0);
}

void autoload_load()
{
    FILE* file = fopen(DEFAULT_AUTOLOAD, "rb");
    if (!file) {
        const char* path = lookup_setting("ZUVAUTOLOAD", Options.autoload, DEFAULT_AUTOLOAD);
        if (path) file = fopen(path, "rb");
    }
    if (!file) return;
    uint8_t address[2];
    // A file shorter than its load address loads nothing.
    if (fread(address, 1, 2, file) == 2) {
        uint32_t load = address[0] | address[1] << 8;
        size_t got = fread(Ram + load, 1, 0x10000 - load, file);
        (void)got;  // a short file simply fills less
    }
    fclose(file);
}
