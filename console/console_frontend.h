// The Linux console front end of zuv.
#pragma once

#include "app/frontend.h"

extern const FrontEnd ConsoleFrontEnd;
