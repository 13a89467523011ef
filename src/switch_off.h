// The driver: the run's story, from the arguments to the exit status.
#pragma once

#include "system.h"

// The whole run, from the arguments as the system hands them over to the
// exit status.
int quicklistOff(int argc, const NativeChar* const argv[]);
