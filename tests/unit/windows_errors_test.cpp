// Windows' error codes and their reasons (windows_errors.h), on every
// system: each code that has a reason, by its number in winerror.h, and a
// few that have none. Wine gives only some of these codes (its access
// denied runs in the permission table of the process tests); the rest are
// held here, row by row.
#include "windows_errors.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(WindowsErrors, EachCodeHasItsReason)
{
    struct Row {
        const char* name;
        std::uint32_t code;
        FileError reason;
    };
    const Row rows[] = {
        {"ERROR_FILE_NOT_FOUND", 2, FileError::NoSuchFile},
        {"ERROR_PATH_NOT_FOUND", 3, FileError::NoSuchFile},
        {"ERROR_INVALID_DRIVE", 15, FileError::NoSuchFile},
        {"ERROR_BAD_NETPATH", 53, FileError::NoSuchFile},
        {"ERROR_BAD_NET_NAME", 67, FileError::NoSuchFile},
        {"ERROR_ACCESS_DENIED", 5, FileError::AccessDenied},
        {"ERROR_WRITE_PROTECT", 19, FileError::AccessDenied},
        {"ERROR_INVALID_NAME", 123, FileError::UnusablePath},
        {"ERROR_BAD_PATHNAME", 161, FileError::UnusablePath},
        {"ERROR_FILENAME_EXCED_RANGE", 206, FileError::UnusablePath},
        {"ERROR_DIRECTORY", 267, FileError::UnusablePath},
        {"ERROR_CANT_RESOLVE_FILENAME", 1921, FileError::UnusablePath},
        {"ERROR_SHARING_VIOLATION", 32, FileError::HeldByAnother},
        {"ERROR_LOCK_VIOLATION", 33, FileError::HeldByAnother},
        {"ERROR_DISK_FULL", 112, FileError::Io},
        {"ERROR_HANDLE_DISK_FULL", 39, FileError::Io},
        {"ERROR_NOT_READY", 21, FileError::Io},
        {"ERROR_CRC", 23, FileError::Io},
        {"ERROR_IO_DEVICE", 1117, FileError::Io},
        {"ERROR_READ_FAULT", 30, FileError::Io},
        {"ERROR_WRITE_FAULT", 29, FileError::Io},
        {"ERROR_GEN_FAILURE", 31, FileError::Io},
        {"ERROR_SECTOR_NOT_FOUND", 27, FileError::Io},
        {"ERROR_NETNAME_DELETED", 64, FileError::Io},
        {"ERROR_UNEXP_NET_ERR", 59, FileError::Io},
        // Without a reason of their own.
        {"ERROR_SUCCESS", 0, FileError::Other},
        {"ERROR_TOO_MANY_OPEN_FILES", 4, FileError::Other},
        {"ERROR_NOT_ENOUGH_MEMORY", 8, FileError::Other},
        {"ERROR_INVALID_PARAMETER", 87, FileError::Other},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(windowsErrors::reasonOf(row.code), row.reason);
    }
}

}  // namespace
