#include "scan.h"

#include "memory_source.h"
#include "reference_scan.h"
#include "scan_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;

namespace {

constexpr auto kFound = ScanOutcome::Found;
constexpr auto kOff = ScanOutcome::AlreadyOff;
constexpr auto kNone = ScanOutcome::NotFound;
constexpr std::int64_t kBlock = static_cast<std::int64_t>(kScanBlockSize);

const char* name(ScanOutcome outcome)
{
    switch (outcome) {
    case ScanOutcome::Found: return "Found";
    case ScanOutcome::AlreadyOff: return "AlreadyOff";
    case ScanOutcome::NotFound: return "NotFound";
    }
    return "?";
}

// Two results are the same answer when the outcomes agree and, for Found,
// the offsets too; for NotFound, the reasons.
testing::AssertionResult sameAnswer(const ScanResult& actual, const ScanResult& expected)
{
    if (actual.outcome == expected.outcome &&
        (actual.outcome != kFound || actual.patchOffset == expected.patchOffset) &&
        (actual.outcome != kNone || actual.noAnswer == expected.noAnswer))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << name(actual.outcome) << " at " << actual.patchOffset << " ("
                                       << static_cast<int>(actual.noAnswer) << "), expected " << name(expected.outcome)
                                       << " at " << expected.patchOffset << " (" << static_cast<int>(expected.noAnswer)
                                       << ")";
}

ScanResult scan(const std::string& bytes)
{
    MemorySource source(bytes);
    return scanQuickList(source);
}

ScanResult scanInBlocks(const std::string& bytes, std::size_t blockSize)
{
    MemorySource source(bytes);
    return scanQuickListInBlocks(source, blockSize);
}

// Block sizes that put edges everywhere: every size from one byte to past
// the key's length, where the carried bytes and the key meet, a few more,
// and the program's own.
const std::vector<std::size_t> kBlockSizes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 31, 64, kScanBlockSize};

class ScanRules : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanRules, GivesTheExpectedAnswer)
{
    const ScanCase& row = GetParam();
    const ScanResult expected{row.outcome, row.offset, row.noAnswer};
    EXPECT_TRUE(sameAnswer(scan(row.bytes), expected));
    EXPECT_TRUE(sameAnswer(referenceScan(row.bytes), expected)) << "the reference disagrees";
}

INSTANTIATE_TEST_SUITE_P(Table, ScanRules, testing::ValuesIn(scanCases()));

// A short, lopsided alphabet makes keys, near misses and line ends meet often.
std::string randomFile(std::mt19937& random, std::size_t pieces)
{
    static const std::vector<std::string> alphabet = {
        "QuickList", "QuickList", "QuickLis", "uickList", "quicklist", "Q",    "1", "0", "0", "}",        "{",
        "\r\n",      "\r\n",      "\n",       "\r",       "\0"s,       "\x1a", "x", "=", " ", "[General]"};
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string bytes;
    for (std::size_t i = 0; i < pieces; ++i)
        bytes += alphabet[pick(random)];
    return bytes;
}

TEST(ScanDifferential, AgreesWithTheReferenceOnGeneratedFiles)
{
    std::mt19937 random(20261220);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    for (int i = 0; i < 20000; ++i) {
        const std::string bytes = randomFile(random, length(random));
        const ScanResult expected = referenceScan(bytes);
        for (const std::size_t blockSize : kBlockSizes)
            ASSERT_TRUE(sameAnswer(scanInBlocks(bytes, blockSize), expected))
                << "blocks of " << blockSize << ": " << testing::PrintToString(bytes);
    }
}

TEST(ScanDifferential, AgreesWithTheReferenceAcrossBlocks)
{
    // Long runs of filler put the interesting bytes on and around block edges.
    std::mt19937 random(4242);
    std::uniform_int_distribution<std::int64_t> nearEdge(-12, 12);
    std::uniform_int_distribution<int> edge(1, 3);
    std::uniform_int_distribution<std::size_t> length(1, 12);
    for (int i = 0; i < 300; ++i) {
        std::string bytes;
        while (bytes.size() < 3 * kScanBlockSize) {
            const auto target = static_cast<std::size_t>(edge(random) * kBlock + nearEdge(random));
            bytes.append(target > bytes.size() ? target - bytes.size() : 0, random() % 4 ? 'x' : ' ');
            bytes += randomFile(random, length(random));
        }
        ASSERT_TRUE(sameAnswer(scan(bytes), referenceScan(bytes))) << "case " << i;
    }
}

