// Windows' path rules that decide from a path's characters alone: which
// paths name a file on a drive or a share, and in which form a full path is
// opened. Nothing here calls Windows: the Windows layer (windows/system.cpp)
// applies the rules to the paths that GetFullPathNameW gives it, and the
// native unit tests hold them to their table on every system.
#pragma once

#include <cstddef>

namespace windowsPaths {

// The longest path Windows takes (32,767 characters), with room for a
// \\?\UNC\ prefix and the NUL.
inline constexpr std::size_t kPathRoom = 32768 + 8;
// Below this many characters a full path opens as it is; from it on, only
// behind \\?\ (MAX_PATH, without the long-path setting).
inline constexpr std::size_t kMaxPath = 260;

// Whether the path is verbatim (\\?\...): Windows opens it as it is spelled,
// without making it full, so that trailing dots and spaces and ".." stay.
bool isVerbatim(const wchar_t* path);

// Whether a full path names a file on a drive or a share: X:\..., any drive
// letter in either case, \\server\share\..., or the same behind \\?\ (and
// \\?\UNC\, in either case). Anything else is a device or no file at all:
// \\.\CON, \\.\PhysicalDrive0, \\?\GLOBALROOT\..., \\?\Volume{...}, a drive
// letter without its backslash; and so is a server's pipe share
// (\\server\PIPE\..., in any case), whose server could act as the caller.
bool namesDiskFile(const wchar_t* full);

// The form in which the full path `full`, `length` characters long, is
// opened: itself when it is shorter than kMaxPath or verbatim already;
// otherwise behind \\?\, or \\?\UNC\ for a share, written into `room`
// (kPathRoom characters). nullptr when that doesn't fit.
const wchar_t* openedForm(const wchar_t* full, std::size_t length, wchar_t* room);

}  // namespace windowsPaths
