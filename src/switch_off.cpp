#include "switch_off.h"

#include <sys/stat.h>

#include <ostream>

#include "scan.h"

const char* statusLine(Ending ending)
{
    switch (ending) {
    case Ending::Usage: return "BOY, you be givin me a file path ya hear?";
    case Ending::NotOpened: return nullptr;
    case Ending::Written: return "[ZEV]Written";
    case Ending::AlreadyOff: return "[ZEV]AlreadyOff";
    case Ending::Failed: return "[ZEV]Failed";
    }
    return nullptr;
}

int exitStatus(Ending ending)
{
    switch (ending) {
    case Ending::Written: return 1;
    case Ending::AlreadyOff: return 2;
    case Ending::Usage:
    case Ending::NotOpened:
    case Ending::Failed: return 0;
    }
    return 0;
}

namespace {

// Asked of the path before opening it, because opening or reading a FIFO, a
// device or a console would wait for input or never end. The narrow C
// runtime call reads the path as the stream's own open will.
bool isRegularFile(const char* path)
{
#ifdef _WIN32
    struct _stat64 info;
    return _stat64(path, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
#endif
}

}  // namespace

bool openForUpdate(const char* path, std::fstream& settings)
{
    if (!isRegularFile(path))
        return false;
    // in|out without trunc is fopen's "r+b": the file must exist and keeps its bytes.
    settings.open(path, std::ios::in | std::ios::out | std::ios::binary);
    return settings.is_open();
}

Ending switchOff(std::iostream& settings)
{
    const ScanResult scan = scanQuickList(settings);
    switch (scan.outcome) {
    case ScanOutcome::AlreadyOff: return Ending::AlreadyOff;
    case ScanOutcome::NotFound: return Ending::Failed;
    case ScanOutcome::Found: break;
    }
    // The scan may have stopped at the end of the file, which leaves the
    // stream failed; the write goes to an absolute offset all the same.
    settings.clear();
    settings.seekp(scan.patchOffset);
    settings.put('0');
    settings.flush();
    return settings.fail() ? Ending::Failed : Ending::Written;
}