// A file whose bytes `piece` begin `shift` bytes from the end of the first block.
std::string atBlockEdge(const std::string& before, std::int64_t shift, const std::string& piece,
                        const std::string& after = "")
{
    std::string bytes = before;
    bytes.resize(static_cast<std::size_t>(kBlock - shift), 'x');
    return bytes + piece + after;
}

TEST(ScanBlocks, KeyStraddlingTheEdge)
{
    for (std::int64_t shift = -1; shift <= 10; ++shift) {
        const std::string bytes = atBlockEdge("a\r\n", shift, "QuickList=1");
        EXPECT_TRUE(sameAnswer(scan(bytes), {kFound, kBlock - shift + 10})) << "shift " << shift;
    }
}

TEST(ScanBlocks, BraceStraddlingTheEdge)
{
    for (std::int64_t shift = -1; shift <= 2; ++shift) {
        EXPECT_EQ(scan(atBlockEdge("a\r\n", shift, "}\r\nQuickList=1")).outcome, kNone) << "shift " << shift;
        // the brace's line is the setting's when the key follows on it, even a block later
        const std::string sameLine = atBlockEdge("a\r\n", shift, "}", std::string(kScanBlockSize, '.') + "QuickList=0");
        EXPECT_EQ(scan(sameLine).outcome, kOff) << "shift " << shift;
    }
}

TEST(ScanBlocks, OneStraddlingTheEdge)
{
    for (std::int64_t shift = -1; shift <= 2; ++shift) {
        const std::string bytes = atBlockEdge("\r\n", shift, "1", "=QuickList=0\r\n");
        EXPECT_TRUE(sameAnswer(scan(bytes), {kFound, kBlock - shift})) << "shift " << shift;
    }
}

TEST(ScanBlocks, LineEndStraddlingTheEdge)
{
    for (std::int64_t shift = -1; shift <= 3; ++shift) {
        // a "1" just before the line end is not on the setting's line
        const std::string bytes = atBlockEdge("\r\n", shift, "1\r\n", "QuickList=0\r\n");
        EXPECT_EQ(scan(bytes).outcome, kOff) << "shift " << shift;
        const std::string crLf = atBlockEdge("\r\n", shift, "\r\n", "QuickList=1\r\n");
        EXPECT_TRUE(sameAnswer(scan(crLf), {kFound, kBlock - shift + 12})) << "shift " << shift;
    }
}

TEST(ScanBlocks, NulStraddlingTheEdge)
{
    for (std::int64_t shift = -1; shift <= 2; ++shift) {
        const std::string bytes = atBlockEdge("\r\n", shift, "\0\0"s, "QuickList=1");
        EXPECT_TRUE(sameAnswer(scan(bytes), {kFound, kBlock - shift + 12})) << "shift " << shift;
    }
}

// Lines several blocks long, with the deciding bytes in different blocks.
const std::string kLongFiller(3 * kScanBlockSize + 17, 'x');
const auto kAfterFiller = static_cast<std::int64_t>(kLongFiller.size());

