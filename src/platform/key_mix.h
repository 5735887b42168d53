// Mixing of the figures the instance key is made from, shared by both platforms.
#pragma once

#include <cstdint>

namespace korvel::veskar {

inline uint32_t mixKey(uint64_t ticks, uint64_t pid) {
    // splitmix64 finaliser: neighbouring tick counts and pids give unrelated keys.
    uint64_t x = ticks ^ (pid * 0x9E3779B97F4A7C15ULL);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    const auto key = static_cast<uint32_t>(x ^ (x >> 32));
    return key != 0 ? key : 1u;
}

}  // namespace korvel::veskar
