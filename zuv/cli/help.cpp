/*
 * Holds the texts zuv prints about itself as C strings that stay valid while the program runs, so
 * callers print them and free nothing. The usage lines are stored once and serve both a
 * command-line mistake and the start of the full help. These are words only: the options are
 * parsed in run_command_line.
 */
#include "zuv/cli/help.h"

#include <string>

#include "zuv/cli/version_stamp.h"

namespace zuv {
namespace {

constexpr char kUsage[] =
    "usage: zuv [--out DIR] [--work DIR] [--lib NAME=DIR]... [--let NAME=VALUE]...\n"
    "           [--option NAME=VALUE]... [--debug TEXT] [--module PATH] [--no-graphics]\n"
    "           [--graph-data] [--dump-statements] [--progress | --no-progress] PROGRAM\n"
    "       zuv --help | --version\n";

// Opens with a newline to leave a blank line after the usage. An option added to run_command_line
// must be added here and in kUsage by hand.
constexpr char kOptions[] =
    "\n"
    "Runs PROGRAM, a file of global statements (LIBNAME, OPTIONS) and PROC QUARNEL steps. The\n"
    "listing goes to standard output and DIR/listing.txt, the log to standard error and\n"
    "DIR/log.txt; report.html, output.json and the graphs go to DIR too.\n"
    "\n"
    "  --out DIR            the output folder (default out)\n"
    "  --work DIR           the folder of the WORK library (default a new temporary folder,\n"
    "                       removed when the run ends)\n"
    "  --lib NAME=DIR       assigns library NAME to folder DIR, as a LIBNAME statement does\n"
    "  --let NAME=VALUE     sets a macro variable, a switch that only tests read\n"
    "  --option NAME=VALUE  sets a system option, as an OPTIONS statement does\n"
    "  --debug TEXT         the DEBUG setting: SYN traces the parser, SEM dumps the model effects\n"
    "  --module PATH        the procedure module (default libzuvquarn.so beside zuv)\n"
    "  --no-graphics        draws no graphs; PLOTS= is then ignored with a warning\n"
    "  --graph-data         writes the rows of every graph to its data file (by default only\n"
    "                       a graph of at most 50,000 rows has one)\n"
    "  --dump-statements    writes each step's parsed statements to the log\n"
    "  --progress           shows the progress line also when standard error is not a terminal\n"
    "  --no-progress        shows no progress line (by default a terminal shows the step, its\n"
    "                       phase and its seconds so far once a phase has run over a second)\n"
    "  --help, -h           shows this help\n"
    "  --version            shows the version and the build stamp\n"
    "\n"
    "The options that take NAME=VALUE or NAME=DIR may be given more than once. The statements\n"
    "of PROC QUARNEL and their options are described in docs/guide.md.\n";

}  // namespace

const char *usage_text() { return kUsage; }

const char *help_text() {
  // Joined on the first call and kept static, because the returned pointer is only good while the
  // string lives; a plain local would be gone at the return.
  static const std::string text = std::string(kUsage) + kOptions;
  return text.c_str();
}

const char *version_text() {
  // The compiler joins adjacent literals, so each ZUV_ macro must expand to a quoted string; a
  // bare number would not compile.
  return "zuv " ZUV_RELEASE " (QUARNEL " ZUV_RELEASE "), build " ZUV_RELEASE_STAMP " of " ZUV_BUILD_DATE "\n";
}

}  // namespace zuv
