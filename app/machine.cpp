#include "app/machine.h"

#include <cstring>

#include "core/frontend.h"

namespace {

// The records as the program has them before its start-up (constant-initialised).
const Machine CleanMachine = [] {
    Machine m;
    machine_capture(m);
    return m;
}();

// The running machine while it changes places with another.
Machine Swapped;

// What the front end and the renderer keep of the picture belongs to the machine that
// drew it: the next frame is drawn in full.
void forget_picture()
{
    vic_forget_text_lines();
    LastBorderSent = -1;
    Front->reset_output();
}

}  // namespace

void machine_capture(Machine& into)
{
#define CAPTURE(member, record) memcpy(&into.member, &record, sizeof into.member);
    MACHINE_PARTS(CAPTURE)
#undef CAPTURE
}

void machine_install(const Machine& from)
{
#define INSTALL(member, record) memcpy(&record, &from.member, sizeof from.member);
    MACHINE_PARTS(INSTALL)
#undef INSTALL
    forget_picture();
}

void machine_swap(Machine& other)
{
    machine_capture(Swapped);
    machine_install(other);
    other = Swapped;
}

const Machine& machine_clean() { return CleanMachine; }
