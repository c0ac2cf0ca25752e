// The memory limits of every fuzz run and every replay of kept inputs: what the program holds in
// all (libFuzzer's -rss_limit_mb) and what one allocation may take (-malloc_limit_mb). A length
// an input claims is not a size, and neither is what it unpacks to: a decoder that holds a
// gigabyte a few megabytes at a time fails the first as one that asks for it at once fails the
// second.
#pragma once

#include <cstddef>

namespace fuzzing {

inline constexpr size_t kRssLimitMb = 512;
inline constexpr size_t kMallocLimitMb = 512;

}  // namespace fuzzing
