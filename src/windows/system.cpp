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
#include <cstring>

#include "windows/paths.h"

namespace {

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

static_assert(windowsPaths::kMaxPath == MAX_PATH, "the path rules' MAX_PATH is the SDK's");

// Static storage for the full path and its prefixed form: nothing is allocated.
wchar_t fullPath[windowsPaths::kPathRoom];
wchar_t prefixedPath[windowsPaths::kPathRoom];

// The path to open, or nullptr when it names no file on a drive or a share
// (windows/paths.h). A verbatim path (\\?\...) is opened as it is spelled:
// GetFullPathNameW would normalise it, dropping trailing dots and spaces and
// folding "..", and so name another file. Any other path is made full,
// which is where Windows maps a device name (CON, or con.ini in a folder
// before Windows 11) to \\.\CON, and a long one is put behind \\?\, so
// that it opens without the long-path setting.
const wchar_t* pathToOpen(const wchar_t* path)
{
    if (windowsPaths::isVerbatim(path))
        return windowsPaths::namesDiskFile(path) ? path : nullptr;
    const DWORD length = GetFullPathNameW(path, static_cast<DWORD>(windowsPaths::kPathRoom), fullPath, nullptr);
    if (length == 0 || length >= windowsPaths::kPathRoom || !windowsPaths::namesDiskFile(fullPath))
        return nullptr;
    return windowsPaths::openedForm(fullPath, length, prefixedPath);
}

// How every path that the caller gave is opened. SECURITY_IDENTIFICATION:
// should the path lead to a named pipe after all (through a link, say), its
// server may learn who the caller is, never act as the caller, who may be
// SYSTEM.
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// What tells one open file from another. FILE_ID_INFO (Windows 8 and
// later) has the volume's 64-bit serial and a 128-bit id, which ReFS needs:
// its 64-bit index is not unique. Where the system or the file system
// doesn't give it, BY_HANDLE_FILE_INFORMATION's serial and index stand in.
struct FileIdentity {
    std::uint64_t volume = 0;
    unsigned char id[16] = {};
    FILETIME created{};
};

// The file's information, and its identity from that and from FILE_ID_INFO.
bool describe(HANDLE file, BY_HANDLE_FILE_INFORMATION& info, FileIdentity& identity)
{
    if (!GetFileInformationByHandle(file, &info))
        return false;
    FILE_ID_INFO ids{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &ids, sizeof ids)) {
        identity.volume = ids.VolumeSerialNumber;
        std::memcpy(identity.id, ids.FileId.Identifier, sizeof identity.id);
    } else {
        identity.volume = info.dwVolumeSerialNumber;
        const std::uint64_t index = std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
        std::memcpy(identity.id, &index, sizeof index);
    }
    identity.created = info.ftCreationTime;
    return true;
}

// A volume serial of 0 tells no volume from another: Wine gives it to each
// Unix file system mounted below a drive, whose ids are inode numbers that
// repeat from one to the next. There the creation time must match too
// (Wine's is the inode's change time); a file whose times moved between
// the two looks is taken for another, and the run gives no answer about it.
bool sameFile(const FileIdentity& a, const FileIdentity& b)
{
    if (a.volume != b.volume || std::memcmp(a.id, b.id, sizeof a.id) != 0)
        return false;
    return a.volume != 0 ||
           (a.created.dwLowDateTime == b.created.dwLowDateTime && a.created.dwHighDateTime == b.created.dwHighDateTime);
}

std::int64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& file)
{
    return static_cast<std::int64_t>((std::uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow);
}

// Opens the path as asked. OPEN_EXISTING: never created or truncated. For
// an update, shared for reading only: while the run holds the file, nobody
// can open it to write, truncate, rename or delete it, and a file that
// another process has open for writing (or holds without sharing) is not
// opened. Such a file is waited for a bounded time, as another run is while
// it holds it. A look shares everything, and takes a file held without
// sharing for one that can't be opened.
HANDLE openFor(const wchar_t* path, Access access)
{
    if (access == Access::Look)
        return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, kOpenFlags, nullptr);
    const DWORD start = GetTickCount();
    for (;;) {
        const HANDLE handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          kOpenFlags, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
            GetTickCount() - start >= kHeldFileWaitMilliseconds)
            return handle;
        Sleep(kHeldFileRetryMilliseconds);
    }
}

}  // namespace

