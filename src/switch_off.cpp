#include "switch_off.h"

#include <istream>
#include <streambuf>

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

struct ReadFailed {};

// The scan reads a std::istream. This one passes its block reads straight
// to the settings file, with no buffer of its own. A failed read is thrown,
// which the stream catches and keeps as its badbit.
class SettingsReader : public std::streambuf {
public:
    explicit SettingsReader(SettingsFile& file) : file_(file) {}

protected:
    // Fills the whole block unless the file ends: the stream takes a short
    // block for the end of the file.
    std::streamsize xsgetn(char* into, std::streamsize size) override
    {
        std::streamsize filled = 0;
        while (filled < size) {
            const std::ptrdiff_t got = file_.read(into + filled, static_cast<std::size_t>(size - filled));
            if (got < 0)
                throw ReadFailed{};
            if (got == 0)
                break;
            filled += got;
        }
        return filled;
    }

private:
    SettingsFile& file_;
};

int end(Ending ending)
{
    if (const char* line = statusLine(ending))
        writeLineToStandardError(line);
    return exitStatus(ending);
}

}  // namespace

Ending switchOff(SettingsFile& settings)
{
    SettingsReader reader(settings);
    std::istream stream(&reader);
    const ScanResult scan = scanQuickList(stream);
    switch (scan.outcome) {
    case ScanOutcome::AlreadyOff: return Ending::AlreadyOff;
    case ScanOutcome::NotFound: return Ending::Failed;
    case ScanOutcome::Found: break;
    }
    return settings.writeByteDurably(scan.patchOffset, '0') ? Ending::Written : Ending::Failed;
}

int quicklistOff(int argc, const NativeChar* const argv[])
{
    prepareProcess();
    if (argc < 2)
        return end(Ending::Usage);

    SettingsFile settings;
    if (!settings.open(argv[1]))
        return end(Ending::NotOpened);

    Ending ending = switchOff(settings);

    // Closed before any message, so that nothing the run writes later can
    // reach the file. A close that fails may have lost the byte: no success.
    if (!settings.close() && ending == Ending::Written)
        ending = Ending::Failed;
    return end(ending);
}
