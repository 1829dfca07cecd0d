// The message handlers of the output objects, as the class records hold them. Each answers
// with 0, or a negative host status word when the message is refused (and then changes nothing).
#pragma once

#include <cstdint>

#include "host/objects.h"

namespace zuv::output_handlers {

#define QV_OUTPUT_HANDLER(name) uint32_t name(void *object, void *context, uint32_t code, int32_t n, qvitem *items)

QV_OUTPUT_HANDLER(interface_create);
QV_OUTPUT_HANDLER(manager_create);
QV_OUTPUT_HANDLER(manager_group);
QV_OUTPUT_HANDLER(manager_bind);
QV_OUTPUT_HANDLER(manager_unbind);
QV_OUTPUT_HANDLER(manager_setlabel);
QV_OUTPUT_HANDLER(manager_render);
QV_OUTPUT_HANDLER(manager_get);
QV_OUTPUT_HANDLER(data_column);
QV_OUTPUT_HANDLER(data_dynvar);
QV_OUTPUT_HANDLER(data_enddefs);
QV_OUTPUT_HANDLER(data_row);
QV_OUTPUT_HANDLER(data_rows);
QV_OUTPUT_HANDLER(data_endrows);
QV_OUTPUT_HANDLER(factoid_row);
QV_OUTPUT_HANDLER(factoid_endrows);
QV_OUTPUT_HANDLER(factoid_release);
QV_OUTPUT_HANDLER(group_release);

#undef QV_OUTPUT_HANDLER

}  // namespace zuv::output_handlers
