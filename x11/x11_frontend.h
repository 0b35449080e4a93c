// The X11 front end of xzuv.
#pragma once

#include "core/frontend.h"

extern const FrontEnd X11FrontEnd;
