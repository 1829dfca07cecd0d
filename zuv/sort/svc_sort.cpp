// The sort service: qvsort and its standard routines qvsortdrv, qvsortdrv2 and qvsortex1 to
// qvsortex3.
//
// qvsort starts the request's first standard routine through entry A, the host-callable
// entry that the module's runner prepared, with the request body (the request plus 32
// bytes) and a token of the running sort; the module's trampoline passes both on to
// qvsortdrv, which does the work: it reads the input descriptor's records from the input
// file at its position, orders them by the keys and writes them to the output file at its
// position (or, with zsortreq_in_place, moves them to their places in the input file). The
// exits and routine B are called by nobody; they exist so a request can name them. A failure
// is a negative status word, returned and stored in the request.
#include <cstring>
#include <new>
#include <vector>

#include "host/sort.h"
#include "zuv/data/status.h"
#include "zuv/files/record_arrange.h"
#include "zuv/files/utility_file.h"
#include "zuv/kernel/memory_limit.h"
#include "zuv/kernel/memory_reserve.h"
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/sort/record_sort.h"

namespace zuv {
namespace {

// A request checked by qvsort before it starts the trampoline.
struct SortPlan {
  UtilityFile *in = nullptr;
  UtilityFile *out = nullptr;
  int64_t count = 0;
  int32_t reclen = 0;
  std::vector<RecordKey> keys;
  bool in_place = false;
};

struct SortJob {
  zsortreq *request;
  SortPlan plan;
  bool ran = false;
  int32_t status = 0;
};

thread_local SortJob *t_job = nullptr;

void *request_body(zsortreq *req) { return reinterpret_cast<char *>(req) + 32; }

// The keys of a request on records of reclen bytes, or the status word that refuses them.
int32_t check_keys(const zsortfld *keys, int32_t nkeys, int32_t reclen, std::vector<RecordKey> &out) {
  if (nkeys < 1 || nkeys > kMaxSortKeys || keys == nullptr) return status::sort_keys;
  for (int32_t i = 0; i < nkeys; ++i) {
    const zsortfld &f = keys[i];
    const bool ok = f.length == 8 && f.type == zsortfld_double && f.offset >= 0 && f.offset <= reclen - 8 &&
                    (f.order == zsortfld_ascending || f.order == zsortfld_descending);
    if (!ok) return status::sort_keys;
    out.push_back({f.offset, f.order == zsortfld_descending});
  }
  return 0;
}

int32_t check_request(const zsortreq &req, SortPlan &plan) {
  const zsortinput *input = req.input;
  if (input == nullptr) return status::sort_request;
  UtilityFiles &files = Host::current().require_step().state<UtilityFiles>();
  plan.in = files.find(input->file);
  plan.out = files.find(req.output);
  plan.count = input->nrecs;
  plan.reclen = input->reclen;
  plan.in_place = req.flags == zsortreq_in_place;
  if (plan.in == nullptr || plan.out == nullptr || plan.reclen <= 0 || plan.count < 0 ||
      (req.flags != 0 && !plan.in_place) || (plan.in_place && plan.out != plan.in)) {
    return status::sort_request;
  }
  if (const int32_t rc = check_keys(req.keys, req.nkeys, plan.reclen, plan.keys); rc != 0) return rc;
  if (plan.count > (plan.in->size() - plan.in->position()) / plan.reclen || plan.count > kMaxSortRecords) {
    return status::sort_input;
  }
  return 0;
}

// The order is found before the output file grows or a record moves, so a sort that runs out
// of memory leaves both files as they were. The sorted records go straight into the output's
// new room; when the output is the input file, that room lies after the records read.
int32_t run_sort(const SortPlan &plan) {
  UtilityFile &in = *plan.in, &out = *plan.out;
  const int64_t bytes = plan.count * plan.reclen;
  const int64_t from = in.position();
  if (bytes == 0) return 0;
  // The step is told, so that a step the sort's failure ends fails for want of memory (1016).
  const auto out_of_memory = [] {
    note_out_of_memory();
    return status::sort_memory;
  };
  // The work arrays and the output's new room, before any of them is allocated.
  const uint64_t extra = plan.in_place ? arrange_work_bytes(plan.count, plan.reclen) : static_cast<uint64_t>(bytes);
  if (!fits_in_memory(static_cast<uint64_t>(plan.count), sort_work_per_record(plan.keys.size()), extra)) {
    return out_of_memory();
  }
  try {
    const auto order = sort_order(in.data() + from, plan.count, plan.reclen, plan.keys);
    stop_if_asked();  // the long part is done and no record has moved yet
    if (plan.in_place) {
      // The records move along the cycles of the order: the file's own memory is all they take.
      in.arrange(plan.reclen, plan.count, order.positions());
      return 0;
    }
    in.seek(from + bytes);
    uint8_t *room = out.extend(bytes);  // may move the input's bytes when in is out
    if (room == nullptr) {
      in.seek(from);
      return out_of_memory();
    }
    gather_records(in.data() + from, plan.count, plan.reclen, order.positions(), room);
  } catch (const std::bad_alloc &) {
    return out_of_memory();
  }
  return 0;
}

int32_t svc_sort(zsortreq *req) {
  pause_point("sort");
  stop_if_asked();
  if (req == nullptr) return status::sort_request;
  SortJob job{req, {}};
  int32_t result = check_request(*req, job.plan);
  if (result == 0 && req->entry_a == nullptr) result = status::sort_unprepared;
  if (result == 0) {
    SortJob *outer = t_job;
    t_job = &job;
    auto entry = reinterpret_cast<qvsig::qvsortdrv *>(req->entry_a);
    try {
      entry(request_body(req), &job, nullptr, nullptr);
    } catch (...) {
      t_job = outer;
      throw;
    }
    t_job = outer;
    result = job.ran ? job.status : status::sort_unprepared;
  }
  req->status = result;
  return result;
}

int32_t svc_sortdrv(void *body, void *token, void *, void *) {
  SortJob *job = t_job;
  if (job == nullptr || token != job || body != request_body(job->request) || job->ran) {
    return status::sort_unprepared;
  }
  job->ran = true;
  job->status = run_sort(job->plan);
  return job->status;
}

void svc_sort_standard() {}

}  // namespace

void install_sort_services(ServiceTable &t) {
  t.install<qvservice::qvsort>(svc_sort);
  t.install<qvservice::qvsortdrv>(svc_sortdrv);
  t.install<qvservice::qvsortdrv2>(svc_sort_standard);
  t.install<qvservice::qvsortex1>(svc_sort_standard);
  t.install<qvservice::qvsortex2>(svc_sort_standard);
  t.install<qvservice::qvsortex3>(svc_sort_standard);
}

}  // namespace zuv
