// The service families of the host; each installs its routines into the service table.
#pragma once

#include "zuv/runtime/service_table.h"

namespace zuv {

void install_core_services(ServiceTable &table);      // entries, clock, names, options, symbols
void install_pool_services(ServiceTable &table);      // memory pools
void install_message_services(ServiceTable &table);   // catalogues, host strings, step failure
void install_log_services(ServiceTable &table);       // the module's own log lines
void install_data_services(ServiceTable &table);      // data sets, BY groups, record maps, output data sets
void install_format_services(ServiceTable &table);    // format binding and number texts
void install_output_services(ServiceTable &table);    // output delivery: tables, groups, graphs
void install_tree_services(ServiceTable &table);      // ordered trees of the caller's records
void install_matrix_services(ServiceTable &table);    // the sweep of a packed symmetric matrix
void install_file_services(ServiceTable &table);      // utility files
void install_sort_services(ServiceTable &table);      // the sort service
void install_parse_services(ServiceTable &table);     // the statement parser, tokens, lists
void install_place_services(ServiceTable &table);     // the places of statement tokens in later messages
void install_progress_services(ServiceTable &table);  // the phase a step is in, for the progress line
void install_stop_services(ServiceTable &table);      // the places where a step asked to stop ends

}  // namespace zuv
