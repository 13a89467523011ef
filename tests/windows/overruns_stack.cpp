// A test fixture, never installed: built with the program's stack
// protector, it overruns a buffer on its stack when given "overrun", writes
// its guard in hex on standard output when given "guard", and otherwise
// only copies into its buffer what fits.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

extern "C" std::uintptr_t __stack_chk_guard;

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

int wmain(int argc, wchar_t* argv[])
{
    if (argc > 1 && std::wcscmp(argv[1], L"guard") == 0) {
        std::printf("%016llx\n", static_cast<unsigned long long>(__stack_chk_guard));
        return 0;
    }
    copy(argc > 1 ? overrun : 4);
    return 0;
}
