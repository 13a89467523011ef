// The program's contact with the system: the process, standard error and the
// settings file. One implementation per system, chosen by the build:
// posix/system.cpp and windows/system.cpp.
//
// Nothing here allocates or throws, and every call that can fail says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The characters of the argument vector as the system hands it over, never
// converted: bytes on POSIX, UTF-16 on Windows (a wide entry point, so that
// a path never passes through a code page).
#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif

// Makes the process safe to run unattended and to write from, before
// anything is opened. On POSIX: SIGPIPE and SIGXFSZ are ignored, so that a
// write fails with EPIPE or EFBIG instead of killing the run, and a standard
// descriptor that the caller closed is opened on /dev/null, so that the
// settings file can't become one. On Windows: no dialog ever waits for a
// click, neither "There is no disk in the drive" nor a crash's error report
// (SetErrorMode); the standard handles need nothing, as a file's handle is
// never one of them.
void prepareProcess();

// Writes the line and the system's line end (CR LF on Windows) to standard
// error in one write, so that parallel runs sharing it never interleave. A
// standard error that is gone is no failure of the run: the status still
// tells. The program's lines are short constants: on Windows, where the
// line is put together in a buffer of 128 bytes, a longer one would be cut
// at 126.
void writeLineToStandardError(std::string_view line);

// How the settings file is opened. Update: for reading and writing in
// place, never created, truncated, lengthened or replaced. While it is open
// no other run of quicklist-off has it: on POSIX an exclusive advisory lock,
// where the file system has locks; on Windows, sharing for reading only. A
// file that another process holds so is waited for, retried every
// kHeldFileRetryMilliseconds for up to kHeldFileWaitMilliseconds, and then
// not opened: on POSIX the lock is what is waited for, once the file is
// open; on Windows the open itself, refused with a sharing violation. Look:
// for reading only, without a lock and sharing everything, so that it never
// waits for anyone nor makes anyone wait; on Linux, where the caller may,
// without moving the time of the last access.
enum class Access { Update, Look };
inline constexpr unsigned kHeldFileWaitMilliseconds = 2000;
inline constexpr unsigned kHeldFileRetryMilliseconds = 10;

// The settings file. Only a regular file is ever opened; a device, a FIFO, a
// console or a folder is refused without being opened wherever the system
// can tell, and whatever was opened is checked again before it is used.
class SettingsFile {
public:
    SettingsFile() = default;
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;
    ~SettingsFile();  // closes a file that is still open, unchecked

    bool open(const NativeChar* path, Access access);

    // Reads up to `size` bytes at the current position, never past the
    // length the file had at the open: the count, 0 at that length, or -1
    // when the read failed or the file ended before it (another process cut
    // it short meanwhile), which both systems tell by a read that gives
    // nothing.
    std::ptrdiff_t read(char* into, std::size_t size);

    // Puts `value` over the byte at the absolute offset if that byte still
    // reads `expected`, without ever making the file longer, so that whoever
    // watches the file sees a write, and forces it to the disk: true only if
    // all of that succeeded and the file is still as opened (below). Written
    // at most once; a file opened to look, never.
    bool replaceByteDurably(std::int64_t offset, char expected, char value);

    // Whether the path still names this file, at its length of the open.
    // The same file: on POSIX the same device and inode; on Windows the same
    // volume serial and file id (FILE_ID_INFO's, where the system gives it),
    // and on a volume whose serial is 0, which tells no volume from another,
    // the same creation time as well.
    bool stillAsOpened() const;

    // Closes the file: false if the close failed.
    bool close();

private:
    // The descriptor or the HANDLE; -1 is closed on both systems.
    std::intptr_t handle_ = -1;
    // The path that was opened, to ask again whether it still names the
    // file. On POSIX the caller's own path, which must outlive the file; on
    // Windows the form it was opened in, in the layer's static storage, which
    // the next open overwrites: one SettingsFile is open at a time.
    const NativeChar* path_ = nullptr;
    std::int64_t length_ = 0;    // at the open, once the file is held (on POSIX, locked)
    std::int64_t position_ = 0;  // of the next read
};
