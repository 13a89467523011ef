// What Windows' error codes mean for the settings file: the one place where
// the codes that GetLastError gives become the program's reasons (system.h).
// Nothing here calls Windows: the Windows layer (windows/system.cpp) asks
// it of each failed call, checks the codes below against its SDK's, and the
// native unit tests hold each code to its reason on every system.
#pragma once

#include <cstdint>

#include "system.h"

namespace windowsErrors {

// The codes that have a reason of their own, as winerror.h numbers them.
enum Code : std::uint32_t {
    kFileNotFound = 2,
    kPathNotFound = 3,
    kAccessDenied = 5,
    kInvalidDrive = 15,
    kWriteProtect = 19,
    kNotReady = 21,
    kCrc = 23,
    kSectorNotFound = 27,
    kWriteFault = 29,
    kReadFault = 30,
    kGenFailure = 31,
    kSharingViolation = 32,
    kLockViolation = 33,
    kHandleDiskFull = 39,
    kBadNetpath = 53,
    kUnexpNetErr = 59,
    kNetnameDeleted = 64,
    kBadNetName = 67,
    kDiskFull = 112,
    kInvalidName = 123,
    kBadPathname = 161,
    kFilenameExcedRange = 206,
    kDirectory = 267,
    kIoDevice = 1117,
    kCantResolveFilename = 1921,
};

// The reason for a failed call's code: Other for a code without one.
FileError reasonOf(std::uint32_t code);

}  // namespace windowsErrors
