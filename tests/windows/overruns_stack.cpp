// A test fixture, never installed: built with the program's stack
// protector, it overruns a buffer on its stack when given an argument, and
// otherwise only copies into it what fits.
#include <cstring>

namespace {

volatile std::size_t overrun = 64;  // volatile: no compiler sees the overrun coming
volatile char sink;

__attribute__((noinline)) void copy(std::size_t count)
{
    static const char text[64] = {};
    char buffer[8];
    std::memcpy(buffer, text, count);
    sink = buffer[0];
}

}  // namespace

int wmain(int argc, wchar_t**)
{
    copy(argc > 1 ? overrun : 4);
    return 0;
}
