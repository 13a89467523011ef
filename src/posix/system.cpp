// The system layer on Linux and other POSIX systems.
#include "system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

// Offsets past 4 GiB must reach pwrite(2) whole.
static_assert(sizeof(off_t) >= sizeof(std::int64_t), "build with 64-bit file offsets");

namespace {

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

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
    while (writev(STDERR_FILENO, parts, 2) == -1 && errno == EINTR) {
    }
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
    int fd = -1;
    do {
        fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd == -1 && errno == EINTR);
    if (fd == -1)
        return false;
    handle_ = fd;
    // What was opened must be the regular file that was asked about, and no
    // standard descriptor, or a status line could land in it.
    struct stat opened {};
    if (fd <= STDERR_FILENO || fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        (void)close();
        return false;
    }
    return true;
}

std::ptrdiff_t SettingsFile::read(char* into, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(descriptor(handle_), into, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool SettingsFile::writeByteDurably(std::int64_t offset, char value)
{
    ssize_t written = -1;
    do {
        written = pwrite(descriptor(handle_), &value, 1, static_cast<off_t>(offset));
    } while (written == -1 && errno == EINTR);
    if (written != 1)
        return false;
    int synced = -1;
    do {
        synced = fsync(descriptor(handle_));
    } while (synced == -1 && errno == EINTR);
    return synced == 0;
}

bool SettingsFile::close()
{
    if (handle_ == -1)
        return true;
    // Not retried on EINTR: Linux has released the descriptor by then.
    const int closed = ::close(descriptor(handle_));
    handle_ = -1;
    return closed == 0;
}
