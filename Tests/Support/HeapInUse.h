#pragma once
// The bytes the whole process holds on the heap now, under the sanitizers' allocator as under
// glibc's, so that a test can bound what a piece of work keeps.
#include <cstddef>

namespace qarvo::test {

std::size_t heapInUse();

} // namespace qarvo::test
