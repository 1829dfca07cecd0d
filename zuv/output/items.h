// Reading the items of a message to an output object. Each attribute carries only the kinds
// the protocol gives it; a message whose array, attribute or kind is wrong is refused whole
// before anything is read.
#pragma once

#include <cstdint>
#include <string>

#include "host/objects.h"
#include "zuv/output/output_tree.h"

namespace zuv {

// 0 when every item has a known attribute carrying one of its kinds; else qvst_baditem.
uint32_t check_items(int32_t n, const qvitem *items);

// The text of a counted text or a host string of the running step. Returns 0, qvst_baditem for
// a bad counted text, or qvst_badhandle for a string the host did not make.
uint32_t item_text(const qvitem &item, std::string *text);

// The integer of an int or flag item.
int32_t item_int(const qvitem &item);

// The value of a dynamic variable or of a factoid row: text, double, flag or int.
uint32_t item_dynamic(const qvitem &item, DynamicValue *value);

// Reads the pair of a dynamic variable: its name at items[i], its value at items[i + 1]; i is
// left at the value. Returns 0 or the status of the refused pair.
uint32_t read_dynamic_pair(int32_t n, const qvitem *items, int32_t &i, DynamicVars &vars);

}  // namespace zuv
