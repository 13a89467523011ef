// The driver: the run's story, its work on the settings file, and the ways
// a run can end.
#pragma once

#include "system.h"

// Each ending has at most one line for standard error and one exit status;
// both are the caller's contract, written down once, in switch_off.cpp.
enum class Ending { Usage, NotOpened, Written, AlreadyOff, Failed };

const char* statusLine(Ending ending);  // nullptr when the run ends silently
int exitStatus(Ending ending);

// Scans the open settings file and, when the setting is on, writes its "0"
// over the "1" and forces it to the disk: Written only if all of that succeeded.
Ending switchOff(SettingsFile& settings);

// The whole run, from the arguments as the system hands them over to the
// exit status.
int quicklistOff(int argc, const NativeChar* const argv[]);
