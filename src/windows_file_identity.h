// What tells one open file from another on Windows, from what the system
// says of a handle alone. Nothing here calls Windows: the Windows layer
// (windows/system.cpp) fills an identity from its calls, and the native unit
// tests hold the rule to its table on every system.
#pragma once

#include <cstdint>

namespace windowsFiles {

// FILETIME's halves: the creation time in 100 ns units.
struct FileTime {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

// A file's identity. FILE_ID_INFO (Windows 8 and later) gives the volume's
// 64-bit serial and a 128-bit id, which ReFS needs: its 64-bit index is not
// unique. Where the system or the file system doesn't give it,
// BY_HANDLE_FILE_INFORMATION's 32-bit serial and 64-bit index stand in.
struct FileIdentity {
    bool fromFileIdInfo = false;
    std::uint64_t volume = 0;
    unsigned char id[16] = {};
    FileTime created;
};

FileIdentity fromFileIdInfo(std::uint64_t volumeSerial, const unsigned char (&fileId)[16], FileTime created);
FileIdentity fromHandleInformation(std::uint32_t volumeSerial, std::uint32_t indexHigh, std::uint32_t indexLow,
                                   FileTime created);

// Whether two identities are of one file: the same source, volume serial and
// id; on a volume of serial 0, which tells no volume from another, the same
// creation time too (Wine gives serial 0 to each Unix file system mounted
// below a drive, whose ids are inode numbers that repeat from one to the
// next, and the inode's change time for the creation time). Identities
// from the two sources never match, as their ids are not of one kind.
//
// A wrong "another file" costs one answer: the run ends Failed, the file
// as it was or with its byte switched but not confirmed. A wrong "the same
// file" could confirm a switch or an answer about a file the path no
// longer names: so every doubt falls to "another file".
bool sameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace windowsFiles
