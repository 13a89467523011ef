// A test fixture, never run: an exe that links winpthreads, as the posix
// threading flavour of MinGW-w64's GCC links it into every C++ program, for
// the notices check to catch.
#include <pthread.h>

int main() { return pthread_self() == pthread_t{} ? 1 : 0; }
