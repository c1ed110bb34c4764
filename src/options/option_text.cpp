/*
 * Builds option entries from the plot fields and lays out entries of any origin as --help text or
 * as troff source. FieldOptionEntries merges rows into entries, and UsageText and ManualText then
 * render the same sections in two forms. Help text keeps its '\n' breaks in the first and has them
 * turned into blanks in the second.
 */
#include "options/option_text.h"

#include <cctype>

namespace {

// Counted from 1: 25 characters stand before the help.
constexpr size_t kHelpColumn = 26;
constexpr size_t kLineWidth = 79;

// Plain text as troff input: hyphens as \-, backslashes as \e, a line that would start
// with a full stop or an apostrophe guarded by \&.
std::string Troff(const std::string& text) {
  // The guard is needed because troff takes a line starting with a full stop or an apostrophe as a
  // request, not as text.
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '-')
      out += "\\-";
    else if (c == '\\')
      out += "\\e";
    else
      out += c;
    lineStart = c == '\n';
  }
  return out;
}

std::string Sentence(const std::string& help) {
  std::string s = help;
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (!s.empty() && s.back() != '.') s += '.';
  return s;
}

// The limits go before a final full stop, which is taken off and put back: "Cross sections."
// becomes "Cross sections, 2 to 1000."
std::string WithLimits(const std::string& text, const PlotField& f) {
  if (f.outside != OutOfRange::Refuse) return text;
  std::string s = text;
  const bool stop = !s.empty() && s.back() == '.';
  if (stop) s.pop_back();
  s += ", " + LimitsText(f);
  if (stop) s += '.';
  return s;
}

}  // namespace

// Skips the two leading dashes unchecked, so option must begin with them.
std::string OffOption(const char* option) { return std::string("--no-") + (option + 2); }

std::vector<OptionEntry> FieldOptionEntries() {
  std::vector<OptionEntry> entries;
  for (const PlotField& f : kPlotFields) {
    if (f.form == OptionForm::None) continue;
    const bool joins = *f.help == '\0' && !entries.empty();
    if (!joins) {
      // An empty manual stays empty rather than getting limits, so that ManualText falls back on
      // the help, which has them already.
      entries.push_back({{}, WithLimits(f.help, f), *f.manual ? WithLimits(f.manual, f) : ""});
    }
    OptionEntry& e = entries.back();
    e.names.push_back({f.option, f.argument});
    if (f.form == OptionForm::Flag) e.names.push_back({OffOption(f.option), ""});
  }
  return entries;
}

std::string UsageText(const std::vector<OptionSection>& sections) {
  std::string out;
  for (const OptionSection& s : sections) {
    if (!s.usageTitle.empty()) out += s.usageTitle + "\n";
    for (const OptionEntry& e : s.entries) {
      std::string line(1, ' ');
      for (size_t i = 0; i < e.names.size(); ++i) {
        const OptionName& n = e.names[i];
        std::string word = n.name;
        if (!n.argument.empty()) word.append(" ").append(n.argument);
        if (i + 1 < e.names.size()) word += ',';
        // A size above 2 means a name is already on the line, so a single overlong name is not
        // preceded by an empty line.
        if (line.size() > 2 && line.size() + 1 + word.size() > kLineWidth) {
          out.append(line).append("\n");
          line.resize(1);  // the indent of two, less the blank before the next name
        }
        line.append(" ").append(word);
      }
      size_t start = 0;
      bool first = true;
      while (start <= e.help.size() && !e.help.empty()) {
        const size_t end = e.help.find('\n', start);
        const std::string part =
            e.help.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The names may take 23 columns, leaving two blanks before the help. "  --engine
        // fast\|reference" takes 25, so its help starts on the next line.
        if (first && line.size() + 1 < kHelpColumn - 1) {
          line.resize(kHelpColumn - 1, ' ');
        } else {
          out += line + "\n";
          line.assign(kHelpColumn - 1, ' ');
        }
        line += part;
        first = false;
        if (end == std::string::npos) break;
        start = end + 1;
      }
      out += line + "\n";
    }
  }
  return out;
}

std::string ManualText(const std::vector<OptionSection>& sections) {
  std::string out;
  for (const OptionSection& s : sections) {
    if (!s.manualTitle.empty()) out += ".SS " + s.manualTitle + "\n";
    if (!s.manualIntro.empty()) out += Troff(s.manualIntro) + "\n";
    for (const OptionEntry& e : s.entries) {
      out += ".TP\n";
      std::string names;
      for (const OptionName& n : e.names) {
        if (!names.empty()) names += ", ";
        // The font escapes are added outside Troff, which would otherwise escape their
        // backslashes.
        names += "\\fB" + Troff(n.name) + "\\fR";
        if (!n.argument.empty()) names += " \\fI" + Troff(n.argument) + "\\fR";
      }
      out += names + "\n";
      std::string text = e.manual.empty() ? Sentence(e.help) : e.manual;
      for (char& c : text)
        if (c == '\n') c = ' ';
      out += Troff(text) + "\n";
    }
  }
  return out;
}

std::vector<std::string> ChoiceWords(const char* argument) {
  std::vector<std::string> words;
  const std::string text = argument;
  size_t start = 0;
  for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
    words.push_back(text.substr(start, bar - start));
  // The word after the last bar, or the whole text when there is none; "" gives one empty word.
  words.push_back(text.substr(start));
  return words;
}

std::string Alternatives(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    // Only the last word gets "or": "walk, grid or auto".
    if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
    out += words[i];
  }
  return out;
}
