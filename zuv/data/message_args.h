// Arguments of the host's messages, as the data services pass them.
#pragma once

#include <string>

#include "zuv/runtime/catalog.h"

namespace zuv {

inline MessageArg text_arg(std::string s) {
  MessageArg a;
  a.text = std::move(s);
  return a;
}

inline MessageArg number_arg(double v) {
  MessageArg a;
  a.is_number = true;
  a.number = v;
  return a;
}

}  // namespace zuv
