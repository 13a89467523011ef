// The driver's work on the settings file, and the ways a run can end.
#pragma once

#include <iosfwd>

// Each ending has at most one line for standard error and one exit status;
// both are the caller's contract, written down once, in switch_off.cpp.
enum class Ending { Usage, NotOpened, Written, AlreadyOff, Failed };

const char* statusLine(Ending ending);  // nullptr when the run ends silently
int exitStatus(Ending ending);

// Opens an existing regular file, or a link to one, for reading and writing
// in binary; never creates, truncates or waits on anything else.
bool openForUpdate(const char* argument, std::fstream& settings);

// Scans the settings and, when the setting is on, writes its "0" over the
// "1" and flushes it: Written only if every step of that succeeded.
Ending switchOff(std::iostream& settings);
