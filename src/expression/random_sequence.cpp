#include "expression/random_sequence.h"

#include <atomic>
#include <cstdint>

namespace {

// The classic linear congruential step with the upper bits taken, 15 bits per value.
constexpr std::uint32_t kStart = 1;
std::atomic<std::uint32_t> state{kStart};

std::uint32_t step(std::uint32_t s) { return s * 1103515245u + 12345u; }

}  // namespace

namespace random_sequence {

int next() {
  std::uint32_t current = state.load(std::memory_order_relaxed);
  std::uint32_t following = step(current);
  while (!state.compare_exchange_weak(current, following, std::memory_order_relaxed)) {
    following = step(current);
  }
  return static_cast<int>((following / 65536u) % 32768u);
}

void restart() { state.store(kStart, std::memory_order_relaxed); }

}  // namespace random_sequence
