// Set-user-ID rights of a program installed to reach the console's devices and ports.
// They are set aside first thing, so that every file the user names is opened with the
// user's own rights; taken back only around opening those devices and ports, and given
// up for good once they are open. Nothing happens for a program run without them.
#pragma once

// The effective user and group become the real ones; the saved ones keep the rights.
void privileges_set_aside();
// The rights set aside are effective again; false with errno set when that fails.
bool privileges_take_back();
// The real user and group become the effective and saved ones too: no way back.
// False with errno set when that fails.
bool privileges_give_up();
