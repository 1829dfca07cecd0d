/*
 * Runs a host sort request through entries made in this module's name. zhostrun makes an entry for
 * zhostcb, and one for routine B when there is one, calls qvsort and releases them afterwards.
 * Within the sort zhostcb runs the real routine A and then turns the request's exits into entries,
 * which zhostrun also releases. Exit slot 0 carries routine A from one to the other, so a request
 * can serve only one sort at a time.
 */
#include "base/hostsort.h"

#include "base/globals.h"
#include "base/services.h"

namespace {

void *module_entry(void *routine) { return qventry(qrn_host->task->handle, routine, nullptr, qrn_modhandle); }

}  // namespace

extern "C" int32_t zhostrun(zsortreq *request) {
  void *const routine_a = request->routine_a;
  request->exit_entries[0] = routine_a;  // saved for the trampoline
  void *const trampoline = module_entry(reinterpret_cast<void *>(zhostcb));
  request->entry_a = trampoline;
  void *entry_b = nullptr;
  if (request->routine_b != nullptr) {
    entry_b = module_entry(request->routine_b);
    request->entry_b = entry_b;
  }

  const int32_t status = qvsort(request);

  // The trampoline clears the saved routine A before it fills the exit entries; when it never
  // ran, the slot still holds routine A itself, which is no entry to release.
  if (request->exit_entries[0] == routine_a) request->exit_entries[0] = nullptr;
  // Nulling each slot keeps a second run of the same request from releasing an old entry again
  // should the trampoline not start.
  for (int i = 7; i >= 0; --i) {
    if (request->exit_entries[i] != nullptr) {
      qventryfree(request->exit_entries[i]);
      request->exit_entries[i] = nullptr;
    }
  }
  if (entry_b != nullptr) qventryfree(entry_b);
  qventryfree(trampoline);
  request->entry_a = nullptr;
  request->entry_b = nullptr;
  return status;
}

extern "C" int32_t zhostcb(void *body, void *a, void *b, void *c) {
  zsortreq *request = reinterpret_cast<zsortreq *>(static_cast<char *>(body) - 32);
  auto routine_a = reinterpret_cast<qvsig::qvsortdrv *>(request->exit_entries[0]);
  request->exit_entries[0] = nullptr;
  const int32_t result = routine_a != nullptr ? routine_a(body, a, b, c) : 0;
  // The exits are read only after routine A has returned, so a change it makes to them still
  // counts.
  for (int i = 0; i < 8; ++i) {
    if (request->exits[i] != nullptr) request->exit_entries[i] = module_entry(request->exits[i]);
  }
  return result;
}

zsortreq zsortstandard(zsortinput *input, void *output, const zsortfld *keys, int32_t nkeys) {
  // Zeroed first, so exits 3 to 7 stay null and zhostcb skips them. The request keeps the pointers
  // it is given: input, output and keys must live until the sort ends.
  zsortreq req{};
  req.routine_a = reinterpret_cast<void *>(qvsortdrv);
  req.routine_b = reinterpret_cast<void *>(qvsortdrv2);
  req.input = input;
  req.output = output;
  req.nkeys = nkeys;
  req.keys = keys;
  req.exits[0] = reinterpret_cast<void *>(qvsortex1);
  req.exits[1] = reinterpret_cast<void *>(qvsortex2);
  req.exits[2] = reinterpret_cast<void *>(qvsortex3);
  return req;
}
