/*
 * Gives a fixed phrase for each of three status words and null for the rest; the phrases are
 * string literals, so callers never free them.
 */
#include "zuv/output/status_meaning.h"

#include "zuv/runtime/host_class.h"

namespace zuv {

const char *output_status_meaning(uint32_t status) {
  switch (status) {
    case qvst_badseq: return "the output object received a message out of sequence";
    case qvst_badhandle: return "a handle given to an output object is not one the host made";
    case qvst_baditem: return "a message to an output object carries a bad item or value kind";
    default: return nullptr;
  }
}

}  // namespace zuv
