// The fuzz targets' share of the input: a few leading bytes that steer a
// target (which assembler, how to chunk, which item) and the rest as the
// outside bytes themselves. Also the one way a target reports a broken
// property, so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    // The next byte, or 0 once the input is used up.
    uint8_t byte()
    {
        return used_ < size_ ? data_[used_++] : 0;
    }
    uint32_t word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | byte();
        return value;
    }
    // Everything not yet taken.
    std::string rest()
    {
        std::string text(reinterpret_cast<const char *>(data_) + used_, size_ - used_);
        used_ = size_;
        return text;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t used_ = 0;
};

// Aborts with the broken property, which libFuzzer reports as a crash and
// saves the input for.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

} // namespace fuzz
