#pragma once

#include <cstdint>
#include <string>

// The numbers of command-line options, read the same way by every option of every
// program: decimal only, in the C locale whatever the environment says, the whole text.

// A finite real: "12", "+1", "-0.5", "1e3". False for "", "1x", "inf", "nan", "0x10".
bool ParseReal(const std::string& text, double& value);

// A whole number from min to max in decimal: "50". False for "", "-3", "1.5", "0x10" and
// a number outside the limits; value is then unchanged.
bool ParseCount(const std::string& text, std::uint32_t min, std::uint32_t max,
                std::uint32_t& value);

// A colour: "0x00BBGGRR" or decimal (the stored form, red in the lowest byte), or
// "#RRGGBB" as web pages write it. False for anything above 0x00FFFFFF.
bool ParseColor(const std::string& text, std::uint32_t& value);

// The text a constant gets for value in an animation: the shortest decimal that reads
// back as the same number, without an exponent (which the equation language reads
// otherwise: "1e-5" is 1e minus 5), so that a frame is the picture of --cK with this text.
// "" when it needs more characters than a number may have in an equation (98).
std::string ConstantText(double value);
