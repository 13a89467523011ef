// libFuzzer target: the scan must give the reference reading's answer for
// every input, and a Found offset must hold a "1" on the setting's line.
//
// The first two bytes of an input say how the rest is read. The second
// chooses the block size: 0 the program's own, anything else one of a few
// bytes up to a few KiB, so that every state carried across an edge is met.
// The first says where the rest lands: as it stands, or a few bytes before
// the end of the first block, behind a filler that ends its own line or that
// the input's first line continues, so that keys, braces, digits and line
// ends fall across the block edge.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "memory_source.h"
#include "reference_scan.h"
#include "scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::array<std::size_t, 16> kSmallBlocks = {1, 2,  3,  4,  5,  6,  7,  8,
                                                                 9, 10, 11, 12, 13, 16, 64, 4096};
    if (size < 2)
        return 0;
    const unsigned placement = data[0];
    const std::size_t blockSize = data[1] == 0 ? kScanBlockSize : kSmallBlocks[data[1] % kSmallBlocks.size()];
    data += 2;
    size -= 2;

    std::string bytes;
    if (placement & 1) {
        const std::size_t beforeEdge = (placement >> 2) % 48;
        bytes.assign(blockSize > beforeEdge ? blockSize - beforeEdge : 0, 'x');
        if ((placement & 2) && !bytes.empty())
            bytes.back() = '\n';
    }
    bytes.append(reinterpret_cast<const char*>(data), size);

    MemorySource source(bytes);
    const ScanResult scanned = scanQuickListInBlocks(source, blockSize);
    const ScanResult expected = referenceScan(bytes);
    if (scanned.outcome != expected.outcome ||
        (scanned.outcome == ScanOutcome::NotFound && scanned.noAnswer != expected.noAnswer))
        std::abort();
    if (scanned.outcome == ScanOutcome::Found) {
        if (scanned.patchOffset != expected.patchOffset)
            std::abort();
        const auto at = static_cast<std::size_t>(scanned.patchOffset);
        const std::size_t lineStart = bytes.find_last_of('\n', at) + 1;  // npos + 1 is 0
        const std::size_t lineEnd = bytes.find('\n', at);
        if (bytes[at] != '1' || bytes.substr(lineStart, lineEnd - lineStart).find("QuickList") == std::string::npos)
            std::abort();
    }
    return 0;
}
