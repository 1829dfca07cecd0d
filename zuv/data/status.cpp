/*
 * Turns a status word of the utility-file, data-set and sort services into the reason a message
 * shows. The texts are literals, so the pointer stays valid and the caller frees nothing. A code
 * added to status.h needs its own case here, or its word is taken for a foreign one.
 */
#include "zuv/data/status.h"

namespace zuv {

const char *data_status_meaning(uint32_t s) {
  // The constants are signed and negative while the word comes unsigned; the cast gives both one
  // type, so that the cases match.
  switch (static_cast<int32_t>(s)) {
    case status::file_descriptor: return "the utility-file descriptor names no WORK member of type UTILITY";
    case status::file_end: return "a utility file holds fewer bytes than were asked for";
    case status::file_position: return "a utility-file position lies outside the file";
    case status::file_memory: return "a utility file cannot grow any further";
    case status::data_request: return "the data-set request is not valid";
    case status::data_group_end: return "there is no further observation in the BY group";
    case status::data_mapping: return "a record-map field is not valid";
    case status::data_item: return "the data-set information item is not known";
    case status::data_variable: return "the output variable is not valid";
    case status::data_clash: return "two variables of the output data set have the same name";
    case status::data_write: return "the output data set cannot be written";
    case status::data_definition: return "the output data set is not defined";
    case status::sort_request: return "the sort request names no valid utility files";
    case status::sort_keys: return "the sort keys are not valid for the records";
    case status::sort_input: return "the sort input holds fewer records than the request says";
    case status::sort_unprepared: return "the sort request was not prepared for the host";
    case status::sort_memory: return "the sort ran out of memory";
    // Also the answer for data_in_order, which is no failure.
    default: return nullptr;
  }
}

}  // namespace zuv
