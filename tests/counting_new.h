#pragma once

#include <atomic>

/// The unit tests' replacement of the global operator new (counting_new.cc):
/// it counts every allocation while `counting` is set, on any thread, and can
/// refuse page-aligned ones, so that a test sees what the code under it
/// allocates and how it fares without memory.
namespace counting_new {

/// Allocations made while `counting` was set.
extern std::atomic<long> allocations;
extern std::atomic<bool> counting;
/// Aligned allocations (the buffers of the blocks and batches) that may still
/// succeed; the next one after them throws std::bad_alloc. Negative: no limit.
extern std::atomic<long> aligned_left;

}  // namespace counting_new
