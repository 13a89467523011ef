// Forced in before the source: libstdc++'s own NOMINMAX taken back, so
// that only what the source defines itself counts.
#include <cstddef>
#undef NOMINMAX
