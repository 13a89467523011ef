// The system layer on Windows: the Win32 API itself, wide-character paths
// throughout, and no C runtime file function.
#include "system.h"

// The SDK's <windows.h> would otherwise define min and max as macros, which
// break std::min; and the rest of what it brings is not used. (MinGW-w64's
// libstdc++ defines NOMINMAX already.)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

#include "windows_errors.h"
#include "windows_file_identity.h"
#include "windows_paths.h"

namespace {

static_assert(windowsPaths::kMaxPath == MAX_PATH, "the path rules' MAX_PATH is the SDK's");

// Static storage for the full path and its prefixed form: nothing is
// allocated. The file's path_ points here, which is why a process has one
// SettingsFile open at a time.
wchar_t fullPath[windowsPaths::kPathRoom];
wchar_t prefixedPath[windowsPaths::kPathRoom];

using windowsErrors::reasonOf;

// Each code of windows_errors.h is the SDK's.
static_assert(
    windowsErrors::kFileNotFound == ERROR_FILE_NOT_FOUND && windowsErrors::kPathNotFound == ERROR_PATH_NOT_FOUND &&
        windowsErrors::kAccessDenied == ERROR_ACCESS_DENIED && windowsErrors::kInvalidDrive == ERROR_INVALID_DRIVE &&
        windowsErrors::kWriteProtect == ERROR_WRITE_PROTECT && windowsErrors::kNotReady == ERROR_NOT_READY &&
        windowsErrors::kCrc == ERROR_CRC && windowsErrors::kSectorNotFound == ERROR_SECTOR_NOT_FOUND &&
        windowsErrors::kWriteFault == ERROR_WRITE_FAULT && windowsErrors::kReadFault == ERROR_READ_FAULT &&
        windowsErrors::kGenFailure == ERROR_GEN_FAILURE &&
        windowsErrors::kSharingViolation == ERROR_SHARING_VIOLATION &&
        windowsErrors::kLockViolation == ERROR_LOCK_VIOLATION &&
        windowsErrors::kHandleDiskFull == ERROR_HANDLE_DISK_FULL && windowsErrors::kBadNetpath == ERROR_BAD_NETPATH &&
        windowsErrors::kNetnameDeleted == ERROR_NETNAME_DELETED && windowsErrors::kBadNetName == ERROR_BAD_NET_NAME &&
        windowsErrors::kDiskFull == ERROR_DISK_FULL && windowsErrors::kInvalidName == ERROR_INVALID_NAME &&
        windowsErrors::kBadPathname == ERROR_BAD_PATHNAME &&
        windowsErrors::kFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE &&
        windowsErrors::kUnexpNetErr == ERROR_UNEXP_NET_ERR && windowsErrors::kDirectory == ERROR_DIRECTORY &&
        windowsErrors::kIoDevice == ERROR_IO_DEVICE &&
        windowsErrors::kCantResolveFilename == ERROR_CANT_RESOLVE_FILENAME,
    "the error codes are the SDK's");

FileError lastError() { return reasonOf(GetLastError()); }

// The path to open, or nullptr with the reason when it names no file on a
// drive or a share (windows_paths.h). A verbatim path (\\?\...) is opened as
// it is spelled: GetFullPathNameW would normalise it, dropping trailing
// dots and spaces and folding "..", and so name another file. Any other
// path is made full, which is where Windows maps a device name (CON, or
// con.ini in a folder before Windows 11) to \\.\CON, and a long one is put
// behind \\?\, so that it opens without the long-path setting.
const wchar_t* pathToOpen(const wchar_t* path, FileError& failure)
{
    if (windowsPaths::isVerbatim(path)) {
        failure = FileError::NotRegularFile;
        return windowsPaths::namesDiskFile(path) ? path : nullptr;
    }
    const DWORD length = GetFullPathNameW(path, static_cast<DWORD>(windowsPaths::kPathRoom), fullPath, nullptr);
    if (length == 0 || length >= windowsPaths::kPathRoom) {
        failure = FileError::UnusablePath;
        return nullptr;
    }
    if (!windowsPaths::namesDiskFile(fullPath)) {
        failure = FileError::NotRegularFile;
        return nullptr;
    }
    return windowsPaths::openedForm(fullPath, length, prefixedPath);
}

// How every path that the caller gave is opened. SECURITY_IDENTIFICATION:
// should the path lead to a named pipe after all (through a link, say), its
// server may learn who the caller is, never act as the caller, who may be
// SYSTEM.
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// Opens the existing file at the path, as asked: kNoFile where it did not
// open (CreateFileW's INVALID_HANDLE_VALUE), with GetLastError's reason.
HANDLE openExisting(const wchar_t* path, DWORD rights, DWORD sharing)
{
    const HANDLE handle = CreateFileW(path, rights, sharing, nullptr, OPEN_EXISTING, kOpenFlags, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kNoFile : handle;
}

// Standard error's handle: kNoFile where the process has none (GetStdHandle
// gives NULL for one never set and INVALID_HANDLE_VALUE when it fails).
HANDLE standardErrorHandle()
{
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    return handle == INVALID_HANDLE_VALUE ? kNoFile : handle;
}

using windowsFiles::FileIdentity;

windowsFiles::FileTime timeOf(const FILETIME& time) { return {time.dwLowDateTime, time.dwHighDateTime}; }

// The file's information, and its identity: FILE_ID_INFO's where the system
// and the file system give it, the information's own otherwise.
bool describe(HANDLE file, BY_HANDLE_FILE_INFORMATION& info, FileIdentity& identity)
{
    if (!GetFileInformationByHandle(file, &info))
        return false;
    FILE_ID_INFO ids{};
    identity =
        GetFileInformationByHandleEx(file, FileIdInfo, &ids, sizeof ids)
            ? windowsFiles::fromFileIdInfo(ids.VolumeSerialNumber, ids.FileId.Identifier, timeOf(info.ftCreationTime))
            : windowsFiles::fromHandleInformation(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                                                  timeOf(info.ftCreationTime));
    return true;
}

std::int64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& file)
{
    return static_cast<std::int64_t>((std::uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow);
}

// Opens the path as asked. OPEN_EXISTING: never created or truncated. For
// an update, shared for reading only, which is how the file is held: while
// the run has it, nobody can open it to write, truncate, rename or delete
// it, and a file that another process has open for writing (or holds
// without sharing) is not opened. Such a file is waited for, the open
// retried, as another run is while it holds it; what opens at last is the
// file that the path names then. A look shares everything and never
// waits: a file held without sharing is its sharing violation at once,
// HeldByAnother.
HANDLE openFor(const wchar_t* path, Access access)
{
    if (access == Access::Look)
        return openExisting(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    const DWORD start = GetTickCount();
    for (;;) {
        const HANDLE handle = openExisting(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
        if (handle != kNoFile || GetLastError() != ERROR_SHARING_VIOLATION ||
            GetTickCount() - start >= kHeldFileWaitMilliseconds)
            return handle;
        Sleep(kHeldFileRetryMilliseconds);
    }
}

// An open settings file: its handle (kNoFile for none), its information
// and its identity; or why there is none.
struct Held {
    HANDLE handle = kNoFile;
    BY_HANDLE_FILE_INFORMATION info{};
    FileIdentity identity;
    FileError error = FileError::None;
};

Held nothingHeld(HANDLE handle, FileError error)
{
    if (handle != kNoFile)
        (void)CloseHandle(handle);
    Held none;
    none.error = error;
    return none;
}

// Why the path did not open: CreateFileW refuses a folder (which it opens
// only when asked to) as it refuses a file it may not open, so a refusal of
// access is told apart by asking what the path names. A file's attributes
// are given by the file or by the listing of its folder: where they too are
// refused, the folder refuses the account a look.
FileError openRefused(const wchar_t* path)
{
    const FileError error = lastError();
    if (error != FileError::AccessDenied)
        return error;
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError() == FileError::AccessDenied ? FileError::FolderRefused : error;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileError::NotRegularFile : error;
}

// Opens the path as asked, if it names a file on a drive or a share: a
// device path is refused before anything is opened. Whatever the path named
// by the time of the open, what was opened must be a file on a disk, and no
// folder.
Held openDiskFile(const wchar_t* target, Access access)
{
    Held opened;
    opened.handle = openFor(target, access);
    if (opened.handle == kNoFile)
        return nothingHeld(kNoFile, openRefused(target));
    if (GetFileType(opened.handle) != FILE_TYPE_DISK)
        return nothingHeld(opened.handle, FileError::NotRegularFile);
    if (!describe(opened.handle, opened.info, opened.identity))
        return nothingHeld(opened.handle, lastError());
    if ((opened.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return nothingHeld(opened.handle, FileError::NotRegularFile);
    return opened;
}

// A standard error redirected into the settings file (2>>file) would make
// it longer: the run's line goes nowhere, and the status still tells.
void keepStandardErrorOut(const FileIdentity& file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    FileIdentity standardError;
    const HANDLE errorHandle = standardErrorHandle();
    if (errorHandle != kNoFile && GetFileType(errorHandle) == FILE_TYPE_DISK &&
        describe(errorHandle, info, standardError) && windowsFiles::sameFile(standardError, file))
        (void)SetStdHandle(STD_ERROR_HANDLE, kNoFile);
}

// A function of a module that every process has loaded (KERNEL32, ntdll),
// looked up by name: nullptr where this Windows lacks it.
template <class Function>
Function lookUp(const wchar_t* module, const char* name)
{
    const FARPROC found = GetProcAddress(GetModuleHandleW(module), name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// Whether the process runs with an administrator's rights: its token is
// elevated, as Windows says of one that holds the Administrators group or a
// privilege that only administrators hold, SYSTEM's among them; a user's
// token, and an administrator's limited one under UAC, is not. Asked of
// ntdll, which every process has loaded, rather than through ADVAPI32,
// which the exe would otherwise load for this alone; about the process's
// own token, by its pseudo-handle (Windows 8 and later: on Windows 7 the
// question fails, and the answer is no).
bool runsWithAdministratorsRights()
{
    using QueryToken = LONG(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    const auto query = lookUp<QueryToken>(L"ntdll.dll", "NtQueryInformationToken");
    TOKEN_ELEVATION elevation{};
    ULONG size = 0;
    return query != nullptr &&
           query(GetCurrentProcessToken(), TokenElevation, &elevation, sizeof elevation, &size) >= 0 &&
           elevation.TokenIsElevated != 0;
}

// A run with an administrator's rights, as deployment tools start it,
// follows no junction that a user without them made (RedirectionGuard,
// whose policy Microsoft gives from Windows 8.1 on): otherwise a user who
// swaps a folder of their own profile for a junction while a SYSTEM run is
// under way could send it into any folder. A Windows that refuses the
// policy or lacks the call (Windows 7) runs on as before. A user's own run
// keeps following the links of their own making.
void trustOnlyAdministratorsLinks()
{
    if (!runsWithAdministratorsRights())
        return;
    using SetPolicy = BOOL(WINAPI*)(PROCESS_MITIGATION_POLICY, PVOID, SIZE_T);
    const auto setPolicy = lookUp<SetPolicy>(L"kernel32.dll", "SetProcessMitigationPolicy");
    if (setPolicy == nullptr)
        return;
    PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY policy{};
    policy.EnforceRedirectionTrust = 1;
    (void)setPolicy(ProcessRedirectionTrustPolicy, &policy, sizeof policy);
}

}  // namespace

// An unattended run (an installer, a scheduled task, a service) must never
// wait for a click: a drive without its disk fails the open instead of
// asking "There is no disk in the drive", and a crash ends the process
// instead of showing the error-reporting dialog. The standard handles need
// nothing, as a file's handle is never one of them.
void prepareProcess()
{
    (void)SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    trustOnlyAdministratorsLinks();
}

void writeLineToStandardError(std::string_view line)
{
    const HANDLE standardError = standardErrorHandle();
    if (standardError == kNoFile)
        return;
    char whole[kLongestWholeLine + 2];
    const std::size_t length = std::min(line.size(), kLongestWholeLine);
    std::copy_n(line.data(), length, whole);
    std::copy_n("\r\n", 2, whole + length);
    DWORD written = 0;
    (void)WriteFile(standardError, whole, static_cast<DWORD>(length + 2), &written, nullptr);
}

SettingsFile::~SettingsFile() { (void)close(); }

FileError SettingsFile::open(const wchar_t* path, Access access)
{
    FileError failure = FileError::None;
    const wchar_t* const target = pathToOpen(path, failure);
    if (target == nullptr)
        return failure;
    const Held file = openDiskFile(target, access);
    if (file.handle == kNoFile)
        return file.error;
    handle_ = file.handle;
    path_ = target;
    length_ = sizeOf(file.info);
    keepStandardErrorOut(file.identity);
    return FileError::None;
}

std::ptrdiff_t SettingsFile::read(char* into, std::size_t size, FileError& failure)
{
    // Never past the length of the open.
    const auto left = static_cast<std::uint64_t>(std::max<std::int64_t>(length_ - position_, 0));
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::uint64_t>({size, left, DWORD{1} << 30}));
    if (asked == 0)
        return 0;
    if (!ReadFile(handle_, into, asked, &got, nullptr)) {
        failure = lastError();
        return -1;
    }
    if (got == 0) {
        // A file that ends before its length of the open was cut short meanwhile.
        failure = FileError::Changed;
        return -1;
    }
    position_ += got;
    return static_cast<std::ptrdiff_t>(got);
}

bool SettingsFile::replaceByte(std::int64_t offset, char expected, char value)
{
    if (offset < 0 || offset >= length_)
        return false;
    const auto at = [offset] {
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
        position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        return position;
    };
    // The byte must still be there; no other process can write the file
    // while the run holds it, so it stays so until the write.
    char found = 0;
    DWORD got = 0;
    OVERLAPPED readAt = at();
    if (!ReadFile(handle_, &found, 1, &got, &readAt) || got != 1 || found != expected)
        return false;
    DWORD written = 0;
    OVERLAPPED writeAt = at();
    return WriteFile(handle_, &value, 1, &written, &writeAt) && written == 1;
}

bool SettingsFile::flush() { return FlushFileBuffers(handle_) != 0; }

bool SettingsFile::stillAsOpened() const
{
    // Sharing keeps writers out of the file, and, as it is held for update
    // without FILE_SHARE_DELETE, anyone who would rename or delete it: the
    // file can't be saved by rename while the run holds it. Not the links
    // and junctions on its path: the path is opened again, for its
    // attributes only, sharing everything, and must name the same file.
    const HANDLE named =
        openExisting(path_, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (named == kNoFile)
        return false;
    BY_HANDLE_FILE_INFORMATION now{};
    BY_HANDLE_FILE_INFORMATION held{};
    FileIdentity nowIdentity;
    FileIdentity heldIdentity;
    const bool same = describe(named, now, nowIdentity) && describe(handle_, held, heldIdentity) &&
                      windowsFiles::sameFile(nowIdentity, heldIdentity) && sizeOf(held) == length_;
    (void)CloseHandle(named);
    return same;
}

bool SettingsFile::close()
{
    if (handle_ == kNoFile)
        return true;
    const BOOL closed = CloseHandle(handle_);
    handle_ = kNoFile;
    return closed != 0;
}
