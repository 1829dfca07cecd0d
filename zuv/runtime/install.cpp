/*
 * Fills the service table family by family, and reports an unavailable service by failing the
 * running step.
 */
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"

namespace zuv {

void install_services(ServiceTable &table) {
  install_core_services(table);
  install_pool_services(table);
  install_message_services(table);
  install_log_services(table);
  install_data_services(table);
  install_format_services(table);
  install_output_services(table);
  install_tree_services(table);
  install_matrix_services(table);
  install_file_services(table);
  install_sort_services(table);
  install_parse_services(table);
  install_place_services(table);
  install_progress_services(table);
  install_stop_services(table);
}

// The arguments follow the message's placeholder numbers: module, function, name. Control does not
// come back: fail_step throws StepAbort, or on a worker thread passes the failure to the worker's
// error handling.
void service_unavailable(const qvservice_info &info) {
  MessageArg m, f, name;
  m.is_number = f.is_number = true;
  m.number = info.module;
  f.number = info.function;
  name.text = info.name;
  Host::current().fail_step("unavailable", {m, f, name});
}

}  // namespace zuv
