// The two programs' runs, from the arguments as the system hands them over
// to the exit status: quicklist-off switches the setting off, quicklist-check
// only tells what quicklist-off would do. Both scan the file the same way.
#pragma once

#include "system.h"

int quicklistOff(int argc, const NativeChar* const argv[]);
int quicklistCheck(int argc, const NativeChar* const argv[]);
