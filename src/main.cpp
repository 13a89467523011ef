// quicklist-off: switches the "QuickList" setting of a settings file off, in
// place, and tells the caller what happened in one line on standard error and
// in the exit status.
#include <cstdio>
#include <fstream>

#include "switch_off.h"

namespace {

int end(Ending ending)
{
    if (const char* line = statusLine(ending)) {
        // Nothing is left to do if standard error is gone: the status still tells.
        (void)std::fputs(line, stderr);
        (void)std::fputc('\n', stderr);
        (void)std::fflush(stderr);
    }
    return exitStatus(ending);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2)
        return end(Ending::Usage);

    std::fstream settings;
    if (!openForUpdate(argv[1], settings))
        return end(Ending::NotOpened);

    Ending ending = switchOff(settings);

    // Closed before any message: were standard error closed by the caller, the
    // file could hold its descriptor, and the message would land in the file.
    // A close that fails may have lost the byte, so it is no success.
    settings.clear();
    settings.close();
    if (settings.fail() && ending == Ending::Written)
        ending = Ending::Failed;
    return end(ending);
}
