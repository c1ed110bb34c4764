#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// The surfaces of the seed library (data/orvane.reg, ORVANE_SEED_FILE), read with a small
// parser of its own so that the engine tests need no settings store.

// One surface of the seed library, as the fields of its registry key.
struct Seed {
  std::string name;
  std::map<std::string, std::string> values;

  std::string Text(const char* key) const {
    auto it = values.find(key);
    return it == values.end() ? "" : it->second;
  }
  double Number(const char* key) const { return std::atof(Text(key).c_str()); }
  long Dword(const char* key) const {
    const std::string t = Text(key);
    return t.rfind("dword:", 0) == 0 ? std::strtol(t.c_str() + 6, nullptr, 16) : 0;
  }
};

// The surfaces of data/orvane.reg: every key below Surfaces with its values.
inline std::vector<Seed> ReadSeeds() {
  std::ifstream in(ORVANE_SEED_FILE);
  std::vector<Seed> seeds;
  const std::string marker = "\\Surfaces\\";
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[') {
      const size_t at = line.find(marker);
      if (at != std::string::npos && line.back() == ']')
        seeds.push_back(
            Seed{std::string(line.begin() + static_cast<std::ptrdiff_t>(at + marker.size()),
                             line.end() - 1),
                 {}});
      continue;
    }
    if (seeds.empty() || line.size() < 4 || line.front() != '"') continue;
    const size_t close = line.find('"', 1);
    const size_t eq = line.find('=', close);
    if (close == std::string::npos || eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    seeds.back().values[line.substr(1, close - 1)] = value;
  }
  return seeds;
}

// The seeds whose equation or constants do not draw random numbers.
inline std::vector<Seed> SeedsWithoutRandom() {
  std::vector<Seed> out;
  for (Seed& s : ReadSeeds()) {
    bool random = false;
    for (const auto& [key, value] : s.values)
      if ((key == "PlotEquation" || (key.size() == 2 && key[0] == 'C')) &&
          value.find("rand") != std::string::npos)
        random = true;
    if (!random) out.push_back(std::move(s));
  }
  return out;
}
