// The system layer on Linux and other POSIX systems.
#include "system.h"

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

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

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

long millisecondsSince(const timespec& start)
{
    timespec now{};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Takes the exclusive lock that every run of the program takes, waiting a
// bounded time for another run (or another program) to let go of it.
bool lockExclusively(int fd)
{
    timespec start{};
    (void)clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (retriedOnInterrupt([fd] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0)
            return true;
        if (errno != EWOULDBLOCK || millisecondsSince(start) >= long{kHeldFileWaitMilliseconds})
            return false;
        const timespec pause{0, long{kHeldFileRetryMilliseconds} * 1000000};
        (void)nanosleep(&pause, nullptr);
    }
}

// A store into a mapped page of a file that another process has cut short
// raises SIGBUS; the store is then abandoned instead of killing the run.
sigjmp_buf storeFaulted;

void abandonStore(int /*signal*/) { siglongjmp(storeFaulted, 1); }

// Stores `value` at `at` if it still holds `expected`: whether it did, and
// the process's handling of SIGBUS is as it was.
bool storeIfStill(volatile char* at, char expected, char value)
{
    struct sigaction guard {};
    struct sigaction previous {};
    guard.sa_handler = abandonStore;
    sigemptyset(&guard.sa_mask);
    if (sigaction(SIGBUS, &guard, &previous) != 0)
        return false;
    volatile bool stored = false;
    if (sigsetjmp(storeFaulted, 1) == 0) {
        if (*at == expected) {
            *at = value;
            stored = true;
        }
    }
    return sigaction(SIGBUS, &previous, nullptr) == 0 && stored;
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

bool SettingsFile::open(const char* path)
{
    // Asked before opening, so that a FIFO or a device is never opened at all.
    struct stat named {};
    if (stat(path, &named) != 0 || !S_ISREG(named.st_mode))
        return false;
    // O_NONBLOCK: should the path have been replaced by a FIFO since, the
    // open can't wait for a writer. Never O_CREAT, never O_TRUNC.
    const int fd = retriedOnInterrupt([path] { return ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (fd == -1)
        return false;
    handle_ = fd;
    path_ = path;
    // What was opened must be the regular file that was asked about, and no
    // standard descriptor, or a status line could land in it. Its length is
    // taken once the lock is held: no other run changes it after that.
    struct stat opened {};
    if (fd <= STDERR_FILENO || !lockExclusively(fd) || fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !sameFile(opened, named)) {
        (void)close();
        return false;
    }
    length_ = opened.st_size;
    // A standard error redirected into the settings file (2>>file) would
    // make it longer: the run's line goes nowhere, and the status still tells.
    struct stat standardError {};
    if (fstat(STDERR_FILENO, &standardError) == 0 && sameFile(standardError, opened))
        (void)::close(STDERR_FILENO);
    return true;
}

std::ptrdiff_t SettingsFile::read(char* into, std::size_t size)
{
    // Never past the length of the open: a file that another process is
    // writing is not followed, and a file of length 0 (a /proc file) not read.
    const auto left = static_cast<std::size_t>(std::max<std::int64_t>(length_ - position_, 0));
    if (left == 0)
        return 0;
    const ssize_t got = retriedOnInterrupt([&] { return ::read(descriptor(handle_), into, std::min(size, left)); });
    if (got < 0)
        return -1;
    position_ += got;
    return got;
}

bool SettingsFile::replaceByteDurably(std::int64_t offset, char expected, char value)
{
    const int fd = descriptor(handle_);
    // Another process may have rewritten the file since the scan: it must
    // still have its length, and the byte must still be there.
    struct stat held {};
    if (offset < 0 || offset >= length_ || fstat(fd, &held) != 0 || held.st_size != length_)
        return false;
    // Stored through a shared mapping of its page rather than written: a
    // store can't make the file longer, whatever another process did to it.
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return false;
    const std::int64_t pageStart = offset - offset % pageSize;
    const auto mappedSize = static_cast<std::size_t>(pageSize);
    void* const page = mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(pageStart));
    if (page == MAP_FAILED)
        return false;
    const bool stored = storeIfStill(static_cast<char*>(page) + (offset - pageStart), expected, value);
    const bool flushed = stored && msync(page, mappedSize, MS_SYNC) == 0;
    if (munmap(page, mappedSize) != 0 || !flushed || retriedOnInterrupt([fd] { return fsync(fd); }) != 0)
        return false;
    // The byte may sit in a file that the path no longer names (replaced,
    // moved or deleted meanwhile), or that was cut short: then nobody sees
    // it, and it is no success.
    struct stat named {};
    return stat(path_, &named) == 0 && fstat(fd, &held) == 0 && sameFile(named, held) && held.st_size == length_;
}

bool SettingsFile::close()
{
    if (handle_ == -1)
        return true;
    // Not retried on EINTR: Linux has released the descriptor by then. The
    // lock goes with it.
    const int closed = ::close(descriptor(handle_));
    handle_ = -1;
    return closed == 0;
}