INSTANTIATE_TEST_SUITE_P(
    LongLines, ScanRules,
    testing::Values(
        ScanCase{"a 1 blocks before the key", "a\r\nx1" + kLongFiller + "QuickList=0\r\n", kFound, 4},
        ScanCase{"the first 1, blocks before the key's own", "a\r\nx1" + kLongFiller + "QuickList=1\r\n", kFound, 4},
        ScanCase{"a 0 blocks before the key", "a\r\nx0" + kLongFiller + "QuickList\r\n", kOff, 0},
        ScanCase{"a 1 blocks after the key", "a\r\nQuickList=" + kLongFiller + "1\r\n", kFound, 13 + kAfterFiller},
        ScanCase{"a 0 first, a 1 blocks later", "a\r\nQuickList=0" + kLongFiller + "1\r\n", kFound, 14 + kAfterFiller},
        ScanCase{"a 0 before the key, a 1 blocks later", "0QuickList" + kLongFiller + "1\r\n", kFound,
                 10 + kAfterFiller},
        ScanCase{"the value on the line after a long one", "a\r\nQuickList=" + kLongFiller + "\r\n1\r\n", kNone, 0,
                 NoAnswer::NeitherDigit},
        ScanCase{"the setting after a long line", "x\r\n" + kLongFiller + "\r\nQuickList=1", kFound, 15 + kAfterFiller},
        ScanCase{"a brace blocks before the line end", "x}" + kLongFiller + "\r\nQuickList=1\r\n", kNone, 0},
        ScanCase{"a brace blocks before the key on its line", "x}" + kLongFiller + "QuickList=0\r\n", kOff, 0}));

struct FailingRow {
    const char* what;
    std::string bytes;
    std::size_t blockSize;
    int failingRead;
    ScanOutcome outcome;  // NotFound (ReadFailed) unless the answer was known before that read
    std::int64_t offset;
};

std::ostream& operator<<(std::ostream& out, const FailingRow& row) { return out << row.what; }

class ScanFailures : public testing::TestWithParam<FailingRow> {};

TEST_P(ScanFailures, AReadErrorLeavesOnlyAnAnswerAlreadyKnown)
{
    const FailingRow& row = GetParam();
    MemorySource failing(row.bytes, row.failingRead);
    EXPECT_TRUE(
        sameAnswer(scanQuickListInBlocks(failing, row.blockSize), {row.outcome, row.offset, NoAnswer::ReadFailed}));
}

// In blocks of 4, "[a]\r\nQuickList=0 1 xxxxxxxx\r\n}" is read as "[a]\r", "\nQui",
// "ckLi", "st=0", " 1 x", ...: the key is whole in read 4, its 1 arrives in read 5.
const std::string kStaged = "[a]\r\nQuickList=0 1 xxxxxxxx\r\n}";
const std::string kBlockOfX(kScanBlockSize, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, ScanFailures,
    testing::Values(
        FailingRow{"first read, empty file", "", kScanBlockSize, 1, kNone, 0},
        FailingRow{"first read, an ordinary line", "a\r\n", kScanBlockSize, 1, kNone, 0},
        FailingRow{"first read, setting off", "QuickList=0", kScanBlockSize, 1, kNone, 0},
        FailingRow{"first read, setting on", "QuickList=1", kScanBlockSize, 1, kNone, 0},
        FailingRow{"before the key is whole", kStaged, 4, 3, kNone, 0},
        FailingRow{"key and a 0, line still open", kStaged, 4, 5, kNone, 0},
        FailingRow{"after the key and its 1", kStaged, 4, 6, kFound, 17},
        FailingRow{"after the 0's line ended", "QuickList=0\r\nmore", 4, 5, kOff, 0},
        FailingRow{"the read that ends the 0's line", "QuickList=0\r\nmore", 4, 4, kNone, 0},
        FailingRow{"second block, setting off so far", "QuickList=0" + kBlockOfX + "1\r\n", kScanBlockSize, 2, kNone,
                   0},
        FailingRow{"second block, setting found in the first", "QuickList=1" + kBlockOfX + "\r\n", kScanBlockSize, 2,
                   kFound, 10},
        FailingRow{"second block, the 1 at the file's first byte", "1QuickList" + kBlockOfX + "\r\n", kScanBlockSize, 2,
                   kFound, 0},
        FailingRow{"second block, after the 0's line ended", "QuickList=0\r\n" + kBlockOfX, kScanBlockSize, 2, kOff, 0},
        FailingRow{"second block, no key yet", "a=1\r\n" + kBlockOfX + "QuickList=1", kScanBlockSize, 2, kNone, 0}));

}  // namespace
