// orvane-eval: the expression language on the command line.
//
//   orvane-eval --equation "x^2+y^2+z^2-c1" --c1 4 1,2,3 0,0,0
//
// prints the status text ("Ok"), the program listing, and F at each point. A compile
// error prints the status text on standard error and exits with status 2; so does a
// usage error, with a message that names the problem.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_codes.h"
#include "common/text.h"
#include "expression/equation.h"

namespace {

const char* const kUsage =
    "Usage: orvane-eval --equation F [--c1 TEXT ... --c8 TEXT] [--no-listing] [X,Y,Z ...]\n"
    "\n"
    "Compiles the plot equation F with the user constants C1..C8 (each an expression,\n"
    "\"1\" when not given), prints the status text and the program listing, one line\n"
    "per cell, and then the value of F at each point X,Y,Z.\n"
    "\n"
    "Options:\n"
    "  --equation F, -f F   the equation F(x,y,z) (required)\n"
    "  --c1 TEXT .. --c8 TEXT\n"
    "                       the user constants C1..C8\n"
    "  --no-listing         print only the status text and the values\n"
    "  --help, -h           show this help and exit\n"
    "  --                   every later argument is a point\n"
    "\n"
    "Points are three numbers separated by commas, e.g. 1,2.5,-3.\n"
    "Exit status: 0 on success, 2 on a compile error or a usage error.\n";

struct Point {
  double x, y, z;
};

int usageError(const std::string& message) {
  std::fprintf(stderr, "orvane-eval: %s\nTry 'orvane-eval --help' for more information.\n",
               message.c_str());
  return kExitError;
}

// Reads "X,Y,Z" in the C locale's notation, whatever the process locale says.
bool parsePoint(std::string_view text, Point* point) {
  double values[3];
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  for (int k = 0; k < 3; ++k) {
    while (p < end && *p == ' ') ++p;
    if (p < end && *p == '+') ++p;
    auto [next, ec] = std::from_chars(p, end, values[k]);
    if (ec != std::errc() || next == p) return false;
    p = next;
    while (p < end && *p == ' ') ++p;
    if (k < 2) {
      if (p == end || *p != ',') return false;
      ++p;
    }
  }
  if (p != end) return false;
  *point = {values[0], values[1], values[2]};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* equation = nullptr;
  const char* constants[8] = {"1", "1", "1", "1", "1", "1", "1", "1"};
  bool listing = true;
  std::vector<Point> points;
  bool optionsEnded = false;

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9') &&
        arg[1] != '.') {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
      }
      if (arg == "--no-listing") {
        listing = false;
        continue;
      }
      // Options with a value: "--equation F" or "--equation=F".
      std::string_view name = arg;
      const char* value = nullptr;
      const std::size_t eq = arg.find('=');
      if (eq != std::string_view::npos && arg.substr(0, 2) == "--") {
        name = arg.substr(0, eq);
        value = argv[i] + eq + 1;
      }
      int constant = -1;
      if (name.size() == 4 && name.substr(0, 3) == "--c" && name[3] >= '1' && name[3] <= '8') {
        constant = name[3] - '1';
      } else if (name != "--equation" && name != "-f") {
        return usageError("unknown option '" + std::string(name) + "'");
      }
      if (value == nullptr) {
        if (i + 1 >= argc) return usageError("option '" + std::string(name) + "' needs a value");
        value = argv[++i];
      }
      if (constant >= 0) {
        constants[constant] = value;
      } else {
        equation = value;
      }
      continue;
    }
    Point point;
    if (!parsePoint(arg, &point)) {
      return usageError("'" + std::string(arg) + "' is not a point; write it as X,Y,Z");
    }
    points.push_back(point);
  }
  if (equation == nullptr) return usageError("no equation given; use --equation F");

  // The object holds its stacks and batch buffers inline: too large for the stack.
  auto eq = std::make_unique<CEquation>();
  const int result =
      eq->LoadProgram(equation, constants[0], constants[1], constants[2], constants[3],
                      constants[4], constants[5], constants[6], constants[7]);
  if (result != 0) {
    std::fprintf(stderr, "%s\n", eq->StatusText);
    return kExitError;
  }
  // What compiles but is very likely a mistake; the status and the exit status stay.
  for (int i = 0; i < eq->WarningCount; ++i) std::fprintf(stderr, "warning: %s\n", eq->Warnings[i]);
  std::printf("%s\n", eq->StatusText);
  if (listing) {
    char line[CEquation::kListingBufferSize];
    for (unsigned i = 0; eq->GetListingLine(i, line) == 0; ++i) std::printf("%s\n", line);
  }
  for (const Point& p : points) {
    const double value = eq->Evaluate(p.x, p.y, p.z);
    std::printf("F(%s, %s, %s) = %s\n", ShortestRealText(p.x).c_str(),
                ShortestRealText(p.y).c_str(), ShortestRealText(p.z).c_str(),
                ShortestRealText(value).c_str());
  }
  return 0;
}
