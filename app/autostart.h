// A file named on the command line instead of a library entry: a program file, a 1541
// disk image or a directory, made the drive's disk and started by typed commands.
#pragma once

#include <cstdint>
#include <string>

// The absolute path of the file or directory `identifier` names, taken from
// `start_directory` (where the program was started) and else from the current
// directory; empty when it names neither.
std::string autostart_locate(const char* identifier, const std::string& start_directory);

// Makes what `path` names the drive's disk and sets the text that starts it:
//   a directory is served, nothing is typed;
//   a disk image (by its size, or named *.d64) is attached as drive 8 and its first
//   program loaded with ,8,1 and started;
//   a program file is served in its directory under autostart_drive_name, loaded with
//   ,8,1 and started.
// The file's directory becomes the working directory (Options.dir). A file that is
// none of these ends the start with a message.
void autostart_prepare(const std::string& path);

// The name a program file is served under: its host name without ".prg", in lower
// case, each character the typed LOAD cannot address as "-", cut to a drive name.
std::string autostart_drive_name(const std::string& host_name);

// What is typed after the load of a program: RUN for one at the start of Basic ($0801),
// else SYS at its load address.
std::string autostart_start_command(uint16_t load_address);
