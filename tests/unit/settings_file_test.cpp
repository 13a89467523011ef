// The file layer on a real file: reads bounded by the length of the open.
#include "system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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
// too early fails, so that no scan takes a shortened file for a whole one.
TEST(SettingsFile, ReadsStopAtTheLengthOfTheOpenAndFailWhereTheFileWasCut)
{
    char into[16];
    for (const bool lengthened : {true, false}) {
        SCOPED_TRACE(lengthened ? "lengthened" : "cut short");
        const TemporaryFile file("0123456789");
        SettingsFile settings;
        ASSERT_TRUE(settings.open(file.path.c_str(), Access::Update));
        EXPECT_EQ(settings.read(into, 4), 4);
        if (lengthened) {
            std::ofstream(file.path, std::ios::binary | std::ios::app) << "abcdef";
            EXPECT_EQ(settings.read(into, sizeof into), 6);
            EXPECT_EQ(settings.read(into, sizeof into), 0);
        } else {
            ASSERT_EQ(truncate(file.path.c_str(), 6), 0);
            EXPECT_EQ(settings.read(into, sizeof into), 2);
            EXPECT_EQ(settings.read(into, sizeof into), -1);
        }
        EXPECT_TRUE(settings.close());
    }
}

}  // namespace
