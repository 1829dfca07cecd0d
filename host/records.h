// Every record that crosses the boundary between the module and the host.
#pragma once

#include "host/data.h"
#include "host/files.h"
#include "host/hostrec.h"
#include "host/image.h"
#include "host/objects.h"
#include "host/parse.h"
#include "host/progress.h"
#include "host/sort.h"
#include "host/tree.h"

extern "C" {
// The argument of the math library's error hook.
struct qvmathexc {
  int32_t type;
  int32_t reserved4;
  const char *name;
  double arg1;
  double arg2;
  double retval;
};
}
