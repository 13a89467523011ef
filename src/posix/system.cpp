// The system layer on Linux and other POSIX systems.
#include "system.h"
#include "posix/store_guard.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// Offsets past 4 GiB must reach mmap(2) whole.
static_assert(sizeof(off_t) >= sizeof(std::int64_t), "build with 64-bit file offsets");

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a failed call's errno means for the settings file: the one place
// where this system's error codes become the program's reasons.
FileError errorOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return FileError::NoSuchFile;
    case EACCES:
    case EPERM:
    case EROFS: return FileError::AccessDenied;
    case EISDIR:
    case ENXIO:
    case ENODEV: return FileError::NotRegularFile;
    case ELOOP:
    case ENAMETOOLONG: return FileError::UnusablePath;
    case EWOULDBLOCK:
    case ETXTBSY: return FileError::HeldByAnother;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return FileError::Io;
    default: return FileError::Other;
    }
}

FileError lastError() { return errorOf(errno); }

// A system call's result, the call made again for as long as a signal
// interrupts it (-1 with EINTR).
template <class Call>
auto retriedOnInterrupt(Call call)
{
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

timespec monotonicNow()
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

long millisecondsSince(const timespec& start)
{
    const timespec now = monotonicNow();
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// A file system that has no locks: NFS without its lock daemon, some FUSE
// file systems.
bool noLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

bool waitedLongEnough(const timespec& start) { return millisecondsSince(start) >= long{kHeldFileWaitMilliseconds}; }

// Takes the exclusive lock that every run of the program takes, waiting for
// another run (or another program) to let go of it until the wait that
// began at `start` is over (HeldByAnother then). Where the file system has
// no locks the run goes on without one: the lock only orders runs of this
// program, and the checks around the byte guard the rest.
FileError lockExclusively(int fd, const timespec& start)
{
    for (;;) {
        if (retriedOnInterrupt([fd] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0 || noLocksHere(errno))
            return FileError::None;
        if (errno != EWOULDBLOCK || waitedLongEnough(start))
            return lastError();
        const timespec pause{0, long{kHeldFileRetryMilliseconds} * 1000000};
        (void)nanosleep(&pause, nullptr);
    }
}

// A store into a mapped page of a file that another process has cut short,
// or on a file system that has no room left for it, raises SIGBUS at that
// page; the store is then abandoned instead of killing the run. The guard
// of the process's one store: where to jump, the page, and SIGBUS's handling
// and mask to put back (here, not on the stack, so that the jump leaves
// them as they were set).
struct StoreGuard {
    sigjmp_buf faulted;
    std::uintptr_t pageStart = 0;
    std::size_t pageSize = 0;
    struct sigaction previous {};
    sigset_t previousMask{};
};
StoreGuard storeGuard;

// Only the kernel's fault at the page (si_code > 0, si_addr on it) is the
// store's. Any other SIGBUS, one that a process sent (si_code <= 0) or a
// tracer put in (SI_KERNEL, no address), faulted nothing and is let go: the
// page is the only memory that the guarded store can fault on.
void abandonStore(int /*signal*/, siginfo_t* info, void* /*context*/)
{
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0 && at - storeGuard.pageStart < storeGuard.pageSize)
        siglongjmp(storeGuard.faulted, 1);
}

}  // namespace

// (posix/store_guard.h) A fault on a blocked SIGBUS kills the process
// whatever its handler, and a parent may well start the run with it
// blocked, even with one pending: so it is unblocked for the store, and the
// jump is set before the guard can take any SIGBUS.
bool storeIfStill(char* page, std::size_t pageSize, volatile char* at, char expected, char value)
{
    storeGuard.pageStart = reinterpret_cast<std::uintptr_t>(page);
    storeGuard.pageSize = pageSize;
    // The mask is put back below, so the jump need not save it.
    if (sigsetjmp(storeGuard.faulted, 0) != 0) {
        // Cut short under the store, or no room for its page.
        (void)sigprocmask(SIG_SETMASK, &storeGuard.previousMask, nullptr);
        (void)sigaction(SIGBUS, &storeGuard.previous, nullptr);
        return false;
    }
    struct sigaction guard {};
    guard.sa_sigaction = abandonStore;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    if (sigaction(SIGBUS, &guard, &storeGuard.previous) != 0)
        return false;
    sigset_t bus{};
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    bool stored = false;
    if (sigprocmask(SIG_UNBLOCK, &bus, &storeGuard.previousMask) == 0) {
        if (*at == expected) {
            *at = value;
            stored = true;
        }
        stored = sigprocmask(SIG_SETMASK, &storeGuard.previousMask, nullptr) == 0 && stored;
    }
    return sigaction(SIGBUS, &storeGuard.previous, nullptr) == 0 && stored;
}

namespace {

// Stores the byte through a shared mapping of its page rather than writing
// it, and forces the page to the disk: a store can't make the file longer,
// whatever another process did to it. Whether both succeeded; `shared` is
// false where the file system maps no file for sharing.
bool storeThroughMapping(int fd, std::int64_t offset, char expected, char value, bool& shared)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return false;
    const std::int64_t pageStart = offset - offset % pageSize;
    const auto mappedSize = static_cast<std::size_t>(pageSize);
    void* const page = mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(pageStart));
    if (page == MAP_FAILED) {
        // ENODEV: a file system that maps no file for sharing (FUSE with
        // direct I/O); EINVAL: one that maps files for reading only (9p
        // without a cache).
        shared = !(errno == ENODEV || errno == EINVAL);
        return false;
    }
    char* const mapped = static_cast<char*>(page);
    const bool stored = storeIfStill(mapped, mappedSize, mapped + (offset - pageStart), expected, value) &&
                        msync(page, mappedSize, MS_SYNC) == 0;
    return munmap(page, mappedSize) == 0 && stored;
}

