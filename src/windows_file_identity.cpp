// What tells one open file from another on Windows.
#include "windows_file_identity.h"

#include <cstring>

namespace windowsFiles {

FileIdentity fromFileIdInfo(std::uint64_t volumeSerial, const unsigned char (&fileId)[16], FileTime created)
{
    FileIdentity identity;
    identity.fromFileIdInfo = true;
    identity.volume = volumeSerial;
    std::memcpy(identity.id, fileId, sizeof identity.id);
    identity.created = created;
    return identity;
}

FileIdentity fromHandleInformation(std::uint32_t volumeSerial, std::uint32_t indexHigh, std::uint32_t indexLow,
                                   FileTime created)
{
    FileIdentity identity;
    identity.volume = volumeSerial;
    const std::uint64_t index = std::uint64_t{indexHigh} << 32 | indexLow;
    std::memcpy(identity.id, &index, sizeof index);
    identity.created = created;
    return identity;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b)
{
    if (a.fromFileIdInfo != b.fromFileIdInfo || a.volume != b.volume || std::memcmp(a.id, b.id, sizeof a.id) != 0)
        return false;
    return a.volume != 0 || (a.created.low == b.created.low && a.created.high == b.created.high);
}

}  // namespace windowsFiles
