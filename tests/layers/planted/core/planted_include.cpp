// A core source that includes a drive header, as a careless change might.
#include "core/cpu.h"
#include "drive/drive.h"
