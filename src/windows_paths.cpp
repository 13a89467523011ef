// Windows' path rules, from a path's characters alone.
#include "windows_paths.h"

#include <algorithm>
#include <cwchar>

namespace windowsPaths {

namespace {

// A text shorter than the prefix fails at its own NUL, which equals no prefix character, so
// nothing past its end is read.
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

// The tests run left to right and stop at the first mismatch, so a path of one or two characters
// is not read past its NUL.
bool isDriveRoot(const wchar_t* path)
{
    const wchar_t letter = path[0];
    return ((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) && path[1] == L':' &&
           path[2] == L'\\';
}

// Whether a share path, from its server name on, names a server's named
// pipes (server\pipe\...).
bool namesPipeShare(const wchar_t* server)
{
    const wchar_t* share = std::wcschr(server, L'\\');
    // share[5] is the character after the four letters: "\pipe\x" and "\pipe" match, "\pipes" does
    // not.
    return share != nullptr && startsWith(share + 1, L"PIPE", true) && (share[5] == L'\\' || share[5] == L'\0');
}

}  // namespace

bool isVerbatim(const wchar_t* path) { return startsWith(path, L"\\\\?\\"); }

bool namesDiskFile(const wchar_t* full)
{
    if (isVerbatim(full)) {
        const wchar_t* rest = full + 4;
        return isDriveRoot(rest) || (startsWith(rest, L"UNC\\", true) && !namesPipeShare(rest + 4));
    }
    // A third character that is a backslash or the NUL would leave the server name empty.
    if (startsWith(full, L"\\\\"))
        return full[2] != L'.' && full[2] != L'?' && full[2] != L'\\' && full[2] != L'\0' && !namesPipeShare(full + 2);
    return isDriveRoot(full);
}

const wchar_t* openedForm(const wchar_t* full, std::size_t length, wchar_t* room)
{
    if (length < kMaxPath || isVerbatim(full))
        return full;
    const bool share = full[0] == L'\\';
    const wchar_t* prefix = share ? L"\\\\?\\UNC" : L"\\\\?\\";
    const wchar_t* rest = share ? full + 1 : full;  // \\server\share keeps one backslash
    const std::size_t prefixLength = std::wcslen(prefix);
    // A share path of 300 characters gives a rest of 299, and 306 with its 7-character prefix; a
    // drive path of 300 gives 304.
    const std::size_t restLength = length - static_cast<std::size_t>(rest - full);
    // Neither length counts the NUL, so a sum equal to kPathRoom is already too long.
    if (prefixLength + restLength >= kPathRoom)
        return nullptr;
    std::copy_n(prefix, prefixLength, room);
    std::copy_n(rest, restLength + 1, room + prefixLength);  // and its NUL
    return room;
}

}  // namespace windowsPaths
