#include "driver.h"

#include "scan.h"

namespace {

// The ways a run can end. Each has at most one line for standard error and
// one exit status: both are the caller's contract, written down here once.
// quicklist-check ends On where quicklist-off would end Written.
enum class Ending { Usage, CheckUsage, NotOpened, Written, On, AlreadyOff, Failed };

const char* statusLine(Ending ending)  // nullptr when the run ends silently
{
    switch (ending) {
    case Ending::Usage: return "BOY, you be givin me a file path ya hear?";
    case Ending::CheckUsage: return "usage: quicklist-check SETTINGS-FILE";
    case Ending::NotOpened: return nullptr;
    case Ending::Written: return "[ZEV]Written";
    case Ending::On: return "[ZEV]On";
    case Ending::AlreadyOff: return "[ZEV]AlreadyOff";
    case Ending::Failed: return "[ZEV]Failed";
    }
    return nullptr;
}

int exitStatus(Ending ending)
{
    switch (ending) {
    case Ending::Written:
    case Ending::On: return 1;
    case Ending::AlreadyOff: return 2;
    case Ending::Usage:
    case Ending::CheckUsage:
    case Ending::NotOpened:
    case Ending::Failed: return 0;
    }
    return 0;
}

// Writes the ending's line, if it has one, and gives its exit status.
int report(Ending ending)
{
    if (const char* line = statusLine(ending))
        writeLineToStandardError(line);
    return exitStatus(ending);
}

// The scan reads the settings file as it is, block by block.
class FileSource final : public ByteSource {
public:
    explicit FileSource(SettingsFile& file) : file_(file) {}
    std::ptrdiff_t read(char* into, std::size_t size) override { return file_.read(into, size); }

private:
    SettingsFile& file_;
};

ScanResult scan(SettingsFile& settings)
{
    FileSource source(settings);
    return scanQuickList(source);
}

// Scans the open settings file and, when the setting is on, writes its "0"
// over the "1", if that "1" is still there, and forces it to the disk:
// Written only if all of that succeeded. An answer about a file that another
// process changed meanwhile is no answer.
Ending switchIfOn(SettingsFile& settings)
{
    const ScanResult found = scan(settings);
    switch (found.outcome) {
    case ScanOutcome::AlreadyOff: return settings.stillAsOpened() ? Ending::AlreadyOff : Ending::Failed;
    case ScanOutcome::NotFound: return Ending::Failed;
    case ScanOutcome::Found: break;
    }
    return settings.replaceByteDurably(found.patchOffset, '1', '0') ? Ending::Written : Ending::Failed;
}

// Scans the open settings file and tells what the switch would find, with
// the same proviso about a file changed meanwhile.
Ending lookAt(SettingsFile& settings)
{
    const ScanResult found = scan(settings);
    if (found.outcome == ScanOutcome::NotFound || !settings.stillAsOpened())
        return Ending::Failed;
    return found.outcome == ScanOutcome::Found ? Ending::On : Ending::AlreadyOff;
}

}  // namespace

int quicklistOff(int argc, const NativeChar* const argv[])
{
    prepareProcess();
    if (argc < 2)
        return report(Ending::Usage);

    SettingsFile settings;
    if (!settings.open(argv[1], Access::Update))
        return report(Ending::NotOpened);

    Ending ending = switchIfOn(settings);

    // Closed before any message, so that nothing the run writes later can
    // reach the file. A close that fails may have lost the byte: no success.
    if (!settings.close() && ending == Ending::Written)
        ending = Ending::Failed;
    return report(ending);
}

int quicklistCheck(int argc, const NativeChar* const argv[])
{
    prepareProcess();
    if (argc < 2)
        return report(Ending::CheckUsage);

    SettingsFile settings;
    if (!settings.open(argv[1], Access::Look))
        return report(Ending::NotOpened);

    const Ending ending = lookAt(settings);
    // Nothing was written, so a failed close changes no answer.
    (void)settings.close();
    return report(ending);
}
