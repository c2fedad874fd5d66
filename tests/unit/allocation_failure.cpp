// Every allocation of the unit test program goes through here.

#include "allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Allocations still to succeed before one fails, negative for off: after fail_nth(2) two succeed,
// the third throws and leaves -1, so later ones succeed again.
std::atomic<long> fail_in{-1};
std::atomic<long> made{0};
}  // namespace

namespace allocation_failure {

long count() {
    return made.load();
}

void fail_nth(long nth) {
    fail_in = nth;
}

}  // namespace allocation_failure

void* operator new(std::size_t size) {
    ++made;
    if (fail_in.load() >= 0 && fail_in.fetch_sub(1) == 0) throw std::bad_alloc();
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
