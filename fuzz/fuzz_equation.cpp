// The equation compiler and both evaluators: any nine texts compile or fail with a
// status; a compiled program lists every cell; Evaluate point by point and
// EvaluateBatch in exact mode give the same bits and leave the same user constants;
// in fast mode the batch gives the same bits however the points are split into calls.
// Only the public interface of CEquation is used, so the harness keeps compiling while
// the batch evaluator changes inside.
//
// Input: the nine texts F, C1..C8 separated by '\n' (missing ones are "1"), then after
// a '\0' the bytes that choose the points.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "expression/equation.h"
#include "expression/random_sequence.h"
#include "fuzz_support.h"

namespace {

std::uint64_t Bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Differences in the payload of a not-a-number only: reported once, not a crash, so the
// fuzzer goes on looking for real mismatches.
void NoteNanPayload(const std::string& f, double a, double b) {
  static bool shown = false;
  if (shown) return;
  shown = true;
  std::fprintf(stderr, "fuzz_equation: NaN payload differs for F=\"%s\": %016llx vs %016llx\n",
               f.c_str(), static_cast<unsigned long long>(Bits(a)),
               static_cast<unsigned long long>(Bits(b)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::size_t textEnd = std::find(bytes, bytes + size, '\0') - bytes;
  std::vector<std::string> texts;
  std::string current;
  for (std::size_t i = 0; i < textEnd; ++i) {
    if (bytes[i] == '\n' && texts.size() < 8) {
      texts.push_back(current);
      current.clear();
    } else {
      current += bytes[i];
    }
  }
  texts.push_back(current);
  while (texts.size() < 9) texts.push_back("1");

  auto one = std::make_unique<CEquation>();
  auto batch = std::make_unique<CEquation>();
  const int rc = one->LoadProgram(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                                  texts[3].c_str(), texts[4].c_str(), texts[5].c_str(),
                                  texts[6].c_str(), texts[7].c_str(), texts[8].c_str());
  const int rc2 = batch->LoadProgram(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                                     texts[3].c_str(), texts[4].c_str(), texts[5].c_str(),
                                     texts[6].c_str(), texts[7].c_str(), texts[8].c_str());
  if (rc != rc2 || std::strcmp(one->StatusText, batch->StatusText) != 0) __builtin_trap();
  if (std::memchr(one->StatusText, '\0', sizeof one->StatusText) == nullptr) __builtin_trap();
  if (rc != 0) {
    char line[CEquation::kListingBufferSize];
    if (one->GetListingLine(0, line) != 1) __builtin_trap();  // an empty program is left
    return 0;
  }

  // Every cell lists, in a line that ends inside the buffer; the listing ends within the
  // program's limit.
  char line[CEquation::kListingBufferSize];
  unsigned cells = 0;
  for (;; ++cells) {
    std::memset(line, 0x7f, sizeof line);
    if (one->GetListingLine(cells, line) != 0) break;
    if (std::memchr(line, '\0', sizeof line) == nullptr) __builtin_trap();
  }
  if (cells > CEquation::kMaxCells) __builtin_trap();  // an empty F compiles to no cells

  // Points: up to 150, so that a run crosses the batch's chunks of 64.
  FuzzedDataProvider in(data + std::min(size, textEnd + 1), size - std::min(size, textEnd + 1));
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(1, 150);
  std::vector<double> x(n), y(n), z(n), out(n), expected(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = fuzz::PickDouble(in);
    y[i] = fuzz::PickDouble(in);
    z[i] = fuzz::PickDouble(in);
  }
  random_sequence::restart();
  for (std::size_t i = 0; i < n; ++i) expected[i] = one->Evaluate(x[i], y[i], z[i]);
  BatchOptions exact;
  exact.math = MathMode::Exact;
  batch->SetBatchOptions(exact);
  random_sequence::restart();
  batch->EvaluateBatch(x.data(), y.data(), z.data(), out.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    if (Bits(out[i]) == Bits(expected[i])) continue;
    if (std::isnan(out[i]) && std::isnan(expected[i])) {
      NoteNanPayload(texts[0], expected[i], out[i]);
      continue;
    }
    std::fprintf(stderr, "point %zu (%.17g, %.17g, %.17g): Evaluate %.17g, EvaluateBatch %.17g\n",
                 i, x[i], y[i], z[i], expected[i], out[i]);
    __builtin_trap();
  }
  for (int c = 0; c < 8; ++c) {
    const double a = one->UserConstants[c], b = batch->UserConstants[c];
    if (Bits(a) != Bits(b) && !(std::isnan(a) && std::isnan(b))) {
      std::fprintf(stderr, "C%d left %.17g by Evaluate, %.17g by EvaluateBatch\n", c + 1, a, b);
      __builtin_trap();
    }
  }

  // Fast mode: its own bits, but the same for one call and for two calls split anywhere.
  if (!one->UsesRandom()) {
    // Two copies made at once start from the same state (a program may read what the
    // last point left on its stack).
    auto once = std::make_unique<CEquation>(*batch);
    auto twice = std::make_unique<CEquation>(*batch);
    once->SetBatchOptions(BatchOptions{});
    twice->SetBatchOptions(BatchOptions{});
    std::vector<double> whole(n), split(n);
    once->EvaluateBatch(x.data(), y.data(), z.data(), whole.data(), n);
    const std::size_t cut = in.ConsumeIntegralInRange<std::size_t>(0, n);
    twice->EvaluateBatch(x.data(), y.data(), z.data(), split.data(), cut);
    twice->EvaluateBatch(x.data() + cut, y.data() + cut, z.data() + cut, split.data() + cut,
                         n - cut);
    for (std::size_t i = 0; i < n; ++i) {
      if (Bits(whole[i]) != Bits(split[i])) {
        std::fprintf(stderr, "fast mode, point %zu: %.17g in one call, %.17g split at %zu\n", i,
                     whole[i], split[i], cut);
        __builtin_trap();
      }
    }
  }
  return 0;
}
