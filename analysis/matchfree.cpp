// The end of a BY group's matching: the match sets' arrays go back to the run's pool.
#include "analysis/matchfree.h"

#include <initializer_list>

#include "state/matchrec.h"

extern "C" {

// Clears each pointer after the frees, so a second call for the same group finds only nulls and
// releases nothing twice. The match set record itself is not freed.
int32_t qrn_match_free(qrn_group *group, qrn_run *run) {
  qrn_matchsets *m = group->matchsets;
  if (m == nullptr) return 0;
  for (void *b :
       {static_cast<void *>(m->ctl_ps), static_cast<void *>(m->ctl_exact), static_cast<void *>(m->ctl_mah),
        static_cast<void *>(m->trt_setid), static_cast<void *>(m->ctl_setid), static_cast<void *>(m->set_ntrt),
        static_cast<void *>(m->set_nctl), static_cast<void *>(m->ctl_repwgt), static_cast<void *>(m->ctl_inregion),
        static_cast<void *>(m->free_up), static_cast<void *>(m->free_down), static_cast<void *>(m->set_parent)}) {
    if (b != nullptr) run->pool->free(run->pool, b, -1, 0);
  }
  // The record's counts, such as n_c, keep their values, so a null pointer is the sign that an
  // array is gone.
  m->ctl_ps = m->ctl_exact = m->ctl_mah = m->ctl_repwgt = nullptr;
  m->trt_setid = m->ctl_setid = m->set_ntrt = m->set_nctl = m->ctl_inregion = m->free_up = m->free_down =
      m->set_parent = nullptr;
  return 0;
}

}  // extern "C"
