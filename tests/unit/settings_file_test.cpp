// The file layer on a real file: reads bounded by the length of the open.
#include "posix/store_guard.h"
#include "system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

struct TemporaryFile {
    std::string path;
    explicit TemporaryFile(const std::string& bytes)
    {
        char pattern[] = "/tmp/quicklist-off-unit-XXXXXX";
        const int fd = mkstemp(pattern);
        EXPECT_GE(fd, 0);
        close(fd);
        path = pattern;
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TemporaryFile() { std::remove(path.c_str()); }
};

// Another process lengthens the file after the open: the reads stop at the
// length of the open. It cuts the file short: the read that finds the end
// too early fails as a change, so that no scan takes a shortened file for a
// whole one.
TEST(SettingsFile, ReadsStopAtTheLengthOfTheOpenAndFailWhereTheFileWasCut)
{
    char into[16];
    for (const bool lengthened : {true, false}) {
        SCOPED_TRACE(lengthened ? "lengthened" : "cut short");
        const TemporaryFile file("0123456789");
        SettingsFile settings;
        FileError failure = FileError::None;
        ASSERT_EQ(settings.open(file.path.c_str(), Access::Update), FileError::None);
        EXPECT_EQ(settings.read(into, 4, failure), 4);
        if (lengthened) {
            std::ofstream(file.path, std::ios::binary | std::ios::app) << "abcdef";
            EXPECT_EQ(settings.read(into, sizeof into, failure), 6);
            EXPECT_EQ(settings.read(into, sizeof into, failure), 0);
            EXPECT_EQ(failure, FileError::None);
        } else {
            ASSERT_EQ(truncate(file.path.c_str(), 6), 0);
            EXPECT_EQ(settings.read(into, sizeof into, failure), 2);
            EXPECT_EQ(settings.read(into, sizeof into, failure), -1);
            EXPECT_EQ(failure, FileError::Changed);
        }
        EXPECT_TRUE(settings.close());
    }
}

// The store checks the file once more: a byte that no longer reads as
// expected, or a file whose length changed since the open (cut short, or
// lengthened by another process between the scan and the store), is a
// change by another process, and nothing is written; nor is the write
// announced: the file's times stay where they were. A byte still there is
// stored, and its times move as by a write.
TEST(SettingsFile, StoreOnlyOverTheByteInAFileOfItsLength)
{
    struct Row {
        const char* what;
        std::function<void(const std::string& path)> change;
        char expected;
        bool stored;
        std::string left;
    };
    const Row rows[] = {
        {"still there", [](const std::string&) {}, '1', true, "QuickList=0\r\n"},
        {"byte rewritten", [](const std::string&) {}, '2', false, "QuickList=1\r\n"},
        {"cut short", [](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 11), 0); }, '1', false,
         "QuickList=1"},
        {"lengthened",
         [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "Extra=1\r\n"; }, '1',
         false, "QuickList=1\r\nExtra=1\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TemporaryFile file("QuickList=1\r\n");
        SettingsFile settings;
        ASSERT_EQ(settings.open(file.path.c_str(), Access::Update), FileError::None);
        row.change(file.path);
        const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), longAgo, 0), 0);
        EXPECT_EQ(settings.replaceByte(10, row.expected, '0'), row.stored);
        EXPECT_TRUE(settings.close());
        std::ifstream in(file.path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, row.left);
        struct stat after {};
        ASSERT_EQ(stat(file.path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec != longAgo[1].tv_sec, row.stored) << "modification time";
    }
}

// SIGBUS's handling and mask as the caller had them, to compare after a store.
struct SigbusState {
    void (*handler)(int);
    bool blocked;
};

SigbusState sigbusState()
{
    struct sigaction action {};
    sigset_t mask{};
    EXPECT_EQ(sigaction(SIGBUS, nullptr, &action), 0);
    EXPECT_EQ(sigprocmask(SIG_SETMASK, nullptr, &mask), 0);
    return {action.sa_handler, sigismember(&mask, SIGBUS) == 1};
}

void callerHandler(int /*signal*/) {}

// A store on a page past the end of its file faults (the file cut short
// under the mapping): the guard says it stored nothing and leaves SIGBUS's
// handler and mask as the caller had them, whether the caller blocked it or
// not; and so does a store that succeeds.
TEST(SettingsFile, StoreGuardLeavesSigbusAsItWas)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    ASSERT_GT(pageSize, 0);
    const auto size = static_cast<std::size_t>(pageSize);
    for (const bool faults : {true, false}) {
        for (const bool blocked : {false, true}) {
            SCOPED_TRACE(testing::Message() << (faults ? "faults" : "stores") << (blocked ? ", SIGBUS blocked" : ""));
            const TemporaryFile file(faults ? "" : "QuickList=1\r\n");
            const int fd = open(file.path.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            void* const mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            close(fd);
            ASSERT_NE(mapped, MAP_FAILED);
            char* const page = static_cast<char*>(mapped);

            struct sigaction caller {};
            caller.sa_handler = callerHandler;
            sigemptyset(&caller.sa_mask);
            struct sigaction saved {};
            ASSERT_EQ(sigaction(SIGBUS, &caller, &saved), 0);
            sigset_t bus{};
            sigset_t savedMask{};
            sigemptyset(&bus);
            sigaddset(&bus, SIGBUS);
            ASSERT_EQ(sigprocmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &bus, &savedMask), 0);
            const SigbusState before = sigbusState();

            const bool stored = storeIfStill(page, size, page + 10, '1', '0');
            const SigbusState after = sigbusState();

            ASSERT_EQ(sigprocmask(SIG_SETMASK, &savedMask, nullptr), 0);
            ASSERT_EQ(sigaction(SIGBUS, &saved, nullptr), 0);
            EXPECT_EQ(stored, !faults);
            EXPECT_EQ(after.handler, before.handler) << "SIGBUS's handler";
            EXPECT_EQ(after.blocked, before.blocked) << "SIGBUS's mask";
            if (!faults) {
                EXPECT_EQ(page[10], '0');
            }
            munmap(mapped, size);
        }
    }
}

}  // namespace
