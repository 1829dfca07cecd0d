// zuv: runs a program of statements through the QUARNEL procedure module.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "zuv/cli/help.h"
#include "zuv/cli/runner.h"
#include "zuv/cli/stop_signals.h"
#include "zuv/runtime/allocator_arenas.h"

namespace {

int usage(const std::string &why) {
  if (!why.empty()) std::fprintf(stderr, "zuv: %s\n", why.c_str());
  std::fputs(zuv::usage_text(), stderr);
  return 2;
}

// The arguments, read one option at a time.
class Arguments {
 public:
  Arguments(int argc, char **argv) : argc_(argc), argv_(argv) {}
  bool next() { return ++i_ < argc_; }
  std::string current() const { return argv_[i_]; }

  // Reads the value that follows the current option, as the usage names it (DIR, NAME=VALUE);
  // false, after "--x needs DIR" and the usage, when there is none or it lacks the "=".
  bool value(const char *what, std::string *out) {
    const std::string option = current();
    const bool pair = std::string(what).find('=') != std::string::npos;
    if (i_ + 1 >= argc_ || (pair && !valid_pair(argv_[i_ + 1]))) {
      usage(option + " needs " + what);
      return false;
    }
    *out = argv_[++i_];
    return true;
  }
  bool pair(const char *what, std::vector<std::pair<std::string, std::string>> *out) {
    std::string text;
    if (!value(what, &text)) return false;
    const size_t eq = text.find('=');
    out->emplace_back(text.substr(0, eq), text.substr(eq + 1));
    return true;
  }

 private:
  static bool valid_pair(const std::string &text) {
    const size_t eq = text.find('=');
    return eq != std::string::npos && eq != 0;
  }

  int argc_;
  char **argv_;
  int i_ = 0;
};

}  // namespace

static int run_command_line(int argc, char **argv) {
  zuv::RunOptions opts;
  Arguments args(argc, argv);
  std::string debug;
  while (args.next()) {
    const std::string arg = args.current();
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      std::fputs(zuv::help_text(), stdout);
      return 0;
    } else if (arg == "--version") {
      std::fputs(zuv::version_text(), stdout);
      return 0;
    } else if (arg == "--out") {
      ok = args.value("DIR", &opts.out_dir);
    } else if (arg == "--work") {
      ok = args.value("DIR", &opts.work_dir);
    } else if (arg == "--module") {
      ok = args.value("PATH", &opts.module_path);
    } else if (arg == "--debug") {
      ok = args.value("TEXT", &debug);
      opts.debug = debug;
    } else if (arg == "--lib") {
      ok = args.pair("NAME=DIR", &opts.libraries);
    } else if (arg == "--let") {
      ok = args.pair("NAME=VALUE", &opts.lets);
    } else if (arg == "--option") {
      ok = args.pair("NAME=VALUE", &opts.options);
    } else if (arg == "--no-graphics") {
      opts.graphics = false;
    } else if (arg == "--graph-data") {
      opts.all_graph_data = true;
    } else if (arg == "--dump-statements") {
      opts.dump_statements = true;
    } else if (arg == "--progress") {
      opts.progress = true;
    } else if (arg == "--no-progress") {
      opts.progress = false;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage("unknown option " + arg);
    } else if (opts.program.empty()) {
      opts.program = arg;
    } else {
      return usage("only one program can be run");
    }
    if (!ok) return 2;
  }
  if (opts.program.empty()) return usage("no program given");
  zuv::watch_stop_signals();
  return zuv::run_program(opts);
}

int main(int argc, char **argv) {
  zuv::cap_arenas_under_address_limit();  // before any thread, so that none has an arena yet
  // run_program turns what a run throws into an ERROR in the log; this is what is left.
  try {
    return run_command_line(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "ERROR: Internal error in the host while reading the command line: %s.\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "ERROR: Internal error in the host while reading the command line.\n");
  }
  return 2;
}
