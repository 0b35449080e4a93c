// Files replaced whole. The new content goes to a temporary file in the target's
// directory, named ".NAME.zuv-XXXXXX" (NAME the target's name, cut to fit, XXXXXX six
// letters or digits), created for this user alone and locked while it is written; it
// is flushed, renamed over the target, and the directory is flushed after the rename,
// so that a crash of the host leaves the old file or the new one, never a part. A
// temporary file that a killed process left behind is no longer locked: the next start
// recognises it by its name and removes it (replace_remove_stale).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// The unique part of a temporary file's name: six letters or digits and a NUL.
constexpr int REPLACE_UNIQUE_SIZE = 7;

// The temporary file's name for a target and a unique part.
std::string replace_temporary_name(const char* target, const char* unique);

// Creates, locks and opens for writing a new temporary file for `target` in the
// directory `dir` (a descriptor, or AT_FDCWD), mode 0600; its unique part goes to
// `unique`. The descriptor, or -1 with errno set.
int replace_create(int dir, const char* target, char unique[REPLACE_UNIQUE_SIZE]);
// Flushes and closes the temporary file (`fd`), renames it over the target and flushes
// the directory. False with errno set when any step fails; the temporary file is
// removed then and the target left as it was.
bool replace_commit(int dir, int fd, const char* target, const char* unique);
// Closes (when `fd` is 0 or more) and removes the temporary file.
void replace_abandon(int dir, int fd, const char* target, const char* unique);

// Writes `size` bytes to the file at `path` through a temporary file beside it, with
// the permissions `mode`. False with errno set when it could not be written; the old
// file then stays as it was.
bool replace_file_with(const char* path, const void* data, size_t size, mode_t mode);

// Removes the temporary files that processes which ended without finishing them left in
// `dir`: those of `target`, or of any name when `target` is null. Only regular files of
// this user that no process holds locked, and only under the names this module gives.
void replace_remove_stale(int dir, const char* target);
// Removes those of the file at `path` beside it.
void replace_remove_stale_beside(const char* path);

// Flushes a directory's entries (after a rename in it); false with errno set.
bool replace_sync_directory(int dir);

// Writes all bytes, going on after partial writes; the count the host took (a regular
// file that takes nothing sets ENOSPC).
size_t replace_write_all(int fd, const void* data, size_t size);
