#pragma once
// The bytes the program holds on the heap, counted by replacing the global operator new and delete;
// the memory benchmarks link it to measure what a walk or a listing keeps.
namespace qarvo::bench {

struct HeapCount {
    static long long now();
    // The most held since the last reset.
    static long long peak();
    // Restarts the peak count at the present heap size.
    static void resetPeak();
};

} // namespace qarvo::bench
