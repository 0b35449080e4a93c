// The program library "lib.zuv" and the autoload file "autoload.zuv".
#pragma once

#include <string>

// The library text still to be typed into the keyboard (null when none).
extern const char* AutotypeText;

// Looks the identifier up; "LIST" in any case lists the library and exits.
// A found entry sets Options.dir and AutotypeText. A library that cannot be opened
// ends the start with its message, unless `missing` is given: it then says so.
bool library_find(const char* identifier, bool* missing = nullptr);
// The message of a library that cannot be opened, and the end of the start.
[[noreturn]] void library_missing();
[[noreturn]] void library_list();
void autoload_load();
