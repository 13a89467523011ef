// The scan's rules read plainly, for tests to hold the scan against: the
// whole file in memory, split into lines at LF, each line tested in turn.
// src/scan.cpp's scanQuickListInBlocks keeps the same rule block by block,
// never holding a line; a change to the rule is made in both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scan.h"

inline ScanResult referenceScan(std::string_view bytes)
{
    std::size_t lineStart = 0;
    while (lineStart < bytes.size()) {
        const std::size_t lf = bytes.find('\n', lineStart);
        const std::string_view text =
            bytes.substr(lineStart, (lf == std::string_view::npos ? bytes.size() : lf) - lineStart);
        if (text.find("QuickList") != std::string_view::npos) {
            if (const std::size_t one = text.find('1'); one != std::string_view::npos)
                return {ScanOutcome::Found, static_cast<std::int64_t>(lineStart + one)};
            if (text.find('0') != std::string_view::npos)
                return {ScanOutcome::AlreadyOff, 0};
            return {ScanOutcome::NotFound, 0, NoAnswer::NeitherDigit};
        }
        if (text.find('}') != std::string_view::npos || lf == std::string_view::npos)
            break;
        lineStart = lf + 1;
    }
    return {ScanOutcome::NotFound, 0, NoAnswer::NoSettingLine};
}
