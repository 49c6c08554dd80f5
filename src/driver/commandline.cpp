#include "driver/commandline.h"

#include "activitylog/activitylog.h"
#include "run/settings.h"
#include "run/report.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "support/shortstring.h"
#include "support/strutil.h"

namespace tarnwell {

void ShowHelp() {
  ConsoleLine("");
  ConsoleLine("Command Line Options");
  ConsoleLine("====================");
  ConsoleLine("");
  ConsoleLine(" /?           - This Help Screen");
  ConsoleLine(" /C<cfgname>  - of the Config file to use");
  ConsoleLine(" /L<logname>  - Name of the log file to use");
  ConsoleLine("");
  platform::Exit(0);
}

void ParseCommandLine(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const Text argument(args[i]);
    if (argument.empty() || (argument[0] != '-' && argument[0] != '/')) continue;
    // A switch character alone has no letter and is reported like an unknown one.
    const char letter = argument.size() > 1 ? UpperCaseChar(argument[1]) : '\0';
    const std::string_view value = argument.view().substr(argument.size() > 1 ? 2 : 1);
    switch (letter) {
      case 'C':
        TheSettings.ConfigFile = value;
        break;
      case 'L':
        // The log name of a switch holds at most 128 characters, like every path.
        ActivityLog.LogFile = ShortString<128>(value);
        break;
      case 'H':
      case '?':
        ShowHelp();
      default:
        // The configuration is not read yet, so this line is in the start style (FD)
        // and reaches a file only when an /L switch stood earlier.
        Report(Cat({"Invalid cmd line param: ", argument}));
        break;
    }
  }
}

}  // namespace tarnwell
