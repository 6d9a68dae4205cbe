/*
 * Replaces the global operator new and delete so that each allocation through them adds its usable
 * size to one shared atomic total and each release subtracts it, while a second atomic keeps the
 * highest total.
 */
#include "HeapCount.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
std::atomic<long long> heapBytes{0};
std::atomic<long long> heapPeak{0};
} // namespace

namespace qarvo::bench {

long long HeapCount::now() {
    return heapBytes.load();
}

long long HeapCount::peak() {
    return heapPeak.load();
}

void HeapCount::resetPeak() {
    heapPeak = heapBytes.load();
}

} // namespace qarvo::bench

void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    const long long now = heapBytes += static_cast<long long>(malloc_usable_size(p));
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // value.
    for (long long peak = heapPeak; now > peak && !heapPeak.compare_exchange_weak(peak, now);) {
    }
    return p;
}

void operator delete(void* p) noexcept {
    if (!p) return;
    heapBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
