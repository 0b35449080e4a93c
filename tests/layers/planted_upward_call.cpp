// A core object that calls up into the drive, as a careless change might.
void drive_reset();

void planted_machine_reset() { drive_reset(); }
