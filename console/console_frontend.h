// The Linux console front end of zuv.
#pragma once

#include "core/frontend.h"

extern const FrontEnd ConsoleFrontEnd;
