// Windows' path rules (windows_paths.h), on every system: which full paths
// name a file on a drive or a share, and the form each is opened in. What
// Wine can't show (the 260-character limit, shares, \\.\ devices) is held
// here, row by row.
#include "windows_paths.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

using windowsPaths::kMaxPath;
using windowsPaths::kPathRoom;

struct PathRule {
    std::wstring what;
    std::wstring full;
    bool diskFile;
    std::wstring opened;  // the form it is opened in, where it names a disk file; "" for itself
};

std::ostream& operator<<(std::ostream& out, const PathRule& row)
{
    return out << std::string(row.what.begin(), row.what.end());
}

// A path of `length` characters: `start`, then a folder name of x's, then `end`.
std::wstring ofLength(const std::wstring& start, std::size_t length, const std::wstring& end = L"\\s.ini")
{
    return start + std::wstring(length - start.size() - end.size(), L'x') + end;
}

std::vector<PathRule> pathRules()
{
    std::vector<PathRule> rows = {
        // Drives: every letter, either case, and the characters beside them.
        {L"drive C:", L"C:\\s.ini", true, L""},
        {L"drive A:", L"A:\\s.ini", true, L""},
        {L"drive Z:", L"Z:\\s.ini", true, L""},
        {L"drive a:", L"a:\\s.ini", true, L""},
        {L"drive z:", L"z:\\s.ini", true, L""},
        {L"drive without its backslash", L"C:s.ini", false, L""},
        {L"drive alone", L"C:", false, L""},
        {L"@ before A", L"@:\\s.ini", false, L""},
        {L"[ after Z", L"[:\\s.ini", false, L""},
        {L"` before a", L"`:\\s.ini", false, L""},
        {L"{ after z", L"{:\\s.ini", false, L""},
        {L"a digit", L"1:\\s.ini", false, L""},
        {L"a path without a root", L"s.ini", false, L""},
        // Shares, by any server name.
        {L"share", L"\\\\localhost\\share\\s.ini", true, L""},
        {L"share in upper case", L"\\\\LOCALHOST\\SHARE\\S.INI", true, L""},
        {L"share by IP address", L"\\\\127.0.0.1\\share\\s.ini", true, L""},
        {L"server name starting with -", L"\\\\-x\\share\\s.ini", true, L""},
        {L"server without a share", L"\\\\x", true, L""},
        {L"a third backslash", L"\\\\\\localhost\\share\\s.ini", false, L""},
        {L"two backslashes alone", L"\\\\", false, L""},
        // Pipe shares in any case are refused; shares that only begin so are not.
        {L"pipe share", L"\\\\server\\pipe\\name", false, L""},
        {L"pipe share in upper case", L"\\\\server\\PIPE\\name", false, L""},
        {L"pipe share in mixed case", L"\\\\server\\PiPe\\name", false, L""},
        {L"pipe share alone", L"\\\\server\\pipe", false, L""},
        {L"share named pipes", L"\\\\server\\pipes\\s.ini", true, L""},
        {L"share named pipe.x", L"\\\\server\\pipe.x\\s.ini", true, L""},
        {L"share of four other letters", L"\\\\server\\pips\\s.ini", true, L""},
        {L"share named pip", L"\\\\server\\pip\\s.ini", true, L""},
        // Devices.
        {L"device namespace", L"\\\\.\\CON", false, L""},
        {L"a drive in the device namespace", L"\\\\.\\Z:\\s.ini", false, L""},
        {L"GLOBALROOT", L"\\\\?\\GLOBALROOT\\Device\\Null", false, L""},
        {L"a volume GUID", L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\s.ini", false, L""},
        // Verbatim paths: a drive or UNC, as spelled, trailing dots and spaces kept.
        {L"verbatim drive", L"\\\\?\\C:\\s.ini", true, L""},
        {L"verbatim drive in lower case", L"\\\\?\\z:\\s.ini", true, L""},
        {L"verbatim, trailing dots and spaces", L"\\\\?\\C:\\s.ini. . ", true, L""},
        {L"verbatim drive without its backslash", L"\\\\?\\Z:x\\s.ini", false, L""},
        {L"verbatim two letters", L"\\\\?\\ab\\s.ini", false, L""},
        {L"verbatim digit", L"\\\\?\\1:\\s.ini", false, L""},
        {L"verbatim [", L"\\\\?\\[:\\s.ini", false, L""},
        {L"verbatim share", L"\\\\?\\UNC\\server\\share\\s.ini", true, L""},
        {L"verbatim share in lower case", L"\\\\?\\unc\\server\\share\\s.ini", true, L""},
        {L"verbatim UNC without its backslash", L"\\\\?\\UNCab\\s.ini", false, L""},
        {L"verbatim pipe share", L"\\\\?\\UNC\\server\\pipe\\name", false, L""},
        {L"a slash for the verbatim backslash", L"\\\\?/Z:/s.ini", false, L""},
    };
    // The 260-character limit: one character below it opens as it is.
    for (const std::size_t length : {kMaxPath - 1, kMaxPath, kMaxPath + 1}) {
        const std::wstring drive = ofLength(L"C:\\", length);
        const std::wstring lower = ofLength(L"z:\\", length);
        const std::wstring share = ofLength(L"\\\\server\\share\\", length);
        const bool prefixed = length >= kMaxPath;
        const std::wstring n = std::to_wstring(length);
        rows.push_back({L"drive path of " + n, drive, true, prefixed ? L"\\\\?\\" + drive : L""});
        rows.push_back({L"lower-case drive path of " + n, lower, true, prefixed ? L"\\\\?\\" + lower : L""});
        rows.push_back({L"share path of " + n, share, true, prefixed ? L"\\\\?\\UNC" + share.substr(1) : L""});
    }
    const std::wstring longVerbatim = ofLength(L"\\\\?\\C:\\", 2 * kMaxPath);
    rows.push_back({L"long verbatim path", longVerbatim, true, L""});
    const std::wstring longVerbatimShare = ofLength(L"\\\\?\\UNC\\server\\share\\", 2 * kMaxPath);
    rows.push_back({L"long verbatim share", longVerbatimShare, true, L""});
    return rows;
}

class WindowsPaths : public testing::TestWithParam<PathRule> {};

TEST_P(WindowsPaths, NamesADiskFileAndIsOpenedInItsForm)
{
    const PathRule& row = GetParam();
    EXPECT_EQ(windowsPaths::namesDiskFile(row.full.c_str()), row.diskFile);
    if (!row.diskFile)
        return;
    std::vector<wchar_t> room(kPathRoom, L'#');
    const wchar_t* opened = windowsPaths::openedForm(row.full.c_str(), row.full.size(), room.data());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(std::wstring(opened), row.opened.empty() ? row.full : row.opened);
    EXPECT_EQ(opened == row.full.c_str(), row.opened.empty()) << "a copy where the path itself serves, or not";
    if (opened == room.data()) {
        EXPECT_EQ(room[std::wcslen(opened) + 1], L'#') << "written past the copy's NUL";
    }
}

std::string rowName(const testing::TestParamInfo<PathRule>& info)
{
    std::string name;
    for (const wchar_t c : info.param.what)
        name += (c < 128 && std::isalnum(static_cast<int>(c))) ? static_cast<char>(c) : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsPaths, testing::ValuesIn(pathRules()), rowName);

// The longest paths: a prefixed form that would not fit the room is no path
// to open, whether by one character or by several; one that just fits is,
// its NUL in the room's last place and nothing written past it (the room
// lies in a larger buffer, so that a copy past it is seen). A drive path gains 4 characters (\\?\), a share 6
// (\\?\UNC\ for \\).
TEST(WindowsPathRoom, PrefixedPathThatWouldNotFitIsRefused)
{
    struct Row {
        const char* what;
        std::wstring start;
        std::size_t length;
        bool fits;
    };
    const Row rows[] = {
        {"drive path that just fits", L"C:\\", kPathRoom - 4 - 1, true},
        {"drive path one past", L"C:\\", kPathRoom - 4, false},
        {"drive path several past", L"C:\\", kPathRoom + 12, false},
        {"share path that just fits", L"\\\\server\\share\\", kPathRoom - 6 - 1, true},
        {"share path one past", L"\\\\server\\share\\", kPathRoom - 6, false},
        {"share path several past", L"\\\\server\\share\\", kPathRoom + 12, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<wchar_t> room(2 * kPathRoom, L'#');
        const std::wstring full = ofLength(row.start, row.length);
        const wchar_t* opened = windowsPaths::openedForm(full.c_str(), full.size(), room.data());
        EXPECT_EQ(opened != nullptr, row.fits);
        EXPECT_EQ(room[kPathRoom - 1], row.fits ? L'\0' : L'#');
        EXPECT_EQ(room[kPathRoom], L'#');
    }
}

}  // namespace
