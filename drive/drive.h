// The 1541 drive served from a host directory, and the printer on device 4.
#pragma once

#include <cstdint>

void drive_reset();
