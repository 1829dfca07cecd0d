// The data-set services: information items and variable descriptors, BY groups and
// sequential reads, value getters, record maps, output data-set definitions and writes.
#include <algorithm>
#include <cstring>

#include "host/data.h"
#include "host/progress.h"
#include "zuv/data/data_state.h"
#include "zuv/data/output_definition.h"
#include "zuv/data/record_map.h"
#include "zuv/data/status.h"
#include "zuv/output/by_values.h"
#include "zuv/output/delivery.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"

namespace zuv {
namespace {

// The one mode svc_dsrewind accepts.
constexpr int32_t kRewindGroup = 66;

// Writes a counted text: two bytes of length in the machine's byte order, then the characters with
// no terminator. The area needs room for most + 2 bytes, and most must fit in 16 bits. With most
// 32, a name of 40 bytes is stored as the count 32 and its first 32 bytes.
void put_counted(void *area, const std::string &s, size_t most) {
  const auto n = static_cast<uint16_t>(std::min(s.size(), most));
  std::memcpy(area, &n, 2);
  std::memcpy(static_cast<char *>(area) + 2, s.data(), n);
}

const uint8_t *current_row(const Dataset &ds, const char *service) {
  const uint8_t *row = ds.current();
  // The callers add a variable's position to the result without testing it, so they rely on
  // fail_step not coming back.
  if (row == nullptr) Host::current().fail_step("nocurrent", {text_arg(service), text_arg(ds.display_name())});
  return row;
}

// The formatted text of a variable's value in a row, in exactly width bytes.
std::string formatted(const Variable &v, const uint8_t *row, int32_t width) {
  if (v.numeric) {
    double x;
    // The row is a run of bytes; a copy reads the number without asking anything of its alignment.
    std::memcpy(&x, row + v.position, 8);
    return format_number(v.format, x, width, v.format.decimals);
  }
  return format_text(v.format,
                     std::string_view(reinterpret_cast<const char *>(row) + v.position, static_cast<size_t>(v.length)),
                     width);
}

// ---- information and descriptors ----------------------------------------------------------

int64_t svc_dsinfo(void *handle, int32_t item, void *area) {
  Dataset &ds = dataset_of(handle, "qvdsinfo");
  // These are the items that go through area. One added to the switch that reads or writes it
  // belongs here too, or a null area would be followed.
  const bool needs_area =
      item == qvdsinfo_type || item == qvdsinfo_setlabel || item == qvdsinfo_shortname || item == qvdsinfo_name;
  if (needs_area && area == nullptr) return status::data_request;
  switch (item) {
    // An output data set answers with the rows written so far, so the number grows during the
    // step.
    case qvdsinfo_nobs: return ds.is_output() ? ds.written : ds.observations();
    case qvdsinfo_type: std::memset(area, ' ', 8); return 0;
    case qvdsinfo_setlabel: {
      // The label comes as a counted text, like those put_counted writes. A count of 300 takes 256
      // bytes; trailing blanks then go, and a label of blanks alone becomes empty.
      uint16_t n;
      std::memcpy(&n, area, 2);
      std::string label(static_cast<const char *>(area) + 2, std::min<size_t>(n, 256));
      while (!label.empty() && label.back() == ' ') label.pop_back();
      ds.label = label;
      return 0;
    }
    // The word itself is the answer: data_in_order after svc_dsprep, data_mapping after svc_mapvar
    // has refused a field.
    case qvdsinfo_status: return ds.status_word;
    case qvdsinfo_shortname: put_counted(area, ds.member(), 32); return 0;
    case qvdsinfo_nvars: return ds.variable_count();
    case qvdsinfo_name: put_counted(area, ds.display_name(), 512); return 0;
    default: return status::data_item;
  }
}

int32_t svc_varinfo(void *handle, int32_t number, qvvardesc **desc) {
  Dataset &ds = dataset_of(handle, "qvvarinfo");
  Variable *v = ds.variable(number);
  // The descriptor is the variable's own, not a copy, so what a caller changes in it changes in
  // the data set. An unknown number stores null, which keeps an older pointer from being used by
  // mistake.
  if (desc != nullptr) *desc = v != nullptr ? &v->desc : nullptr;
  return v != nullptr ? 0 : status::data_variable;
}

int32_t svc_varfind(void *handle, const char *name, int32_t length, int32_t *number, int32_t) {
  Dataset &ds = dataset_of(handle, "qvvarfind");
  // The name is taken by its length and needs no terminator. A null name or a length below 1 gives
  // 0 without a search.
  const int32_t n = name != nullptr && length > 0 ? ds.find(std::string_view(name, static_cast<size_t>(length))) : 0;
  if (number != nullptr) *number = n;
  return n;
}

void svc_varinit(qvvardesc *desc) {
  if (desc != nullptr) *desc = qvvardesc{};
}

// Also wipes the data_mapping that a refused field of an earlier record map left in the status
// word.
void svc_dsprep(void *handle) { dataset_of(handle, "qvdsprep").status_word = status::data_in_order; }

void svc_dsstatus(qvdsreqblk *req, int32_t st, int32_t mode) {
  std::string name = "(unknown)";
  if (req != nullptr) {
    // Looked up with find rather than dataset_of, so that a handle that is not known still gets
    // its message, under the name "(unknown)".
    if (Dataset *ds = data_state().datasets.find(req->dataset)) {
      // A definition that failed said why when it did; the writer then meets its refusal at
      // every observation, which adds nothing.
      for (const auto &def : data_state().definitions.all()) {
        if (&def->target() == ds && def->failed()) return;
      }
      name = ds->display_name();
    }
  }
  // Mode 4 reports a failed write, any other mode a failed read. The cast passes the bits of a
  // negative word as an unsigned number: -1 would go out as 4294967295.
  Host::current().host_message(mode == 4 ? "dswritefail" : "dsreadfail",
                               {text_arg(name), number_arg(static_cast<uint32_t>(st))});
}

// ---- BY groups and sequential reads --------------------------------------------------------

// The BY values of the current group of the running step, which head its output.
ByValues current_group_values() {
  // Runs as the callback svc_nextby registers as well as from note_group_messages, so it takes the
  // state from whatever step is running at the time of the call. No host, no step, no BY data set
  // or no current group all give an empty list.
  Host *host = Host::current_or_null();
  Step *step = host != nullptr ? host->step() : nullptr;
  DataState *state = step != nullptr ? step->find_state<DataState>() : nullptr;
  if (state == nullptr || state->by_dataset == nullptr) return {};
  const Dataset &ds = *state->by_dataset;
  const uint8_t *row = ds.group_row();
  if (row == nullptr) return {};
  ByValues values;
  for (const ByKey &k : ds.by_keys()) {
    const Variable &v = *ds.variable(k.number);
    ByValue b;
    b.name = v.name;
    if (v.numeric) {
      double x;
      std::memcpy(&x, row + v.position, 8);
      b.value = x;
    } else {
      // The raw value keeps its full stored length, trailing blanks included; only the formatted
      // text below is trimmed.
      b.value = std::string(reinterpret_cast<const char *>(row) + v.position, static_cast<size_t>(v.length));
    }
    std::string shown = formatted(v, row, v.format_width());
    // Leading blanks go, so "   12" heads the output as "12"; a text of blanks alone becomes
    // empty.
    const size_t first = shown.find_first_not_of(' ');
    b.formatted = first == std::string::npos ? std::string() : shown.substr(first);
    values.push_back(std::move(b));
  }
  return values;
}

int32_t svc_nextby(void *handle) {
  Dataset &ds = dataset_of(handle, "qvnextby");
  DataState &state = data_state();
  Step &step = Host::current().require_step();
  // The data set whose groups the step walks, with its BY variables, heads the step's output.
  OutputTree &tree = step.state<OutputState>().mutable_tree();
  // Holds until BY variables have been recorded. The first data set with BY keys therefore fixes
  // the heading, while one without keys only sets the input and can still be replaced by a later
  // one.
  if (tree.by_variables.empty()) {
    tree.input = ds.display_name();
    for (const ByKey &k : ds.by_keys()) tree.by_variables.push_back(ds.variable(k.number)->name);
  }
  // Must come before next_group: the note names the finished group by its values, which are read
  // from the data set's current group.
  if (state.by_dataset == &ds) note_group_messages(state, step);
  if (ds.observations() == 0 && !state.empty_input_said) {
    // The flag is set in the step's state, so further calls for an empty data set do not repeat
    // the message.
    state.empty_input_said = true;
    Host::current().host_message("dsempty", {text_arg(ds.display_name())});
  }
  const bool more = ds.next_group();
  if (more) Host::current().progress().enter(qvphase_reading, 0, 0);
  // Messages from here on belong to the group just entered; note_group_messages starts its search
  // at this index.
  state.group_first_message = step.messages().size();
  if (!ds.by_keys().empty()) {
    // After the last group no data set is current, and current_group_values gives nothing. A data
    // set without BY keys leaves by_dataset alone, so reading one beside a grouped one does not
    // disturb the headings.
    state.by_dataset = more ? &ds : nullptr;
    set_by_source(current_group_values);  // the output of the group shows its BY values
  }
  return more ? 1 : 0;
}

int32_t svc_dsrewind(void *handle, int32_t mode) {
  Dataset &ds = dataset_of(handle, "qvdsrewind");
  if (mode != kRewindGroup) return status::data_request;
  ds.rewind_group();
  return 0;
}

// The list is searched to its end, so if several definitions had the same target, the last would
// do the write. A data set without a definition gets data_definition.
int32_t write_request(Dataset &ds) {
  OutputDefinition *def = nullptr;
  for (const auto &d : data_state().definitions.all()) {
    if (&d->target() == &ds) def = d.get();
  }
  return def != nullptr ? def->write() : status::data_definition;
}

// Carries a request out; whether a read found an observation is in req->obs.
int32_t carry_out(qvdsreqblk *req, const char *service) {
  stop_if_asked();  // every pass over the data is a place where the run can stop
  // Without a request block there is nowhere to store a status; the return value alone tells of
  // the refusal.
  if (req == nullptr) return status::data_request;
  Dataset &ds = dataset_of(req->dataset, service);
  int32_t result = 0;
  switch (req->code) {
    // Code 0 reads the next observation just as qvreq_next does.
    case 0:
    case qvreq_next:
      if (ds.is_output()) {
        result = status::data_request;
        break;
      }
      // The request gets the pointer read_next returned, with no copy of the row; the const_cast
      // is there only because the field's type lacks const.
      req->obs = const_cast<uint8_t *>(ds.read_next());
      // Null here means that the group has no further observation. The result stays 0, and
      // svc_dsreqread turns the case into a status of its own. The data set counts each row found,
      // the request only when its flag asks for it.
      if (req->obs != nullptr) {
        ++ds.reads;
        if (req->flags & qvreq_countreads) ++req->nread;
      }
      break;
    case qvreq_start:
      ds.rewind_group();
      // Cleared so that no row from before the rewind is taken for the current one.
      req->obs = nullptr;
      break;
    case qvreq_write:
      Host::current().progress().enter(qvphase_writing, 0, 0);  // each BY group's rows
      if (ds.written == 0) pause_point("write");                // it holds a run only once
      // Asked again, since the wish to stop can arrive during the pause; the row is then not
      // written.
      stop_if_asked();
      result = ds.is_output() ? write_request(ds) : status::data_request;
      break;
    default: result = status::data_request;
  }
  // The status is both stored and returned, so a caller may look at either.
  req->status = result;
  return result;
}

int32_t svc_dsreq(qvdsreqblk *req) { return carry_out(req, "qvdsreq"); }

int32_t svc_dsreqread(qvdsreqblk *req) {
  // A null request passes this test and is refused in carry_out.
  if (req != nullptr && req->code != 0 && req->code != qvreq_next) return status::data_request;
  const int32_t result = carry_out(req, "qvdsreqread");
  // A result of 0 means that req is not null, as carry_out refuses a null one; the order of the
  // two tests matters.
  if (result == 0 && req->obs == nullptr) {
    req->status = status::data_group_end;
    return status::data_group_end;
  }
  return result;
}

int32_t svc_dsreqpos(qvdsreqblk *req) {
  // The code stays qvreq_start in the caller's block, so it must be set back to a read before the
  // same block goes to svc_dsreqread, which takes nothing else.
  if (req != nullptr) req->code = qvreq_start;
  return carry_out(req, "qvdsreqpos");
}

// ---- value getters ---------------------------------------------------------------------------

void svc_getnum(void *handle, int32_t number, double *value) {
  Dataset &ds = dataset_of(handle, "qvgetnum");
  const Variable &v = variable_of(ds, number, "qvgetnum");
  // A character variable may be shorter than 8 bytes, so copying it as a number could run into its
  // neighbour.
  if (!v.numeric)
    Host::current().fail_step("badvarkind", {text_arg("qvgetnum"), text_arg(v.name), text_arg("character")});
  std::memcpy(value, current_row(ds, "qvgetnum") + v.position, 8);
}

void svc_getchar(void *handle, int32_t number, int32_t length, char *buffer) {
  Dataset &ds = dataset_of(handle, "qvgetchar");
  const Variable &v = variable_of(ds, number, "qvgetchar");
  if (v.numeric)
    Host::current().fail_step("badvarkind", {text_arg("qvgetchar"), text_arg(v.name), text_arg("numeric")});
  const uint8_t *row = current_row(ds, "qvgetchar");
  // Tested after current_row, so a call without a current observation fails even when no bytes are
  // asked for.
  if (length <= 0) return;
  // A value of 8 bytes asked for in 10 gets two blanks at its end; asked for in 5 it is cut to its
  // first five bytes. No terminator is written.
  const size_t n = std::min<size_t>(static_cast<size_t>(length), static_cast<size_t>(v.length));
  std::memcpy(buffer, row + v.position, n);
  std::memset(buffer + n, ' ', static_cast<size_t>(length) - n);
}

void svc_getfmt(void *handle, int32_t number, int32_t width, char *buffer) {
  Dataset &ds = dataset_of(handle, "qvgetfmt");
  const Variable &v = variable_of(ds, number, "qvgetfmt");
  const std::string s = formatted(v, current_row(ds, "qvgetfmt"), width);
  // The buffer needs room for width bytes, the length formatted gives its text; no terminator
  // follows.
  std::memcpy(buffer, s.data(), s.size());
}

// ---- record maps -----------------------------------------------------------------------------

int32_t svc_mapnew(void *handle, int32_t capacity, void **map) {
  Dataset &ds = dataset_of(handle, "qvmapnew");
  // A capacity of 0 is allowed and makes a map that accepts no field. The data state owns the map
  // until svc_mapfree removes it.
  if (map == nullptr || capacity < 0) return status::data_request;
  *map = data_state().maps.add(std::make_unique<RecordMap>(ds, capacity));
  return 0;
}

void svc_mapvar(void *handle, int32_t number, int32_t offset, void *destination, int32_t length, int32_t kind, int32_t,
                int32_t) {
  // The service returns nothing, so a refusal shows in two other ways: a message, and data_mapping
  // in the data set's status word, which qvdsinfo_status reads. The refused field is left out and
  // the map keeps those it has.
  RecordMap &m = map_of(handle, "qvmapvar");
  Dataset &ds = m.dataset;
  auto refuse = [&](const std::string &why) {
    ds.status_word = status::data_mapping;
    Host::current().host_message("badmapfield", {text_arg(ds.display_name()), text_arg(why)});
  };
  const Variable *v = ds.variable(number);
  // This test comes first because the refusals after it put the variable's name into their texts.
  if (v == nullptr) return refuse("there is no variable number " + std::to_string(number));
  if (m.done) return refuse(v->name + " comes after the map was completed");
  // A map made for 3 fields takes the third while it holds 2 and refuses the fourth.
  if (static_cast<int32_t>(m.fields.size()) >= m.capacity) {
    return refuse(v->name + " is one more than the " + std::to_string(m.capacity) + " fields the map was made for");
  }
  if (kind != qvmap_num && kind != qvmap_formatted && kind != qvmap_raw) {
    return refuse(v->name + " is asked for as kind " + std::to_string(kind));
  }
  if (kind == qvmap_num && !v->numeric) return refuse(v->name + " is character and has no numeric value");
  // A number kept as a number always fills 8 bytes. Formatted text and raw character values may
  // have any length from 1 up.
  if (kind != qvmap_formatted && v->numeric && length != 8) {
    return refuse(v->name + " is numeric and needs a field of 8 bytes, not " + std::to_string(length));
  }
  // The offset counts only when there is no destination address; with one, a negative offset is
  // accepted and has no effect.
  if (length < 1 || (destination == nullptr && offset < 0)) return refuse(v->name + " has no room in the record");
  // The field points to the data set's own variable, which must therefore stay in place as long as
  // the map is used.
  m.fields.push_back({v, kind, offset, destination, length});
}

// From here on svc_mapvar refuses further fields for this map.
void svc_mapdone(void *handle) { map_of(handle, "qvmapdone").done = true; }

void svc_mapget(void *handle, void *buffer) {
  RecordMap &m = map_of(handle, "qvmapget");
  m.get(current_row(m.dataset, "qvmapget"), buffer);
}

// The handle names an output definition here, not a record map, and the second argument is not
// used.
void svc_mapput(void *handle, const void *) { definition_of(handle, "qvmapput").put(); }

void svc_mapfree(void *handle) {
  RecordMap &m = map_of(handle, "qvmapfree");
  // The handle must not be used again after this.
  data_state().maps.remove(&m);
}

// ---- output data sets ------------------------------------------------------------------------

int32_t svc_dsdefine(void *handle, int32_t nvars, int32_t, void **definition) {
  Dataset &ds = dataset_of(handle, "qvdsdefine");
  if (definition == nullptr) return status::data_request;
  *definition = nullptr;
  // Tested after *definition was set to null, so a refused call leaves the caller no old handle.
  // Zero variables are accepted, a negative number is not.
  if (!ds.is_output() || nvars < 0) return status::data_definition;
  *definition = data_state().definitions.add(std::make_unique<OutputDefinition>(ds, nvars));
  return 0;
}

int32_t svc_dscopyvar(void *definition, void *source, const int32_t *numbers, int32_t count, int32_t) {
  OutputDefinition &def = definition_of(definition, "qvdscopyvar");
  const Dataset &src = dataset_of(source, "qvdscopyvar");
  int32_t result = 0;
  // Every variable is tried even after one has failed, and the first failure is what the caller
  // gets: results of 0, data_clash and data_variable return data_clash. With numbers null nothing
  // is copied and the result is 0.
  for (int32_t i = 0; i < count && numbers != nullptr; ++i) {
    const int32_t r = def.add_copy(src, numbers[i]);
    if (result == 0) result = r;
  }
  return result;
}

int32_t svc_dsaddvar(void *definition, qvvardesc *desc, int32_t, double *value, int32_t, int32_t, int32_t) {
  OutputDefinition &def = definition_of(definition, "qvdsaddvar");
  if (desc == nullptr) return status::data_variable;
  // The address goes on to the definition, not the number stored there.
  return def.add_new(*desc, value);
}

int32_t svc_dscreate(void *definition) { return definition_of(definition, "qvdscreate").create(); }

}  // namespace

// After the messages of a BY group, a note that names the group, as its messages do not: its
// warnings and errors, and the procedure's notes about its data.
void note_group_messages(DataState &state, Step &step) {
  const Dataset *ds = state.by_dataset;
  if (ds == nullptr) return;
  const std::vector<MessageRecord> &messages = step.messages();
  bool any = false;
  // The search begins with the first message of the group and ends at the first that counts, as
  // one is enough for the note.
  for (size_t i = state.group_first_message; i < messages.size() && !any; ++i) {
    any = messages[i].severity == Severity::warning || messages[i].severity == Severity::error ||
          messages[i].catalog.has_value();
  }
  if (!any) return;
  std::string group;
  // Two BY variables give a text such as "sex=F, age=12", with the values as formatted.
  for (const ByValue &b : current_group_values()) group += (group.empty() ? "" : ", ") + b.name + "=" + b.formatted;
  if (group.empty()) return;  // no group is current: the messages are about the step
  Host::current().host_message("bygroup", {text_arg(group)});
}

// Ties each service to its function above. Those functions lie in an unnamed namespace, so other
// sources reach them only through this table; a new service needs its line here.
void install_data_services(ServiceTable &t) {
  t.install<qvservice::qvdsinfo>(svc_dsinfo);
  t.install<qvservice::qvvarinfo>(svc_varinfo);
  t.install<qvservice::qvvarfind>(svc_varfind);
  t.install<qvservice::qvvarinit>(svc_varinit);
  t.install<qvservice::qvdsprep>(svc_dsprep);
  t.install<qvservice::qvdsstatus>(svc_dsstatus);
  t.install<qvservice::qvnextby>(svc_nextby);
  t.install<qvservice::qvdsrewind>(svc_dsrewind);
  t.install<qvservice::qvdsreq>(svc_dsreq);
  t.install<qvservice::qvdsreqread>(svc_dsreqread);
  t.install<qvservice::qvdsreqpos>(svc_dsreqpos);
  t.install<qvservice::qvgetnum>(svc_getnum);
  t.install<qvservice::qvgetchar>(svc_getchar);
  t.install<qvservice::qvgetfmt>(svc_getfmt);
  t.install<qvservice::qvmapnew>(svc_mapnew);
  t.install<qvservice::qvmapvar>(svc_mapvar);
  t.install<qvservice::qvmapdone>(svc_mapdone);
  t.install<qvservice::qvmapget>(svc_mapget);
  t.install<qvservice::qvmapput>(svc_mapput);
  t.install<qvservice::qvmapfree>(svc_mapfree);
  t.install<qvservice::qvdsdefine>(svc_dsdefine);
  t.install<qvservice::qvdscopyvar>(svc_dscopyvar);
  t.install<qvservice::qvdsaddvar>(svc_dsaddvar);
  t.install<qvservice::qvdscreate>(svc_dscreate);
}

}  // namespace zuv
