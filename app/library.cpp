#include "app/library.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "app/settings.h"
#include "app/startup.h"
#include "core/memory.h"

const char* AutotypeText = nullptr;

namespace {

std::string EntryDirectory;
std::string EntryText;

// The lines of the library, each read whole however long it is: a long line never
// falls apart into pieces that would be read as entries of their own.
struct LibraryLines {
    FILE* file;
    std::string name;
    char* line = nullptr;
    size_t capacity = 0;
    int number = 0;

    explicit LibraryLines(FILE* f, std::string n) : file(f), name(std::move(n)) {}
    ~LibraryLines()
    {
        free(line);
        fclose(file);
    }
    LibraryLines(const LibraryLines&) = delete;
    LibraryLines& operator=(const LibraryLines&) = delete;

    // The next line, or null at the end of the file.
    char* next()
    {
        errno = 0;
        if (getline(&line, &capacity, file) >= 0) {
            number++;
            return line;
        }
        if (ferror(file) || errno == ENOMEM) startup_error("library '%s': line %d cannot be read\n", name.c_str(), number + 1);
        return nullptr;
    }
};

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

FILE* open_library(std::string& name)
{
    name = library_name();
    FILE* file = fopen(name.c_str(), "r");
    if (!file) library_missing();
    return file;
}

bool same_identifier(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (toupper((unsigned char)*a) != toupper((unsigned char)*b)) return false;
    return *a == *b;
}

}  // namespace

void library_missing() { startup_error("library '%s' not present.\n", library_name()); }

bool library_find(const char* identifier, bool* missing)
{
    if (strcasecmp(identifier, "LIST") == 0) library_list();
    std::string name = library_name();
    FILE* file = fopen(name.c_str(), "r");
    if (!file) {
        if (!missing) library_missing();
        *missing = true;
        return false;
    }
    LibraryLines lines(file, name);
    LibraryEntry entry;
    while (char* line = lines.next()) {
        if (!parse_entry(line, entry) || !same_identifier(entry.identifier, identifier)) continue;
        EntryDirectory = entry.directory;
        EntryText = entry.text;
        Options.dir = EntryDirectory.c_str();
        AutotypeText = EntryText.c_str();
        return true;
    }
    return false;
}

void library_list()
{
    int width = 80;
    if (const char* columns = getenv("COLUMNS")) {
        int w = atoi(columns);
        if (w > 0) width = w;
    }
    std::string name;
    FILE* file = open_library(name);
    LibraryEntry entry;
    int column = 0;
    LibraryLines lines(file, name);
    while (char* line = lines.next()) {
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
