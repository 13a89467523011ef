// quicklist-off: switches the "QuickList" setting of a settings file off, in
// place, and tells the caller what happened in one line on standard error and
// in the exit status. The run itself is quicklistOff, in driver.cpp.
#include "driver.h"

int main(int argc, char* argv[]) { return quicklistOff(argc, argv); }
