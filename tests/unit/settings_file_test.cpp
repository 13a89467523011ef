// The file layer on a real file: reads bounded by the length of the open.
#include "system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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
        EXPECT_EQ(settings.close(), FileError::None);
    }
}

// The store checks the file once more: a byte that no longer reads as
// expected, or a file whose length changed since the open, is a change by
// another process, and nothing is written.
TEST(SettingsFile, StoreOverAByteOrALengthChangedIsAChange)
{
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "byte rewritten");
        const TemporaryFile file("QuickList=1\r\n");
        SettingsFile settings;
        ASSERT_EQ(settings.open(file.path.c_str(), Access::Update), FileError::None);
        if (cut) {
            ASSERT_EQ(truncate(file.path.c_str(), 11), 0);
        }
        EXPECT_EQ(settings.replaceByte(10, cut ? '1' : '2', '0'), FileError::Changed);
        EXPECT_EQ(settings.close(), FileError::None);
        std::ifstream in(file.path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, cut ? "QuickList=1" : "QuickList=1\r\n");
    }
}

}  // namespace
