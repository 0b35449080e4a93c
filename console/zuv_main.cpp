#include "app/startup.h"
#include "chips/sid/fm/sid_fm.h"
#include "console/console_frontend.h"

int main(int argc, char** argv) { return zuv_main(argc, argv, ConsoleFrontEnd, FmSidBackend); }
