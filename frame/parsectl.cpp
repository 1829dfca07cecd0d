/*
 * Sets up and drives the host's statement parser for a step. zparseinit must come first: it hangs
 * a zeroed control block on the task's parse context, and zparserun and qrn_stmt_check take the
 * trace switches and the error count from that block. zparserun completes the grammar and hands
 * control to the host's parser. qrn_stmt_check, run as a statement begins, returns 2 once errors
 * are counted, enforces statement order and starts the effect parser for PSMODEL.
 */
#include "frame/parsectl.h"

#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/services.h"
#include "host/failure.h"
#include "levels/effparse.h"
#include "statement_names.h"

namespace {

// The allocation uses this count rather than sizeof, so zparsectl must not outgrow 400 bytes.
constexpr int32_t kControlBlockBytes = 400;
constexpr size_t kStackBuffer = 200;
constexpr int32_t kFreeMode = 4;

// Plain substring search over the upper-cased setting: a longer word that holds the
// switch's name counts as well.
bool contains(const char *text, size_t length, const char *word) {
  const size_t n = std::strlen(word);
  // The bound keeps memcmp inside the counted text, which has no terminator; a word longer than
  // the text never matches.
  for (size_t i = 0; i + n <= length; ++i) {
    if (std::memcmp(text + i, word, n) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" zparsectl *qrn_parsectl(void) { return qrn_host->task->parse->ctl; }

extern "C" void zparseinit(void) {
  qvtask *task = qrn_host->task;
  zpool *pool = task->pool;
  auto *ctl = static_cast<zparsectl *>(pool->alloc(pool, kControlBlockBytes, zpool_zeroed));
  if (ctl == nullptr) {
    qvfail(qvrc_nomem, 0);
    return;
  }
  task->parse->ctl = ctl;
  qvprocbind(task->handle, task->parse);
  qvprocslot(task->handle, ctl->hostarea);
  ctl->handle_b = qvprocget1();
  ctl->handle_a = qvprocget2();
  ctl->handle_c = qvprocget3();
  qvlogmode(nullptr, -2);

  const char *debug = qvgetenv("DEBUG");
  if (debug == nullptr) return;
  const size_t length = std::strlen(debug);
  size_t blank = 0;
  while (blank < length && debug[blank] == ' ') ++blank;
  // An unset or blank DEBUG leaves syn and sem at the zero the allocation gave them.
  if (blank == length) return;

  char local[kStackBuffer];
  char *text = local;
  // No terminator is copied, so 200 bytes still fit the stack buffer and 201 go to the pool.
  if (length > sizeof local) {
    text = static_cast<char *>(pool->alloc(pool, static_cast<int64_t>(length), 0));
    if (text == nullptr) {
      qvfail(qvrc_nomem, 0);
      return;
    }
  }
  std::memcpy(text, debug, length);
  if (qrn_host->encoding != nullptr) {
    qvupcase(text, static_cast<int32_t>(length));
  } else {
    // The cast to uint8_t keeps bytes above 127 from becoming negative table indexes.
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(qrn_host->upcase[static_cast<uint8_t>(text[i])]);
  }
  ctl->syn = contains(text, length, "SYN") ? 1 : 0;
  ctl->sem = contains(text, length, "SEM") ? 1 : 0;
  if (text != local) pool->free(pool, text, -1, kFreeMode);
}

extern "C" void zparserun(qvgrammar *grammar, qvstmthandler *handler) {
  qvtask *task = qrn_host->task;
  zparsectl *ctl = task->parse->ctl;
  // Both entries stay in the descriptor, so a later run with the same grammar does not make them
  // again.
  if (grammar->entry_cb2 == nullptr) {
    grammar->entry_cb2 = qventry(task->handle, reinterpret_cast<void *>(&qvparsecb2), nullptr, qrn_modhandle);
    if (grammar->entry_cb2 == nullptr) {
      qvmsg(qvcat_frame, qvmsg_routine_not_callable);
      qvfail(qvrc_optfail, 0);
    }
  }
  if (grammar->entry_cb1 == nullptr) {
    grammar->entry_cb1 = qventry(task->handle, reinterpret_cast<void *>(&qvparsecb1), nullptr, qrn_modhandle);
    if (grammar->entry_cb1 == nullptr) {
      qvmsg(qvcat_frame, qvmsg_routine_not_callable);
      qvfail(qvrc_optfail, 0);
    }
  }
  if (grammar->cursor == nullptr) grammar->cursor = qvstmtcur(grammar);
  // SEM adds 1 and SYN adds 2: a DEBUG of "syn sem" gives 1 + 2 * 1 = 3.
  const int32_t tracemode = ctl->sem + 2 * ctl->syn;
  qvparse(grammar, ctl, tracemode, handler, 0, 0);
}

extern "C" int32_t qrn_stmt_check(void *parse, void *, void *) {
  zparsectl *ctl = qrn_parsectl();
  if (ctl->errors != 0) return 2;
  const qvstmtrec *rec = qvstmtinfo(qvstmtcur(parse));
  if (rec == nullptr) return 0;
  // A CLASS (or CLASSES) statement must come before PSMODEL.
  if (ctl->effstate != nullptr && std::memcmp(rec->keyword, "CLASS", 5) == 0) {
    qvmsg(kCat, msg_class_after_psmodel);
    qvfail(qvrc_stmtfail, 0);
  }
  if (std::memcmp(rec->keyword, "PSMODEL", 7) == 0) {
    // Without an input data set no model variable can be found: say that before the effect
    // parser would call each name unknown.
    if (ctl->dataset == nullptr) {
      qvmsg(kCat, msg_no_input_data);
      qvfail(qvrc_noinput, 0);
    }
    zeffstart(40, qrn_slot_continuous);
  }
  return 0;
}
