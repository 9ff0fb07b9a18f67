#pragma once
// Large arrays that are about to be filled: the kernel is asked to back them with huge pages,
// so a study's columns cost a few hundred page faults on first write instead of one per 4 KiB.
#include <cstddef>
#include <vector>

// A hint only: nothing happens for buffers under a few MiB, off Linux, or when the kernel
// declines. Call it before the buffer's memory is first written.
void adviseHugePages(const void* data, size_t bytes);

// `v.reserve(n)` with the hint for the room reserved.
template <class T, class A>
void reserveHuge(std::vector<T, A>& v, size_t n) {
  v.reserve(n);
  adviseHugePages(v.data(), v.capacity() * sizeof(T));
}
