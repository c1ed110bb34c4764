#pragma once

#include <string>

// The values of a constant that runs through a range in count steps, as a user would
// type them: step k of count from the decimal texts from and to is the double nearest to
// the exact number from + k * (to - from) / (count - 1), computed from the decimals of
// the texts, not from their doubles. So 0.2..0.8 in 4 steps gives 0.2, 0.4, 0.6 and 0.8,
// each the double that the text "0.6" reads as, where the arithmetic of doubles gives
// 0.6000000000000001 for the third. Step 0 is from, step count - 1 is to; a count of 1 gives
// from.
//
// Returns false, with value unchanged, when a text is no number ParseReal reads (e.g.
// "", "1x", "inf") or k is not below count.
bool DecimalStep(const std::string& from, const std::string& to, unsigned k, unsigned count,
                 double& value);
