// What zuv says about itself: the usage line, the help with every option, and the version.
#pragma once

namespace zuv {

// The usage lines, shown after a mistake on the command line.
const char *usage_text();
// The usage and one line for each option, for --help.
const char *help_text();
// The version and the build stamp, for --version.
const char *version_text();

}  // namespace zuv
