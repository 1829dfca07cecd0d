/*
 * Runs the zuv binary through a shell and gathers its exit status, both output streams, the log
 * and the JSON record. The entry points differ only in how they prepare a program file, then hand
 * over to run_in. The result shares ownership of the temporary folder, so the output files stay
 * readable as long as a copy of the ZuvRun lives. When the folder or the example layout cannot be
 * made, the run comes back with exit status -1.
 */
#include "tests/support/run_zuv.h"

#include "tests/support/test_host.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace zuv::test {

std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// Inside single quotes the shell takes all but the quote itself literally, so an embedded one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs zuv on the program at path, with its output in the given folder.
ZuvRun run_in(std::shared_ptr<const TempFolder> folder, const std::string &path, const std::vector<std::string> &args) {
  ZuvRun run;
  run.folder = std::move(folder);
  if (run.folder->path().empty()) return run;
  run.out_dir = run.folder->path() + "/out";
  std::string command = quote(QUARNEL_ZUV_PATH) + " --out " + quote(run.out_dir);
  for (const std::string &a : args) command += " " + quote(a);
  const std::string errors = run.folder->path() + "/stderr.txt";
  // popen pipes standard output only, so standard error goes to a file that is read after the end.
  command += " " + quote(path) + " 2>" + quote(errors);
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.stdout_text.append(buf, n);
  // pclose waits for the command to finish, so the files read below are complete.
  const int status = pclose(p);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.stderr_text = file_text(errors);
  run.log = file_text(run.out_dir + "/log.txt");
  const std::string json = file_text(run.out_dir + "/output.json");
  // With exceptions off, malformed JSON gives a discarded value instead of throwing; an absent or
  // empty file leaves the record null.
  if (!json.empty()) run.record = nlohmann::json::parse(json, nullptr, false);
  return run;
}

}  // namespace

ZuvRun run_zuv_file(const std::string &path, const std::vector<std::string> &args) {
  return run_in(std::make_shared<const TempFolder>("zuv-test"), path, args);
}

std::string lay_out_example(const std::string &root, const std::string &name) {
  std::error_code ec;
  const fs::path examples = fs::path(root) / "examples";
  // Each call overwrites ec, so the checks below stop at the first failure and keep it for the
  // return.
  fs::create_directories(examples, ec);
  if (!ec) fs::create_directories(fs::path(root) / "out" / "results", ec);
  if (!ec) fs::create_directory_symlink(source_path("examples/data"), examples / "data", ec);
  if (!ec) fs::copy_file(source_path("examples/" + name), examples / name, ec);
  return ec ? std::string() : (examples / name).string();
}

ZuvRun run_example(const std::string &name, const std::vector<std::string> &args) {
  auto owner = std::make_shared<const TempFolder>("zuv-example");
  if (owner->path().empty()) return ZuvRun{};
  const std::string program = lay_out_example(owner->path(), name);
  if (program.empty()) return ZuvRun{};
  return run_in(std::move(owner), program, args);
}

ZuvRun run_zuv(const std::string &program, const std::vector<std::string> &args,
               const std::vector<std::pair<std::string, std::string>> &files) {
  auto owner = std::make_shared<const TempFolder>("zuv-test");
  const std::string &folder = owner->path();
  if (folder.empty()) return ZuvRun{};
  for (const auto &[name, text] : files) {
    // A name may include subfolders: "sub/a.csv" needs sub made before the file can be opened.
    fs::create_directories((fs::path(folder) / name).parent_path());
    std::ofstream(fs::path(folder) / name, std::ios::binary) << text;
  }
  const fs::path program_path = fs::path(folder) / "program.zuv";
  std::ofstream(program_path, std::ios::binary) << program;
  return run_in(std::move(owner), program_path.string(), args);
}

}  // namespace zuv::test
