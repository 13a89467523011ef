// The system layer on Windows: the Win32 API itself, wide-character paths
// throughout, and no C runtime file function.
#include "system.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The longest path Windows takes (32,767 characters), with the room for a
// \\?\UNC\ prefix and the NUL. Static storage: nothing is allocated.
constexpr DWORD kPathRoom = 32768 + 8;
wchar_t fullPath[kPathRoom];
wchar_t prefixedPath[kPathRoom];

bool startsWith(const wchar_t* text, const wchar_t* prefix, bool ignoreCase = false)
{
    for (; *prefix; ++text, ++prefix) {
        const auto fold = [ignoreCase](wchar_t c) {
            return ignoreCase && c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c;
        };
        if (fold(*text) != fold(*prefix))
            return false;
    }
    return true;
}

bool isDriveRoot(const wchar_t* path)
{
    const wchar_t letter = path[0];
    return ((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) && path[1] == L':' &&
           path[2] == L'\\';
}

// A full path that names a file on a drive or a share: X:\..., \\server\share\...,
// or the same behind \\?\. Anything else is a device: \\.\CON, \\.\PhysicalDrive0,
// \\?\GLOBALROOT\..., \\?\Volume{...}.
bool namesDiskFile(const wchar_t* full)
{
    if (startsWith(full, L"\\\\?\\")) {
        const wchar_t* rest = full + 4;
        return isDriveRoot(rest) || startsWith(rest, L"UNC\\", true);
    }
    if (startsWith(full, L"\\\\"))
        return full[2] != L'.' && full[2] != L'?' && full[2] != L'\\' && full[2] != L'\0';
    return isDriveRoot(full);
}

// Whether the last component is a name that Windows reads as a device in
// any folder: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 (with the
// superscript digits too), CONIN$ and CONOUT$, in any case, with any
// extension or trailing spaces.
bool isDeviceName(const wchar_t* path)
{
    const wchar_t* name = path;
    for (const wchar_t* at = path; *at; ++at)
        if (*at == L'\\' || *at == L'/')
            name = at + 1;
    const wchar_t* end = name;
    while (*end && *end != L'.' && *end != L':')
        ++end;
    while (end > name && end[-1] == L' ')
        --end;
    const auto is = [name, end](const wchar_t* device) {
        return static_cast<std::size_t>(end - name) == std::wcslen(device) && startsWith(name, device, true);
    };
    if (is(L"CON") || is(L"PRN") || is(L"AUX") || is(L"NUL") || is(L"CONIN$") || is(L"CONOUT$"))
        return true;
    if (end - name != 4 || !(startsWith(name, L"COM", true) || startsWith(name, L"LPT", true)))
        return false;
    const wchar_t digit = name[3];
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' || digit == L'\u00b3';
}

// The path to open: the full path, behind \\?\ (or \\?\UNC\ for a share)
// once it reaches MAX_PATH, so that it opens without the long-path setting.
// nullptr when the path is no file on a drive or a share.
const wchar_t* pathToOpen(const wchar_t* path)
{
    const DWORD length = GetFullPathNameW(path, kPathRoom, fullPath, nullptr);
    if (length == 0 || length >= kPathRoom || !namesDiskFile(fullPath) || isDeviceName(fullPath))
        return nullptr;
    if (length < MAX_PATH || startsWith(fullPath, L"\\\\?\\"))
        return fullPath;
    const bool share = fullPath[0] == L'\\';
    const wchar_t* prefix = share ? L"\\\\?\\UNC" : L"\\\\?\\";
    const wchar_t* rest = share ? fullPath + 1 : fullPath;  // \\server\share keeps one backslash
    const std::size_t prefixLength = std::wcslen(prefix);
    const std::size_t restLength = std::wcslen(rest);
    if (prefixLength + restLength >= kPathRoom)
        return nullptr;
    std::wmemcpy(prefixedPath, prefix, prefixLength);
    std::wmemcpy(prefixedPath + prefixLength, rest, restLength + 1);
    return prefixedPath;
}

}  // namespace

void prepareProcess() {}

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

bool SettingsFile::open(const wchar_t* path)
{
    // Asked before opening, so that a folder or a device is never opened at all.
    const wchar_t* const target = pathToOpen(path);
    if (target == nullptr)
        return false;
    const DWORD attributes = GetFileAttributesW(target);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    // OPEN_EXISTING: never created or truncated. Shared as an editor shares
    // it; a file that another process holds without sharing is not opened.
    const HANDLE handle =
        CreateFileW(target, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    // The check that makes it safe: whatever the path named by now, what was
    // opened must be a file on a disk.
    BY_HANDLE_FILE_INFORMATION opened{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &opened) ||
        (opened.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        (void)close();
        return false;
    }
    path_ = path;
    length_ = static_cast<std::int64_t>((std::uint64_t{opened.nFileSizeHigh} << 32) | opened.nFileSizeLow);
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
    if (!ReadFile(toHandle(handle_), into, asked, &got, nullptr))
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
    return FlushFileBuffers(toHandle(handle_)) != 0;
}

bool SettingsFile::close()
{
    if (handle_ == -1)
        return true;
    const BOOL closed = CloseHandle(toHandle(handle_));
    handle_ = -1;
    return closed != 0;
}
