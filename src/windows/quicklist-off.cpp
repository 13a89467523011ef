// quicklist-off: switches the "QuickList" setting of a settings file off, in
// place, and tells the caller what happened in one line on standard error and
// in the exit status. The run itself is quicklistOff, in driver.cpp.
#include "driver.h"

// The wide entry point (MinGW-w64 links it with -municode): the arguments
// arrive in UTF-16 as the caller wrote them, whatever the ANSI code page.
int wmain(int argc, wchar_t* argv[]) { return quicklistOff(argc, argv); }
