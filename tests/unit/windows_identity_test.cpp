// Windows' rule for telling one open file from another
// (windows_file_identity.h), on every system: Wine always answers
// FILE_ID_INFO and gives only some volumes serial 0, so most of the rule is
// held here, row by row, each pair compared both ways round.
#include "windows_file_identity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using windowsFiles::FileIdentity;
using windowsFiles::FileTime;
using windowsFiles::fromFileIdInfo;
using windowsFiles::fromHandleInformation;

constexpr FileTime kCreated{0x9abcdef0u, 0x01d9a000u};

FileIdentity byId(std::uint64_t serial, unsigned char firstByte, unsigned char lastByte, FileTime created = kCreated)
{
    unsigned char id[16] = {};
    id[0] = firstByte;
    id[15] = lastByte;
    return fromFileIdInfo(serial, id, created);
}

FileIdentity byIndex(std::uint32_t serial, std::uint32_t high, std::uint32_t low, FileTime created = kCreated)
{
    return fromHandleInformation(serial, high, low, created);
}

struct Pair {
    const char* what;
    FileIdentity a;
    FileIdentity b;
    bool same;
};

TEST(WindowsIdentity, TellsOneFileFromAnother)
{
    const Pair pairs[] = {
        {"FILE_ID_INFO, all equal", byId(7, 1, 2), byId(7, 1, 2), true},
        {"same id, another serial", byId(7, 1, 2), byId(8, 1, 2), false},
        {"serials that differ in the high half", byId(7, 1, 2), byId(7 + (std::uint64_t{1} << 32), 1, 2), false},
        {"ids that differ in the high 64 bits only", byId(7, 1, 2), byId(7, 1, 3), false},
        {"ids that differ in the low 64 bits only", byId(7, 1, 2), byId(7, 4, 2), false},
        {"serial 0, same creation time", byId(0, 1, 2), byId(0, 1, 2), true},
        {"serial 0, creation times differ in the low half", byId(0, 1, 2),
         byId(0, 1, 2, {kCreated.low + 1, kCreated.high}), false},
        {"serial 0, creation times differ in the high half", byId(0, 1, 2),
         byId(0, 1, 2, {kCreated.low, kCreated.high + 1}), false},
        {"serial 0, creation times whose halves differ crosswise", byId(0, 1, 2, {5, 6}), byId(0, 1, 2, {6, 5}), false},
        // The creation time is asked for only where the serial tells nothing.
        {"a non-zero serial, creation times differ", byId(7, 1, 2), byId(7, 1, 2, {1, 1}), true},
        {"fallback, all equal", byIndex(7, 1, 2), byIndex(7, 1, 2), true},
        {"fallback, another serial", byIndex(7, 1, 2), byIndex(8, 1, 2), false},
        {"fallback, indexes differ in the low half", byIndex(7, 1, 2), byIndex(7, 1, 3), false},
        {"fallback, indexes differ in the high half", byIndex(7, 1, 2), byIndex(7, 2, 2), false},
        {"fallback, indexes differ in the top bit of the high half", byIndex(7, 0x80000000u, 2), byIndex(7, 0, 2),
         false},
        {"fallback, the halves swapped", byIndex(7, 1, 2), byIndex(7, 2, 1), false},
        // The high half must move up by 32 bits, no fewer: by 31 it would
        // meet the low half's top bit, by 1 the low half's second bit.
        {"fallback, high 1 against low 0x80000000", byIndex(7, 1, 0), byIndex(7, 0, 0x80000000u), false},
        {"fallback, high 1 against low 2", byIndex(7, 1, 0), byIndex(7, 0, 2), false},
        {"fallback, serial 0, creation times differ", byIndex(0, 1, 2), byIndex(0, 1, 2, {1, 1}), false},
        {"fallback, serial 0, same creation time", byIndex(0, 1, 2), byIndex(0, 1, 2), true},
        // NTFS's 128-bit id is its 64-bit index widened, and the fallback's
        // serial the low half of the 64-bit one: the same bytes, yet a
        // handle described one way is never taken for one described the other.
        {"FILE_ID_INFO against the fallback", byId(7, 2, 0), byIndex(7, 0, 2), false},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        EXPECT_EQ(windowsFiles::sameFile(pair.a, pair.b), pair.same);
        EXPECT_EQ(windowsFiles::sameFile(pair.b, pair.a), pair.same);
    }
}

}  // namespace