// Where the file system has no shared mapping: the byte is read back at its
// offset and the length checked once more, then written. Between that check
// and the write, another process's truncation would let the write lengthen
// the file: the one window of this path. Whether the byte was written.
bool writeIfStill(int fd, std::int64_t offset, char expected, char value, std::int64_t length)
{
    char found = 0;
    struct stat held {};
    return retriedOnInterrupt([&] { return pread(fd, &found, 1, offset); }) == 1 && found == expected &&
           fstat(fd, &held) == 0 && held.st_size == length &&
           retriedOnInterrupt([&] { return pwrite(fd, &value, 1, offset); }) == 1;
}

// A store through a mapping tells nobody: watchers get no IN_MODIFY, tmpfs
// moves no time, set-ID bits stay. An allocation over the byte that keeps
// the size does all of that as a write would; where the file system refuses
// it, the modification and change times are moved at least, and, as by a
// write, not the last access's. Neither changes the byte, which is in the
// file either way, so neither decides the run's status.
void announceAsWritten(int fd, std::int64_t offset)
{
#ifdef FALLOC_FL_KEEP_SIZE
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), 1) == 0)
        return;
#endif
    const timespec asByAWrite[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    (void)futimens(fd, asByAWrite);
}

// Opens the path as asked. O_NONBLOCK: should the path have been replaced by
// a FIFO since it was asked about, the open can't wait for a writer. Never
// O_CREAT, never O_TRUNC. A look leaves the time of the last access where
// the caller may (O_NOATIME is for the owner and root only).
int openFor(const char* path, Access access)
{
    const int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (access == Access::Update)
        return retriedOnInterrupt([path] { return ::open(path, O_RDWR | flags); });
#ifdef O_NOATIME
    const int fd = retriedOnInterrupt([path] { return ::open(path, O_RDONLY | O_NOATIME | flags); });
    if (fd != -1 || errno != EPERM)
        return fd;
#endif
    return retriedOnInterrupt([path] { return ::open(path, O_RDONLY | flags); });
}

// An open settings file: its descriptor (-1 for none) and what fstat(2)
// said of it; or why there is none.
struct Held {
    int fd = -1;
    struct stat status {};
    FileError error = FileError::None;
};

Held nothingHeld(int fd, FileError error)
{
    if (fd != -1)
        (void)::close(fd);
    Held none;
    none.error = error;
    return none;
}

// Opens the path as asked, if it names a regular file: asked before the
// open, so that a FIFO or a device is never opened at all. What was opened
// must be that same file, and no standard descriptor, or a status line could
// land in it: a path swapped meanwhile is refused at once.
Held openRegularFile(const char* path, Access access)
{
    struct stat named {};
    // A stat needs no right on the file, only the search of each folder on
    // its path: access refused to it is a folder's refusal.
    if (stat(path, &named) != 0)
        return nothingHeld(-1, errno == EACCES ? FileError::FolderRefused : lastError());
    if (!S_ISREG(named.st_mode))
        return nothingHeld(-1, FileError::NotRegularFile);
    Held opened;
    opened.fd = openFor(path, access);
    if (opened.fd == -1)
        return nothingHeld(-1, lastError());
    if (opened.fd <= STDERR_FILENO)
        return nothingHeld(opened.fd, FileError::Other);
    if (fstat(opened.fd, &opened.status) != 0)
        return nothingHeld(opened.fd, lastError());
    if (!S_ISREG(opened.status.st_mode) || !sameFile(opened.status, named))
        return nothingHeld(opened.fd, FileError::Changed);
    return opened;
}

