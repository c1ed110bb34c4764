#pragma once

// The generator behind the "rand" cell: integers 0..32767 from a fixed start, one
// sequence for the whole process, so every run of the program gives the same values and
// the sequence goes on from one plot (and one CEquation) to the next. Safe to call from
// several threads: each call takes the next value exactly once.
namespace random_sequence {

// Returns the next value of the sequence, 0..32767.
int next();

// Starts the sequence again from its fixed start (used by tests that compare runs).
void restart();

}  // namespace random_sequence
