#include "driver.h"

#include "scan.h"

namespace {

// The ways a run can end. Each has at most one line for standard error and
// one exit status: both are the caller's contract, written down here once.
// quicklist-check ends On where quicklist-off would end Written; where it
// has no answer, it says why, behind the tag of Failed, so that a caller
// that compares the tag still can. quicklist-off says no more than Failed,
// or nothing for a file it could not open, as its callers expect.
enum class Ending {
    Usage,
    CheckUsage,
    NotOpened,
    Written,
    On,
    AlreadyOff,
    Failed,
    // quicklist-check's status 0, by its reason:
    NoSuchFile,
    AccessDenied,
    FolderDenied,
    NotAFile,
    UnusablePath,
    HeldWithoutSharing,
    NotOpenedOtherwise,
    NoSettingLine,
    NeitherDigit,
    ReadError,
    ChangedDuringTheLook,
};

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
    case Ending::NoSuchFile: return "[ZEV]Failed: no such file";
    case Ending::AccessDenied: return "[ZEV]Failed: access denied: this account may not read the file";
    case Ending::FolderDenied: return "[ZEV]Failed: access denied: this account may not look into a folder on the way";
    case Ending::NotAFile: return "[ZEV]Failed: not a file: a folder, a device or a pipe";
    case Ending::UnusablePath: return "[ZEV]Failed: the path names no file: malformed, too long, or a loop of links";
    case Ending::HeldWithoutSharing: return "[ZEV]Failed: another program holds the file and lets no one read it";
    case Ending::NotOpenedOtherwise: return "[ZEV]Failed: the file could not be opened";
    case Ending::NoSettingLine: return "[ZEV]Failed: no QuickList line before the first line holding }";
    case Ending::NeitherDigit: return "[ZEV]Failed: the QuickList line holds neither 1 nor 0";
    case Ending::ReadError: return "[ZEV]Failed: the file could not be read: a disk or network error";
    case Ending::ChangedDuringTheLook: return "[ZEV]Failed: another process changed the file during the look";
    }
    return nullptr;
}

int exitStatus(Ending ending)
{
    switch (ending) {
    case Ending::Written:
    case Ending::On: return 1;
    case Ending::AlreadyOff: return 2;
    default: return 0;
    }
}

// Writes the ending's line, if it has one, and gives its exit status.
int report(Ending ending)
{
    if (const char* line = statusLine(ending))
        writeLineToStandardError(line);
    return exitStatus(ending);
}

// quicklist-check's ending for a file that would not open, or whose read
// failed, by the system's reason.
Ending lookFailure(FileError error)
{
    switch (error) {
    case FileError::NoSuchFile: return Ending::NoSuchFile;
    case FileError::AccessDenied: return Ending::AccessDenied;
    case FileError::FolderRefused: return Ending::FolderDenied;
    case FileError::NotRegularFile: return Ending::NotAFile;
    case FileError::UnusablePath: return Ending::UnusablePath;
    case FileError::HeldByAnother: return Ending::HeldWithoutSharing;
    case FileError::Io: return Ending::ReadError;
    case FileError::Changed: return Ending::ChangedDuringTheLook;
    case FileError::None:
    case FileError::Other: break;
    }
    return Ending::NotOpenedOtherwise;
}

// The scan reads the settings file as it is, block by block, and keeps the
// reason of a read that failed.
class FileSource final : public ByteSource {
public:
    explicit FileSource(SettingsFile& file) : file_(file) {}
    std::ptrdiff_t read(char* into, std::size_t size) override { return file_.read(into, size, failure_); }
    FileError failure() const { return failure_; }

private:
    SettingsFile& file_;
    FileError failure_ = FileError::None;
};

// Scans the open settings file and, when the setting is on, writes its "0"
// over the "1", if that "1" is still there, and forces it to the disk:
// Written only if all of that succeeded. An answer about a file that another
// process changed meanwhile is no answer. Where the path no longer names the
// file that was scanned (an editor saved a new one over it by rename), the
// run writes nothing: that file may still be another path's.
Ending switchIfOn(SettingsFile& settings)
{
    FileSource source(settings);
    const ScanResult found = scanQuickList(source);
    if (found.outcome == ScanOutcome::NotFound || !settings.stillAsOpened())
        return Ending::Failed;
    if (found.outcome == ScanOutcome::AlreadyOff)
        return Ending::AlreadyOff;
    if (!settings.replaceByte(found.patchOffset, '1', '0') || !settings.flush() || !settings.stillAsOpened())
        return Ending::Failed;
    return Ending::Written;
}

// Scans the open settings file and tells what the switch would find, with
// the same proviso about a file changed meanwhile, or why there is no answer.
Ending lookAt(SettingsFile& settings)
{
    FileSource source(settings);
    const ScanResult found = scanQuickList(source);
    if (found.outcome == ScanOutcome::NotFound) {
        switch (found.noAnswer) {
        case NoAnswer::NoSettingLine: return Ending::NoSettingLine;
        case NoAnswer::NeitherDigit: return Ending::NeitherDigit;
        case NoAnswer::ReadFailed: return lookFailure(source.failure());
        }
    }
    if (!settings.stillAsOpened())
        return Ending::ChangedDuringTheLook;
    return found.outcome == ScanOutcome::Found ? Ending::On : Ending::AlreadyOff;
}

}  // namespace

int quicklistOff(int argc, const NativeChar* const argv[])
{
    prepareProcess();
    if (argc < 2)
        return report(Ending::Usage);

    SettingsFile settings;
    if (settings.open(argv[1], Access::Update) != FileError::None)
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
    if (const FileError opened = settings.open(argv[1], Access::Look); opened != FileError::None)
        return report(lookFailure(opened));

    const Ending ending = lookAt(settings);
    // Nothing was written, so a failed close changes no answer.
    (void)settings.close();
    return report(ending);
}