// Holds the opened file for update: its lock, waited for until the wait
// that began at `start` is over, and then the file as it is now. Whoever
// held the lock may have rewritten the file in place at another length, or
// saved a new file over its path by a rename, as most editors do: then the
// descriptor holds a file that the path no longer names, and the path is
// opened again, as a run started then would open it, within the same wait.
Held holdForUpdate(Held opened, const char* path, const timespec& start)
{
    while (opened.fd != -1) {
        if (const FileError locked = lockExclusively(opened.fd, start); locked != FileError::None)
            return nothingHeld(opened.fd, locked);
        if (fstat(opened.fd, &opened.status) != 0)
            return nothingHeld(opened.fd, lastError());
        struct stat named {};
        if (stat(path, &named) == 0 && sameFile(named, opened.status))
            return opened;
        (void)::close(opened.fd);
        if (waitedLongEnough(start))
            return nothingHeld(-1, FileError::HeldByAnother);
        opened = openRegularFile(path, Access::Update);
    }
    return opened;
}

// A standard error redirected into the settings file (2>>file) would make
// it longer: the run's line goes nowhere, and the status still tells.
void keepStandardErrorOut(const struct stat& file)
{
    struct stat standardError {};
    if (fstat(STDERR_FILENO, &standardError) == 0 && sameFile(standardError, file))
        (void)::close(STDERR_FILENO);
}

}  // namespace

void prepareProcess()
{
    (void)signal(SIGPIPE, SIG_IGN);
    (void)signal(SIGXFSZ, SIG_IGN);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // open(2) takes the lowest free descriptor, which is this one. If
        // /dev/null can't be had, SettingsFile::open still refuses to take
        // a standard descriptor.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            (void)::open("/dev/null", O_RDWR | O_NOCTTY);
    }
}

void writeLineToStandardError(std::string_view line)
{
    char lineEnd = '\n';
    iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {&lineEnd, 1}};
    (void)retriedOnInterrupt([&parts] { return writev(STDERR_FILENO, parts, 2); });
}

SettingsFile::~SettingsFile() { (void)close(); }

FileError SettingsFile::open(const char* path, Access access)
{
    const timespec start = monotonicNow();
    Held file = openRegularFile(path, access);
    if (access == Access::Update)
        file = holdForUpdate(file, path, start);
    if (file.fd == -1)
        return file.error;
    handle_ = file.fd;
    path_ = path;
    length_ = file.status.st_size;
    keepStandardErrorOut(file.status);
    return FileError::None;
}

std::ptrdiff_t SettingsFile::read(char* into, std::size_t size, FileError& failure)
{
    // Never past the length of the open: a file that another process is
    // writing is not followed, and a file of length 0 (a /proc file) not read.
    const std::int64_t left = length_ - position_;
    if (left <= 0)
        return 0;
    const auto asked = static_cast<std::size_t>(std::min<std::uint64_t>(size, static_cast<std::uint64_t>(left)));
    const ssize_t got = retriedOnInterrupt([&] { return ::read(handle_, into, asked); });
    if (got <= 0) {
        // A file that ends before its length of the open was cut short meanwhile.
        failure = got == 0 ? FileError::Changed : lastError();
        return -1;
    }
    position_ += got;
    return got;
}

bool SettingsFile::replaceByte(std::int64_t offset, char expected, char value)
{
    const int fd = handle_;
    // Another process may have rewritten the file since the scan: it must
    // still have its length, and the byte must still be there.
    struct stat held {};
    if (fstat(fd, &held) != 0 || offset < 0 || offset >= length_ || held.st_size != length_)
        return false;
    bool shared = true;
    const bool stored = storeThroughMapping(fd, offset, expected, value, shared);
    if (!shared)
        return writeIfStill(fd, offset, expected, value, length_);
    if (stored)
        announceAsWritten(fd, offset);
    return stored;
}

bool SettingsFile::flush()
{
    const int fd = handle_;
    return retriedOnInterrupt([fd] { return fsync(fd); }) == 0;
}

bool SettingsFile::stillAsOpened() const
{
    // The file may be one that the path no longer names (replaced, moved or
    // deleted meanwhile), or it may have been cut short or lengthened.
    struct stat named {};
    struct stat held {};
    return stat(path_, &named) == 0 && fstat(handle_, &held) == 0 && sameFile(named, held) && held.st_size == length_;
}

bool SettingsFile::close()
{
    if (handle_ == kNoFile)
        return true;
    // Not retried on EINTR: Linux has released the descriptor by then. The
    // lock goes with it.
    const int closed = ::close(handle_);
    handle_ = kNoFile;
    return closed == 0;
}
