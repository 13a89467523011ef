// The settings file's bytes in memory, handed to the scan as reads of the
// size it asks for; read number `failingRead` (from 1) fails as a file's
// read does on an error, and 0 means none fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "scan.h"

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes, int failingRead = 0) : bytes_(bytes), failingRead_(failingRead) {}

    std::ptrdiff_t read(char* into, std::size_t size) override
    {
        if (++reads_ == failingRead_)
            return -1;
        const std::size_t count = std::min(size, bytes_.size() - at_);
        bytes_.copy(into, count, at_);
        at_ += count;
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    int reads_ = 0;
    int failingRead_;
};
