#include "windows_errors.h"

namespace windowsErrors {

FileError reasonOf(std::uint32_t code)
{
    switch (code) {
    case kFileNotFound:
    case kPathNotFound:
    case kInvalidDrive:
    case kBadNetpath:
    case kBadNetName: return FileError::NoSuchFile;
    case kAccessDenied:
    case kWriteProtect: return FileError::AccessDenied;
    case kInvalidName:
    case kBadPathname:
    case kFilenameExcedRange:
    case kDirectory:
    case kCantResolveFilename: return FileError::UnusablePath;
    case kSharingViolation:
    case kLockViolation: return FileError::HeldByAnother;
    case kDiskFull:
    case kHandleDiskFull:
    case kNotReady:
    case kCrc:
    case kIoDevice:
    case kReadFault:
    case kWriteFault:
    case kGenFailure:
    case kSectorNotFound:
    case kNetnameDeleted:
    case kUnexpNetErr: return FileError::Io;
    default: return FileError::Other;
    }
}

}  // namespace windowsErrors
