// bench/run-all, which `make bench` runs: its list names every benchmark of bench/ once, each
// program that needs a script's data and arguments is left to a script that runs it, and a run
// goes through every benchmark whatever became of those before, naming those that failed.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "tests/support/text_files.h"

namespace fs = std::filesystem;

namespace {

struct Output {
  int status = -1;
  std::string text;
};

Output run_shell(const std::string &command) {
  Output out;
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
  const int status = pclose(pipe);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<fs::path> sources_ending(const fs::path &dir, const std::string &extension) {
  std::vector<fs::path> found;
  for (const auto &entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == extension) found.push_back(entry.path());
  }
  return found;
}

TEST(RunAll, ListsEveryBenchmarkOnceAndRunsNothing) {
  const fs::path bench = zuv::test::source_path("bench");
  const std::string build = "/nonexistent/build-for-the-list";
  const Output listed = run_shell("sh " + (bench / "run-all").string() + " --list " + build);
  ASSERT_EQ(0, listed.status) << listed.text;
  const std::vector<std::string> lines = lines_of(listed.text);
  const std::set<std::string> unique(lines.begin(), lines.end());
  EXPECT_EQ(lines.size(), unique.size()) << listed.text;

  const std::vector<fs::path> programs = sources_ending(bench, ".cpp"), scripts = sources_ending(bench, ".sh");
  ASSERT_GE(programs.size(), 10u);
  ASSERT_GE(scripts.size(), 8u);
  for (const fs::path &script : scripts) {
    EXPECT_EQ(1u, unique.count("sh " + script.string() + " " + build)) << script << "\n" << listed.text;
  }
  static const std::regex left_to("\\((bench_[a-z_]+): in ([a-z_]+\\.sh)\\)");
  for (const fs::path &source : programs) {
    const std::string program = "bench_" + source.stem().string();
    SCOPED_TRACE(program);
    const bool alone = unique.count(build + "/" + program) == 1;
    std::smatch by;
    bool in_script = false;
    for (const std::string &line : lines) {
      if (std::regex_match(line, by, left_to) && by[1] == program) {
        in_script = true;
        // The script that runs it is listed, and does run it.
        EXPECT_EQ(1u, unique.count("sh " + (bench / by[2].str()).string() + " " + build)) << line;
        EXPECT_NE(std::string::npos, zuv::test::read_file(bench / by[2].str()).find("$build/" + program)) << line;
      }
    }
    EXPECT_NE(alone, in_script) << "run either alone or by a script\n" << listed.text;
    // One that reads its arguments without defaults is a script's to run.
    const std::string text = zuv::test::read_file(source);
    if (alone) {
      EXPECT_EQ(std::string::npos, text.find("if (argc != ")) << source;
    }
  }
  EXPECT_EQ(programs.size() + scripts.size(), lines.size()) << listed.text;
  EXPECT_FALSE(fs::exists(build));
}

// On a bench folder of its own: a program and a script that fail do not keep the rest from
// running, the end names both and the exit status is 1; a program left to a script runs there
// only.
TEST(RunAll, RunsEveryBenchmarkAndNamesThoseThatFailed) {
  zuv::test::TempFolder root("quarnel-run-all");
  ASSERT_FALSE(root.path().empty());
  const fs::path bench = fs::path(root.path()) / "bench", build = fs::path(root.path()) / "build";
  fs::create_directories(bench);
  fs::create_directories(build);
  fs::copy_file(zuv::test::source_path("bench/run-all"), bench / "run-all");
  const auto executable = [](const fs::path &path, const std::string &text) {
    std::ofstream(path) << "#!/bin/sh\n" << text;
    fs::permissions(path, fs::perms::owner_all);
  };
  const std::string ran = (fs::path(root.path()) / "ran").string();
  for (const char *name : {"first", "broken", "last", "csv_read"}) {
    std::ofstream(bench / (std::string(name) + ".cpp")) << "// a benchmark\n";
    const std::string status = std::string(name) == "broken" ? "3" : "0";
    executable(build / ("bench_" + std::string(name)),
               "echo \"bench_" + std::string(name) + " $#\" >> " + ran + "\nexit " + status + "\n");
  }
  executable(bench / "csv_read.sh", "\"$1/bench_csv_read\" write data 10\necho csv_read.sh >> " + ran + "\n");
  executable(bench / "failing.sh", "echo failing.sh >> " + ran + "\nexit 1\n");

  const Output out = run_shell("sh " + (bench / "run-all").string() + " " + build.string());
  EXPECT_EQ(1, out.status) << out.text;
  EXPECT_NE(std::string::npos, out.text.find("\nfailed: bench_broken failing.sh\n")) << out.text;
  EXPECT_NE(std::string::npos, out.text.find("== bench_broken: exit status 3, ")) << out.text;
  EXPECT_EQ(std::string::npos, out.text.find("every benchmark ran")) << out.text;
  // Each ran once, in order; the script's own program with the script's three arguments.
  EXPECT_EQ("bench_broken 0\nbench_first 0\nbench_last 0\nbench_csv_read 3\ncsv_read.sh\nfailing.sh\n",
            zuv::test::read_file(ran));

  fs::remove(bench / "broken.cpp");
  fs::remove(bench / "failing.sh");
  fs::remove(ran);
  const Output clean = run_shell("sh " + (bench / "run-all").string() + " " + build.string());
  EXPECT_EQ(0, clean.status) << clean.text;
  EXPECT_NE(std::string::npos, clean.text.find("\nevery benchmark ran\n")) << clean.text;
}

}  // namespace
