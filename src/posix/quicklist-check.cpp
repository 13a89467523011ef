// quicklist-check: tells whether quicklist-off would switch the "QuickList"
// setting of a settings file off, without ever writing it, in one line on
// standard error and in the exit status. The run itself is quicklistCheck,
// in driver.cpp.
#include "driver.h"

int main(int argc, char* argv[]) { return quicklistCheck(argc, argv); }
