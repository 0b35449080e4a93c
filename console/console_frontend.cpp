// Placeholder until the console front end lands.
#include "console/console_frontend.h"

const FrontEnd ConsoleFrontEnd = [] {
    FrontEnd front = NullFrontEnd;
    front.console_io = true;
    return front;
}();
