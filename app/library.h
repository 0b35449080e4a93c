// The program library "lib.zuv" and the autoload file "autoload.zuv".
#pragma once

#include <string>

// The library text still to be typed into the keyboard (null when none).
extern const char* AutotypeText;

// Looks the identifier up; "LIST" in any case lists the library and exits.
// A found entry sets Options.dir and AutotypeText.
bool library_find(const char* identifier);
[[noreturn]] void library_list();
void autoload_load();
