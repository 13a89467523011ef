#include "switch_off.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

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

// Windows hands the narrow argument over in the active code page, which the
// manifest makes UTF-8; a std::filesystem::path built from a plain narrow
// string would read it otherwise, so it is read as UTF-8, and an argument
// that is not UTF-8 names no file. Elsewhere the bytes pass to the file
// system unchanged. (The handler exists only on Windows: on Linux it alone
// would add a tenth to the program's start-up time.)
bool toPath(const char* argument, std::filesystem::path& path)
{
#ifdef _WIN32
    try {
        path = std::filesystem::u8path(argument);
    } catch (const std::exception&) {
        return false;
    }
#else
    path = argument;
#endif
    return true;
}

}  // namespace

bool openForUpdate(const char* argument, std::fstream& settings)
{
    std::filesystem::path path;
    if (!toPath(argument, path))
        return false;
    // Asked before opening, because reading a FIFO, a device or a console
    // would wait for input or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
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
