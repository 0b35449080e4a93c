// Placeholder until the X11 front end lands.
#include "x11/x11_frontend.h"

const FrontEnd X11FrontEnd = [] {
    FrontEnd front = NullFrontEnd;
    front.reports_halt_opcodes = true;
    front.reports_drive_errors = true;
    return front;
}();
