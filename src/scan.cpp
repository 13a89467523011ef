#include "scan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kKey = "QuickList";
constexpr auto npos = std::string_view::npos;

// What is known of the line being read, which may span many blocks.
struct Line {
    std::int64_t firstOne = -1;  // file offset of its first "1"; -1 while none was seen
    bool hasZero = false;
    bool hasBrace = false;
    bool hasKey = false;

    // Takes in more bytes of the line; the first of them stands at file offset `offset`.
    void takeDigits(std::string_view bytes, std::int64_t offset)
    {
        if (firstOne < 0) {
            if (const std::size_t at = bytes.find('1'); at != npos)
                firstOne = offset + static_cast<std::int64_t>(at);
        }
        hasZero = hasZero || bytes.find('0') != npos;
    }

    void take(std::string_view bytes, std::int64_t offset)
    {
        takeDigits(bytes, offset);
        hasBrace = hasBrace || bytes.find('}') != npos;
    }

    // Final once the line has ended, or once it holds both the key and a "1".
    ScanResult verdict() const
    {
        if (hasKey && firstOne >= 0)
            return {ScanOutcome::Found, firstOne};
        if (hasKey && hasZero)
            return {ScanOutcome::AlreadyOff, 0};
        return {ScanOutcome::NotFound, 0, hasKey ? NoAnswer::NeitherDigit : NoAnswer::NoSettingLine};
    }
};

// Where the last line starting in block[from, to) starts, or npos when no LF stands there.
std::size_t lastLineStart(std::string_view block, std::size_t from, std::size_t to)
{
    const std::string_view part = block.substr(from, to - from);
    // A forward search first: rfind goes byte by byte through a long line.
    if (part.find('\n') == npos)
        return npos;
    return from + part.rfind('\n') + 1;
}

}  // namespace

// The rule that this loop keeps, stated plainly over a whole file in memory,
// is referenceScan in tests/shared/reference_scan.h; the unit tests hold the
// two to each other, with block edges everywhere. What holds at the top of
// each pass:
//   - `line` is what is known of the line that the new block continues:
//     everything of it before the block's fresh bytes (a fresh line, empty,
//     once a block ends at an LF);
//   - no earlier line held the key or a brace, or the scan would have ended;
//   - the `carried` bytes before the fresh ones are the previous block's
//     last ones, already taken into `line`, kept only so that a key split
//     by the edge is found whole; `blockOffset` is the file offset of the
//     first of them.
ScanResult scanQuickListInBlocks(ByteSource& settings, std::size_t blockSize)
{
    // Each block is read to the same cache-line-aligned place, which the
    // system fills fastest. The last bytes of the previous block are kept
    // just before it, so that a key split between the two is found whole.
    // Static storage: the run allocates nothing, and only the pages that a
    // read fills are ever touched.
    constexpr std::size_t kKept = kKey.size() - 1;
    constexpr std::size_t kCacheLine = 64;  // also the room before the block for the kept bytes
    static_assert(kCacheLine >= kKept);
    alignas(kCacheLine) static char buffer[kCacheLine + kScanBlockSize];
    char* const fresh = buffer + kCacheLine;
    blockSize = std::clamp(blockSize, std::size_t{1}, kScanBlockSize);
    std::size_t carried = 0;       // bytes of the previous block kept before the fresh ones
    std::int64_t blockOffset = 0;  // file offset of the block's first byte
    Line line;

    for (;;) {
        const std::ptrdiff_t got = settings.read(fresh, blockSize);
        if (got < 0)
            return {ScanOutcome::NotFound, 0, NoAnswer::ReadFailed};
        if (got == 0)
            return line.verdict();
        const std::string_view block(fresh - carried, carried + static_cast<std::size_t>(got));

        // The block's first key, one that began in the carried bytes included.
        // No key begins before `from` (a line start is taken only up to the
        // first key or brace), so the key is on the current line exactly
        // when it stands before the line's end.
        const std::size_t keyAt = line.hasKey ? npos : block.find(kKey);
        std::size_t from = carried;       // the current line's first byte not yet taken in
        bool endsInOrdinaryLine = false;  // no key and no brace from `from` to the block's end
        if (!line.hasKey && !line.hasBrace) {
            // Lines without the key or a brace change nothing: skip to the
            // line holding the first of either, or else to the block's last
            // line. A key that began in the carried bytes belongs to the
            // line that they continue.
            const std::size_t event = std::min(keyAt, block.find('}', carried));
            const std::size_t start = lastLineStart(block, carried, std::clamp(event, carried, block.size()));
            if (start != npos) {
                line = Line{};
                from = start;
            }
            endsInOrdinaryLine = event == npos;
        }
        if (endsInOrdinaryLine) {
            // The block ends inside an ordinary line, which may yet turn out to be the setting's.
            line.takeDigits(block.substr(from), blockOffset + static_cast<std::int64_t>(from));
        } else {
            const std::size_t lineEnd = block.find('\n', from);
            const std::size_t end = std::min(lineEnd, block.size());
            line.take(block.substr(from, end - from), blockOffset + static_cast<std::int64_t>(from));
            line.hasKey = line.hasKey || keyAt < end;
            // A line holding the key or a brace always decides at its end.
            if (lineEnd != npos || (line.hasKey && line.firstOne >= 0))
                return line.verdict();
        }

        carried = std::min(kKept, block.size());
        std::memmove(fresh - carried, block.data() + block.size() - carried, carried);
        blockOffset += static_cast<std::int64_t>(block.size() - carried);
    }
}

ScanResult scanQuickList(ByteSource& settings) { return scanQuickListInBlocks(settings, kScanBlockSize); }
