// orvane-manual-options PROGRAM: prints the option list of PROGRAM's manual page (troff),
// made from the option tables --help is made from. The build puts it into the pages.
#include <cstdio>
#include <string>

#include "cli/render_options.h"
#include "options/engine_options.h"
#include "options/option_text.h"

int main(int argc, char** argv) {
  const std::string program = argc == 2 ? argv[1] : "";
  std::string text;
  if (program == "orvane-render") {
    text = ManualText(RenderOptionSections());
  } else if (program == "orvane") {
    text = ManualText({{"", "", "", EngineOptionEntries()}});
  } else {
    std::fputs("usage: orvane-manual-options orvane|orvane-render\n", stderr);
    return 2;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
