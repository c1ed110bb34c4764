#pragma once

#include <string>
#include <string_view>

// Small text helpers shared by the store, the settings, the dialogs and the tools. Where
// two callers need different rules, each rule has its own name here.

// A blank is a space or a tab, nothing else: the .reg format and the dialogs' number
// fields both allow exactly these around a value.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text without blanks at its start.
std::string_view TrimBlanksLeft(std::string_view text);

// The text without blanks at either end.
std::string_view TrimBlanks(std::string_view text);

// The text without blanks at either end and without a carriage return at its end: one
// line of a file that may have been written with CR LF line ends.
std::string_view TrimLine(std::string_view text);

// Upper case of the ASCII letters only; every other byte stays. Store names compare
// this way ("Torus" and "TORUS" name one key), whatever their encoding.
std::string FoldCase(std::string_view text);

// True when the two texts are equal apart from the case of ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b);

// The shortest text that reads back as the same double ("0.1", "1e+10", "-inf", "nan").
std::string ShortestRealText(double value);
