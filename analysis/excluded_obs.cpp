/*
 * Tallies, per variable, the observations lost to a missing value and reports them. The counters
 * form one block indexed by k, a position that qrn_exclusion_varnum maps back to a variable
 * number. The block is allocated at the first exclusion, so a null one means there is nothing to
 * clear or report.
 */
#include "analysis/excluded_obs.h"

#include <charconv>
#include <cstring>

#include "analysis/data_notes.h"
#include "base/messages.h"
#include "base/services.h"
#include "state/inputvars.h"
#include "state/runpool.h"

extern "C" {

int32_t qrn_exclusion_vars(const qrn_model *model, const qrn_input *input) {
  return 1 + model->nnum + input->nclsnum + input->nclschar;
}

int32_t qrn_exclusion_varnum(const qrn_model *model, const qrn_input *input, int32_t k) {
  if (k == 0) return model->pssource != 0 ? model->pslist[0] : 0;
  // With nnum 2 and nclsnum 1, k = 3 ends as clsnumlist[0] and k = 4 as clscharlist[0].
  k -= 1;
  if (k < model->nnum) return model->numlist[k];
  k -= model->nnum;
  if (k < input->nclsnum) return input->clsnumlist[k];
  return input->clscharlist[k - input->nclsnum];
}

void qrn_exclusions_clear(const qrn_model *model, const qrn_input *input, qrn_group *group) {
  if (group->exclusions == nullptr) return;
  std::memset(group->exclusions, 0, sizeof(qrn_exclusion) * static_cast<size_t>(qrn_exclusion_vars(model, input)));
}

void qrn_exclusion_add(const qrn_model *model, const qrn_input *input, qrn_group *group, qrn_run *run, int32_t k,
                       double obs) {
  // Sized once from the current variable counts; clearing and reporting walk the same number, so
  // it must not grow while the block is kept.
  if (group->exclusions == nullptr) {
    group->exclusions =
        static_cast<qrn_exclusion *>(qrn_run_alloc(run, qrn_exclusion_vars(model, input), sizeof(qrn_exclusion)));
  }
  qrn_exclusion &e = group->exclusions[k];
  if (e.count < 3) e.first[e.count] = obs;
  ++e.count;
}

void qrn_note_exclusions(const qrn_model *model, const qrn_input *input, const qrn_group *group, int64_t read,
                         int64_t used) {
  if (used == read || group->exclusions == nullptr) return;
  qvmsg(kCat, msg_observations_not_used, static_cast<int32_t>(read - used), static_cast<int32_t>(read));
  const int32_t n = qrn_exclusion_vars(model, input);
  for (int32_t k = 0; k < n; ++k) {
    const qrn_exclusion &e = group->exclusions[k];
    if (e.count == 0) continue;
    qrn_itemlist list{};
    for (int64_t i = 0; i < e.count && i < 3; ++i) {
      char number[32];
      // The shortest form prints 12.0 as 12; to_chars adds no terminator, so the length comes from
      // end.
      const char *end = std::to_chars(number, number + sizeof number, e.first[i]).ptr;
      qrn_list_add(&list, number, static_cast<int32_t>(end - number));
    }
    // Must precede qrn_list_end, which takes the remainder from it: 7 exclusions give " and 4
    // more".
    list.count = static_cast<int32_t>(e.count);  // the list shows the first three of them all
    const int32_t len = qrn_list_end(&list);
    int32_t namelen = 0;
    const char *name = qrn_input_varname(input, qrn_exclusion_varnum(model, input, k), &namelen);
    qvmsg(kCat, msg_variable_excluded_observations, namelen, name, static_cast<int32_t>(e.count), len, list.text);
  }
}

}  // extern "C"
