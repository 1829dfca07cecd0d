// Standard output and error go nowhere while an object of this lives: for tests that run whole
// programs in the test's own process, whose listings and logs would fill the test's output.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace zuv::test {

class Quiet {
 public:
  Quiet() {
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = ::dup(1);
    err_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(out_, 1);
    ::dup2(err_, 2);
    ::close(out_);
    ::close(err_);
  }
  Quiet(const Quiet &) = delete;
  Quiet &operator=(const Quiet &) = delete;

 private:
  int out_, err_;
};

}  // namespace zuv::test
