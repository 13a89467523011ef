// The integration guide's recipes, run by their own clients as callers would.
#include "harness.h"

#include <string>
#include <vector>

namespace {

using Recipes = Scratch;

// The batch recipe of the integration guide, run by cmd.exe as an installer
// would: it branches on ERRORLEVEL and says "changed", "already fine" or "failed".
TEST_F(Recipes, BatchRecipeBranchesOnErrorlevel)
{
    WINDOWS_ONLY("runs cmd.exe");
    fs::copy_file(program(), path("quicklist-off.exe"));
    fs::copy_file(QUICKLIST_OFF_SOURCE_DIR "/examples/integration/switch-off.bat", path("switch-off.bat"));
    const std::string file = write("settings.ini", kOn);
    const auto runBatch = [&](const std::string& settings) {
        std::vector<std::string> command = runner();
        for (const std::string& word :
             {std::string("cmd"), std::string("/c"), argumentFor(path("switch-off.bat")), argumentFor(settings)})
            command.push_back(word);
        return runCommand(command);
    };

    const Child first = runBatch(file);
    EXPECT_EQ(first.status, 0) << first;
    EXPECT_EQ(first.out, "changed\r\n");
    EXPECT_EQ(first.err, kWritten);
    EXPECT_EQ(readAll(file), kOff);

    const Child second = runBatch(file);
    EXPECT_EQ(second.status, 0) << second;
    EXPECT_EQ(second.out, "already fine\r\n");
    EXPECT_EQ(second.err, kAlreadyOff);

    const Child missing = runBatch(path("missing.ini"));
    EXPECT_EQ(missing.status, 1) << missing;
    EXPECT_EQ(missing.out, "failed: QuickList is not switched off in " + argumentFor(path("missing.ini")) + "\r\n");
    EXPECT_EQ(missing.err, "");
}

}  // namespace