// An unattended run (an installer, a scheduled task, a service) must never
// wait for a click: a drive without its disk fails the open instead of
// asking "There is no disk in the drive", and a crash ends the process
// instead of showing the error-reporting dialog.
void prepareProcess() { (void)SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX); }

void writeLineToStandardError(std::string_view line)
{
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    if (standardError == nullptr || standardError == INVALID_HANDLE_VALUE)
        return;
    char whole[128];  // the program's lines are short constants
    const std::size_t length = std::min(line.size(), sizeof whole - 2);
    std::memcpy(whole, line.data(), length);
    std::memcpy(whole + length, "\r\n", 2);
    DWORD written = 0;
    (void)WriteFile(standardError, whole, static_cast<DWORD>(length + 2), &written, nullptr);
}

SettingsFile::~SettingsFile() { (void)close(); }

bool SettingsFile::open(const wchar_t* path, Access access)
{
    // A device path is refused before anything is opened; a folder fails
    // the open itself.
    const wchar_t* const target = pathToOpen(path);
    if (target == nullptr)
        return false;
    const HANDLE handle = openFor(target, access);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    path_ = target;
    // The check that makes it safe: whatever the path named by now, what was
    // opened must be a file on a disk.
    BY_HANDLE_FILE_INFORMATION opened{};
    FileIdentity openedIdentity;
    if (GetFileType(handle) != FILE_TYPE_DISK || !describe(handle, opened, openedIdentity) ||
        (opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        (void)close();
        return false;
    }
    length_ = sizeOf(opened);
    // A standard error redirected into the settings file (2>>file) would
    // make it longer: the run's line goes nowhere, and the status still tells.
    BY_HANDLE_FILE_INFORMATION standardError{};
    FileIdentity standardErrorIdentity;
    const HANDLE errorHandle = GetStdHandle(STD_ERROR_HANDLE);
    if (errorHandle != nullptr && errorHandle != INVALID_HANDLE_VALUE && GetFileType(errorHandle) == FILE_TYPE_DISK &&
        describe(errorHandle, standardError, standardErrorIdentity) && sameFile(standardErrorIdentity, openedIdentity))
        (void)SetStdHandle(STD_ERROR_HANDLE, nullptr);
    return true;
}

std::ptrdiff_t SettingsFile::read(char* into, std::size_t size)
{
    // Never past the length of the open.
    const auto left = static_cast<std::uint64_t>(std::max<std::int64_t>(length_ - position_, 0));
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::uint64_t>({size, left, DWORD{1} << 30}));
    if (asked == 0)
        return 0;
    if (!ReadFile(toHandle(handle_), into, asked, &got, nullptr) || got == 0)
        return -1;
    position_ += got;
    return static_cast<std::ptrdiff_t>(got);
}

bool SettingsFile::replaceByteDurably(std::int64_t offset, char expected, char value)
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
    if (!ReadFile(toHandle(handle_), &found, 1, &got, &readAt) || got != 1 || found != expected)
        return false;
    DWORD written = 0;
    OVERLAPPED writeAt = at();
    if (!WriteFile(toHandle(handle_), &value, 1, &written, &writeAt) || written != 1)
        return false;
    return FlushFileBuffers(toHandle(handle_)) != 0 && stillAsOpened();
}

bool SettingsFile::stillAsOpened() const
{
    // Sharing keeps writers out of the file, not out of the links and
    // junctions on its path: the path is opened again, for its attributes
    // only, sharing everything, and must name the same file.
    const HANDLE named =
        CreateFileW(path_, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, kOpenFlags, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION now{};
    BY_HANDLE_FILE_INFORMATION held{};
    FileIdentity nowIdentity;
    FileIdentity heldIdentity;
    const bool same = describe(named, now, nowIdentity) && describe(toHandle(handle_), held, heldIdentity) &&
                      sameFile(nowIdentity, heldIdentity) && sizeOf(held) == length_;
    (void)CloseHandle(named);
    return same;
}

bool SettingsFile::close()
{
    if (handle_ == -1)
        return true;
    const BOOL closed = CloseHandle(toHandle(handle_));
    handle_ = -1;
    return closed != 0;
}
