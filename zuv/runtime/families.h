// The service families of the host; each installs its routines into the service table.
#pragma once

#include "zuv/runtime/service_table.h"

namespace zuv {

void install_core_services(ServiceTable &table);     // entries, clock, names, options, symbols
void install_pool_services(ServiceTable &table);     // memory pools
void install_message_services(ServiceTable &table);  // catalogues, host strings, step failure
void install_log_services(ServiceTable &table);      // the module's own log lines

}  // namespace zuv
