// A program of arbitrary text: the statement splitter, then the tokenizer, the LL(1) parser
// with its error repair and the module's statement checks for each step, against a small
// data set.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frame/options.h"
#include "frame/parsectl.h"
#include "fuzz/fuzz_files.h"
#include "host/image.h"
#include "zuv/cli/program.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/loader.h"

// Splits each input into steps and parses the first few on one host that lives for the whole
// process, with the module attached to it once. No result is compared, so an input fails only by a
// crash or a trap.
extern "C" qvimageinfo *mcn_main(qvhost *host, void *module_handle);
extern "C" int32_t qvvercn1(void *buffer);

namespace {

zuv::Host &fuzz_host() {
  static zuv::Host *host = [] {
    auto *h = new zuv::Host();
    h->log().set_echo(false);
    // Static because its address goes to a host that outlives this lambda.
    static int handle;
    if (!zuv::attach_module(*h, mcn_main, qvvercn1, &handle).ok) __builtin_trap();
    h->session().set_library("STUDY", std::string(QUARNEL_SOURCE_DIR) + "/tests/fixtures/parse");
    h->session().set_library("WORK", zuv::fuzz::scratch_folder());
    return h;
  }();
  return *host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zuv::Host &host = fuzz_host();
  const std::string source(reinterpret_cast<const char *>(data), size);
  std::string error;
  int error_line = 0;
  const auto statements = zuv::split_statements(source, &error, &error_line);
  int steps = 0;
  for (const zuv::ProgramItem &item : zuv::read_program(source, statements)) {
    // The count rises only for step items, since the test stops at any other kind; the fourth step
    // makes it 4 and is skipped.
    if (item.kind != zuv::ProgramItem::step || ++steps > 3) continue;
    zuv::Step step(steps, item.proc, item.step_text, item.step_line);
    step.set_first_column(item.step_column);
    host.run_step(step, std::function<void()>([] {
                    zparseinit();
                    qrn_parse_statements();
                  }));
  }
  // The host is shared by all inputs, so its transcript would otherwise keep growing.
  host.log().clear_transcript();
  return 0;
}
