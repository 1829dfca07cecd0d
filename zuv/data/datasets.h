// The host's data sets, for the rest of the host (the statement parser above all).
//
// A library is a folder that the session names (LIBNAME, --lib, and WORK); data set
// LIB.MEMBER is the file MEMBER.csv in it (a format's file, dataset_reader.h), found without
// regard to letter case, with the optional MEMBER.json beside it (see dataset_file.h) and the
// library's value-label formats in formats.json. Library and member names are letters, digits
// and underscores, not starting with a digit (a library up to 8 characters, a member up to
// 32), so a name can never reach outside its library's folder.
//
// Every data set opened here belongs to the running step and goes with it; the handle it
// returns is what the module's data services take (put it into the statement node's data
// set slot). Typical use by the parser:
//
//   std::string why;
//   Dataset *in = data::open_input("WORK", "LALONDE", &why);        // DATA=
//   if (in == nullptr) report("dsunusable", ..., why);
//   int32_t n = in->find("age");                                     // 0: no such variable
//   const Variable *v = in->variable(n);                             // name, numeric, length
//   data::attach_by(*in, {{n, /*descending=*/true}}, /*notsorted=*/false, &why);  // BY
//   Dataset *out = data::prepare_output("WORK", "MATCHED", &why);   // OUT=, written later
//   Dataset *last = data::default_input(&why);                      // no DATA= given
//
// The module then reads `in` BY group by BY group (qvnextby) and defines `out` through
// qvdsdefine; the output data set takes its place in the library when the step ends well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zuv/data/dataset.h"

namespace zuv::data {

// The input data set LIB.MEMBER, read whole; null with the reason in *why (a refused file
// names the file, the line and the problem).
Dataset *open_input(std::string_view library, std::string_view member, std::string *why);

// The output data set LIB.MEMBER, to be defined and written by the step; null with the
// reason in *why when the name or the library cannot be used.
Dataset *prepare_output(std::string_view library, std::string_view member, std::string *why);

// The data set a step reads when it names none: the one created last in the session; null
// with the reason in *why when there is none or it cannot be read.
Dataset *default_input(std::string *why);

// Attaches the BY list to an input data set: variables by number, each ascending
// or descending; with notsorted, groups are runs of equal values in any order. False with
// the reason in *why for a variable number the data set does not have, or one given twice.
bool attach_by(Dataset &ds, const std::vector<ByKey> &keys, bool notsorted, std::string *why);

}  // namespace zuv::data
