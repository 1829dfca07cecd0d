// Whether a name is the keyword that begins one of the grammar's statements: such a name where
// a variable was wanted is most likely a statement whose semicolon before it is missing.
#pragma once

#include <string>

#include "zuv/parse/grammar_view.h"

namespace zuv::parse {

bool starts_statement(const GrammarView &g, const std::string &upper_name);

}  // namespace zuv::parse
