// zuv: runs a program of statements through the QUARNEL procedure module.
#include <cstdio>
#include <cstring>
#include <string>

#include "zuv/cli/runner.h"

namespace {

const char kUsage[] =
    "usage: zuv [--out DIR] [--work DIR] [--lib NAME=DIR]... [--let NAME=VALUE]...\n"
    "           [--option NAME=VALUE]... [--debug TEXT] [--module PATH] [--no-graphics]\n"
    "           [--dump-statements] PROGRAM\n";

bool split_pair(const std::string &arg, std::pair<std::string, std::string> *out) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  *out = {arg.substr(0, eq), arg.substr(eq + 1)};
  return true;
}

int usage(const char *why) {
  if (why) std::fprintf(stderr, "zuv: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  zuv::RunOptions opts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](const char *what) -> const char * {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    std::pair<std::string, std::string> pair;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--out") {
      const char *v = value("DIR");
      if (!v) return usage("--out needs a folder");
      opts.out_dir = v;
    } else if (arg == "--work") {
      const char *v = value("DIR");
      if (!v) return usage("--work needs a folder");
      opts.work_dir = v;
    } else if (arg == "--module") {
      const char *v = value("PATH");
      if (!v) return usage("--module needs a path");
      opts.module_path = v;
    } else if (arg == "--debug") {
      const char *v = value("TEXT");
      if (!v) return usage("--debug needs a text");
      opts.debug = v;
    } else if (arg == "--lib" || arg == "--let" || arg == "--option") {
      const char *v = value("NAME=VALUE");
      if (!v || !split_pair(v, &pair)) return usage((arg + " needs NAME=VALUE").c_str());
      (arg == "--lib" ? opts.libraries : arg == "--let" ? opts.lets : opts.options).push_back(pair);
    } else if (arg == "--no-graphics") {
      opts.graphics = false;
    } else if (arg == "--dump-statements") {
      opts.dump_statements = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage(("unknown option " + arg).c_str());
    } else if (opts.program.empty()) {
      opts.program = arg;
    } else {
      return usage("only one program can be run");
    }
  }
  if (opts.program.empty()) return usage("no program given");
  return zuv::run_program(opts);
}
