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
// a path never passes through a code page). An open file as the system
// names it: a descriptor on POSIX, a HANDLE on Windows; kNoFile names none.
#ifdef _WIN32
using NativeChar = wchar_t;
using NativeHandle = void*;
inline constexpr NativeHandle kNoFile = nullptr;
#else
using NativeChar = char;
using NativeHandle = int;
inline constexpr NativeHandle kNoFile = -1;
#endif

// Makes the process safe to run unattended and to write from, before
// anything is opened: no signal, dialog or closed standard stream can end
// the run, hold it for an answer, or turn the settings file into standard
// error; and a run with an administrator's rights follows no link that a
// user without them planted on the path, where the system can refuse such
// links.
void prepareProcess();

// Writes the line and the system's line end (CR LF on Windows) to standard
// error in one write, so that parallel runs sharing it never interleave. A
// standard error that is gone is no failure of the run: the status still
// tells.
void writeLineToStandardError(std::string_view line);
// The longest line written whole, its line end aside: the programs' lines
// are short constants, and a buffer of fixed size needs no allocation.
inline constexpr std::size_t kLongestWholeLine = 126;

// Update: to switch the file in place, never created, truncated or
// lengthened, one run at a time; a held file is waited for (then not
// opened), and what is held at last is the file that the path names then.
// Look: to read it, never waiting nor making anyone wait, its time of last
// access left where the system lets the caller.
enum class Access { Update, Look };
// Runs started at once hold the file for milliseconds each, and an
// application that keeps it open holds it for as long as it runs: the wait
// outlasts the first by far, and gives up on the second while the tool that
// started the run still has time to report it.
inline constexpr unsigned kHeldFileWaitMilliseconds = 2000;
// Often enough to take a lock that is free for a moment between two
// holders, seldom enough that the waiting costs the machine nothing.
inline constexpr unsigned kHeldFileRetryMilliseconds = 10;

// Why the open or a read of the settings file failed, in words that hold on
// every system: each system's layer maps its own error codes to these, once.
enum class FileError {
    None,            // the call succeeded
    NoSuchFile,      // no such file, or no such folder on its path
    AccessDenied,    // the caller may not open or change the file so
    FolderRefused,   // a folder on the path refuses the caller a look into it
    NotRegularFile,  // a folder, a device, a pipe or a socket
    UnusablePath,    // a path that names no file at all: a device name, too long, malformed, a loop of links
    HeldByAnother,   // another run or program holds the file: past the wait, or, for a look, without sharing it
    Io,              // the disk or the network failed the read, or had no room left for it
    Changed,         // another process changed the file meanwhile: cut short, rewritten, moved or replaced
    Other,           // anything else that the system refused
};

// The settings file. Only a regular file on a disk is ever opened: a
// device, a pipe, a console or a folder is refused without being opened
// wherever the system can tell, and whatever was opened is checked again
// before it is used. Once open, standard error never writes into it. A
// process has one open at a time.
class SettingsFile {
public:
    SettingsFile() = default;
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;
    ~SettingsFile();  // closes a file that is still open, unchecked

    // Opens the path as asked. The path must outlive the file.
    FileError open(const NativeChar* path, Access access);

    // Reads up to `size` bytes at the current position, never past the
    // length the file had at the open: the count, 0 at that length, or -1
    // with the reason in `failure` (Changed where the file ended before that
    // length: another process cut it short meanwhile).
    std::ptrdiff_t read(char* into, std::size_t size, FileError& failure);

    // Puts `value` over the byte at the absolute offset if that byte still
    // reads `expected` and the file still has its length of the open,
    // without ever making the file longer, so that whoever watches the file
    // sees a write. Written at most once; a file opened to look, never.
    // Whether the byte is there now. The store, the flush and the close say
    // no more than whether they succeeded: quicklist-off names no reason
    // for its Failed.
    bool replaceByte(std::int64_t offset, char expected, char value);

    // Forces what was written to the disk.
    bool flush();

    // Whether the path still names this file, at its length of the open.
    // On a system whose ids can't tell two files apart, a file whose
    // identity can't be told counts as another: the cost is an answer not
    // given, never a wrong one.
    bool stillAsOpened() const;

    // Closes the file.
    bool close();

private:
    NativeHandle handle_ = kNoFile;
    const NativeChar* path_ = nullptr;  // as opened, to ask again what it names
    std::int64_t length_ = 0;           // at the open, once the file is held
    std::int64_t position_ = 0;         // of the next read
};
