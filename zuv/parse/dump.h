// A readable listing of the statement nodes of a step: each node with its flags and given
// value slots, by number and by the name the grammar gives them, and the parsed effects of
// an effect-list slot.
#pragma once

#include <string>

#include "host/parse.h"

namespace zuv::parse {

std::string dump_statements(const zparsectl *ctl);

}  // namespace zuv::parse
