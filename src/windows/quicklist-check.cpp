// quicklist-check: tells whether quicklist-off would switch the "QuickList"
// setting of a settings file off, without ever writing it, in one line on
// standard error and in the exit status. The run itself is quicklistCheck,
// in driver.cpp.
#include "driver.h"

// The wide entry point, as quicklist-off's.
int wmain(int argc, wchar_t* argv[]) { return quicklistCheck(argc, argv); }
