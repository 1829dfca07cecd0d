/*
 * Carries plot data to the host: dynamic variables, columns, rows and finished graphs. A data
 * object passes through create, the dyn and column calls, end_defs, bind, row, finish and render,
 * in that order. While columns are defined, their slots and widths are noted in a small set of
 * layouts in the output record; bind then decides whether row packs the slots into a buffer sent
 * in blocks or sends each row by itself. The buffer, the layouts and the current binding are
 * shared, so one object's rows must be finished before the next is bound.
 */
#include "report/plotsend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/items.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "base/text.h"
#include "host/missing.h"
#include "state/codes.h"
#include "state/inputvars.h"
#include "state/vecslots.h"

namespace qrn_plot {

namespace {

// A null object yields qvst_noobj instead of a call, so a failed create lets the later steps run
// through without effect.
uint32_t send(void *object, uint32_t selector, int32_t n, qvitem *items) {
  return object != nullptr ? objsend(object, nullptr, selector, n, items) : qvst_noobj;
}

// The layout the output record keeps of a data object's columns; null when it keeps none.
qrn_rowlayout *layout_of(qrn_output *out, const void *data) {
  for (qrn_rowlayout &l : out->rows.layouts) {
    // Unused layouts have null data, so without the first test a null object would match one of
    // them.
    if (data != nullptr && l.data == data) return &l;
  }
  return nullptr;
}

// The layout whose rows are being gathered, if any.
qrn_rowlayout *gathering(qrn_output *out) {
  // The sending field holds the layout's index plus one, which leaves 0 to mean that no rows are
  // being gathered.
  return out->rows.sending != 0 ? &out->rows.layouts[out->rows.sending - 1] : nullptr;
}

// Sends the packed rows as one block and empties the buffer. The sending field is untouched, so
// gathering can continue afterwards.
void send_gathered(qrn_output *out) {
  qrn_rowgather &g = out->rows;
  const qrn_rowlayout *l = gathering(out);
  if (l == nullptr || g.nrows == 0) return;
  qvitem rows = item(qvattr_rows, qvkind_records);
  rows.count = g.nrows;
  rows.data = g.bytes;
  send(l->data, qvsel_rows, 1, &rows);
  g.nrows = 0;
}

// A layout taken for another data object: the rows gathered by it go first.
void forget(qrn_output *out, qrn_rowlayout *l) {
  if (gathering(out) == l) {
    // The rows must go out while the layout still names its data object; the reset below wipes
    // that pointer.
    send_gathered(out);
    out->rows.sending = 0;
  }
  *l = qrn_rowlayout{};
}

// A column the host took, in the layout of its data object: the data objects defined last
// keep theirs.
void note_column(qrn_output *out, void *data, const void *slot, int32_t width) {
  qrn_rowgather &g = out->rows;
  qrn_rowlayout *l = layout_of(out, data);
  if (l == nullptr) {
    // Layouts are reused in rotation, so a new data object displaces the one that took its layout
    // longest ago. A displaced object still works, but its rows are sent singly.
    l = &g.layouts[g.next];
    g.next = (g.next + 1) % qrn_rowlayouts;
    forget(out, l);
    l->data = data;
  }
  // A count of -1 marks an object with too many separate fields. It stays that way, and bind then
  // refuses to gather its rows.
  if (l->ncols < 0) return;
  l->length += width;
  // A column bound right after the one before (the number slots of a row) extends its field.
  const int32_t last = l->ncols - 1;
  // Compares the end of the last field with the new slot's address. Three adjacent doubles thus
  // become one field of 24 bytes, which saves copies and leaves room for more fields.
  if (last >= 0 && static_cast<const char *>(l->slot[last]) + l->width[last] == slot) {
    l->width[last] += width;
    return;
  }
  if (l->ncols == qrn_rowcols) {
    l->ncols = -1;
    return;
  }
  l->slot[l->ncols] = slot;
  l->width[l->ncols] = width;
  ++l->ncols;
}

// A field's bytes eight at a time (the last eight overlapping the eight before), so that the
// few short fields of a row cost no call each.
void copy_field(unsigned char *to, const unsigned char *from, size_t n) {
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
    return;
  }
  // With n = 20 the loop copies at 0 and 8, and the last copy takes bytes 12 to 19. With n = 8 the
  // loop does nothing and the last copy does it all.
  for (size_t i = 0; i + 8 < n; i += 8) std::memcpy(to + i, from + i, 8);
  std::memcpy(to + n - 8, from + n - 8, 8);
}

void dyn(void *data, const char *name, qvitem value) {
  qvitem items[2] = {string_item(qvattr_dynname, name), value};
  items[1].attr = qvattr_value;
  send(data, qvsel_dynvar, 2, items);
}

// A catalogue text cut to a blank-filled field; its length without blanks.
int32_t field(int32_t number, char *buf, int32_t width) {
  std::memset(buf, ' ', static_cast<size_t>(width));
  int32_t length = 0;
  const char *text = msg_text(number, &length);
  length = std::min(length, width);
  if (length > 0) std::memcpy(buf, text, static_cast<size_t>(length));
  return static_cast<int32_t>(zlenblank(buf, static_cast<uint64_t>(width)));
}

}  // namespace

// The handle is set to null after release, so a second call does nothing.
void close_family(qrn_output *out) {
  if (out->plotgroup != nullptr) objslot(out->plotgroup, qvclass_release, 0, nullptr);
  out->plotgroup = nullptr;
}

// Closes a family still open before asking for a new group, so at most one handle is held. The
// host writes the new handle into the first item.
void open_family(qrn_output *out, int32_t name, int32_t label) {
  close_family(out);
  if (out->outmgr == nullptr) return;
  char namebuf[32], labelbuf[256];
  const int32_t nl = field(name, namebuf, sizeof namebuf);
  const int32_t ll = field(label, labelbuf, sizeof labelbuf);
  qvitem items[5] = {handle_item(qvattr_result, nullptr), string_item(qvattr_name, namebuf, nl),
                     int_item(qvattr_length, nl), string_item(qvattr_label, labelbuf, ll),
                     flag_item(qvattr_grpflag, 0)};
  send(out->outmgr, qvsel_group, 5, items);
  out->plotgroup = items[0].value.handle;
}

void *create(qrn_output *out, const char *name) {
  qvitem items[5] = {text_item(qvattr_system, "vyx"), text_item(qvattr_objkind, "data"),
                     handle_item(qvattr_result, nullptr), int_item(qvattr_seq, -1), string_item(qvattr_name, name)};
  send(out->outmgr, qvsel_create, 5, items);
  // A handle the host gives again names a new object: the columns kept under it are not its.
  if (qrn_rowlayout *l = layout_of(out, items[2].value.handle)) forget(out, l);
  // The host has put the handle into the result item during the send; if it put none there, this
  // returns null.
  return items[2].value.handle;
}

void dyn_text(void *data, const char *name, void *string) {
  qvitem v = item(qvattr_value, qvkind_string);
  v.value.handle = string;
  dyn(data, name, v);
}
void dyn_number(void *data, const char *name, double value) { dyn(data, name, double_item(qvattr_value, value)); }
void dyn_flag(void *data, const char *name, int32_t value) { dyn(data, name, flag_item(qvattr_value, value)); }

void column_num(qrn_output *out, void *data, const char *name, double *slot) {
  qvitem items[3] = {int_item(qvattr_coltype, qvcoltype_num), string_item(qvattr_name, name), bind_item(slot)};
  // Only a column the host accepted is noted, since the packed bytes must follow the host's own
  // column list. The slot is bound by address, so it has to stay in place until the rows are done.
  if (send(data, qvsel_column, 3, items) == 0) note_column(out, data, slot, sizeof(double));
}

void column_text(qrn_output *out, void *data, const char *name, char *slot, int32_t width) {
  qvitem items[4] = {int_item(qvattr_coltype, qvcoltype_char), string_item(qvattr_name, name), bind_item(slot),
                     int_item(qvattr_length, width)};
  if (send(data, qvsel_column, 4, items) == 0) note_column(out, data, slot, width);
}

void end_defs(void *data) { send(data, qvsel_enddefs, 0, nullptr); }

// Binds the data object to its template and returns the graph data pointer that render needs, or
// null when the host gave none. The new binding is kept in the output record for finish to undo.
void *bind(qrn_output *out, void *data, const char *name) {
  const std::string tmpl = std::string("Lumo.Quarnel.") + name;
  void *graphdata = nullptr;
  qvitem items[5] = {handle_item(qvattr_handle, nullptr), handle_item(qvattr_handle, data),
                     string_item(qvattr_template, tmpl.c_str()), flag_item(qvattr_forgraph, 1),
                     item(qvattr_graphdata, qvkind_outptr)};
  items[4].value.addr = &graphdata;
  out->binding = nullptr;
  // Rows still waiting belong to the object bound before, so they go out before the new bind and
  // before the count is reset.
  send_gathered(out);
  out->rows.sending = 0;
  send(out->outmgr, qvsel_bind, 5, items);
  out->binding = items[0].value.handle;
  // The rows of a data object of a few short columns are gathered.
  const qrn_rowlayout *l = layout_of(out, data);
  // Gathering needs a successful bind, a layout with known fields, and a row that fits the buffer
  // whole. Otherwise sending stays 0 and row falls back to single sends.
  if (graphdata != nullptr && l != nullptr && l->ncols > 0 && l->length <= qrn_rowbytes)
    out->rows.sending = static_cast<int32_t>(l - out->rows.layouts) + 1;
  out->rows.nrows = 0;
  return graphdata;
}

// Takes the current slot values as one row. When gathering, they are copied at once, so the caller
// may overwrite the slots right after the call.
void row(qrn_output *out, void *data) {
  const qrn_rowlayout *l = gathering(out);
  if (l == nullptr || l->data != data) {
    send(data, qvsel_row, 0, nullptr);
    return;
  }
  qrn_rowgather &g = out->rows;
  // Empties the buffer when one more row would overrun it. Since bind admits only rows no longer
  // than the buffer, the row then fits.
  if ((g.nrows + 1) * l->length > qrn_rowbytes) send_gathered(out);
  unsigned char *at = g.bytes + static_cast<size_t>(g.nrows) * static_cast<size_t>(l->length);
  // Fields are packed without gaps in the order they were defined; the host receives only the row
  // count and the bytes.
  for (int32_t c = 0; c < l->ncols; ++c) {
    copy_field(at, static_cast<const unsigned char *>(l->slot[c]), static_cast<size_t>(l->width[c]));
    at += l->width[c];
  }
  ++g.nrows;
}

void finish(qrn_output *out, void *data) {
  // Waiting rows must reach the host before the end-of-rows message below, and the unbind comes
  // last.
  if (const qrn_rowlayout *l = gathering(out); l != nullptr && l->data == data) send_gathered(out);
  out->rows.sending = 0;
  qvitem end = int_item(qvattr_endmode, 1);
  send(data, qvsel_endrows, 1, &end);
  qvitem unbind = handle_item(qvattr_handle, out->binding);
  if (out->binding != nullptr) send(out->outmgr, qvsel_unbind, 1, &unbind);
  out->binding = nullptr;
}

void *desc_string(const qrn_output *out) { return qvstr(out->charslots.row_desc, out->charslots.wid_desc); }

// Sends five items, or seven when a positive panel number adds its name and value. The data list
// points at the graphdata parameter itself, which lives until the send returns.
void render(const qrn_output *out, const char *name, void *label, void *desc, void *graphdata, int32_t panel) {
  const std::string tmpl = std::string("Lumo.Quarnel.Graphics.") + name;
  qvitem items[7] = {string_item(qvattr_name, name), item(qvattr_label, qvkind_string),
                     item(qvattr_desc, qvkind_string), string_item(qvattr_template, tmpl.c_str()),
                     item(qvattr_datalist, qvkind_handles)};
  items[1].value.handle = label;
  items[2].value.handle = desc;
  items[4].count = 1;
  items[4].data = &graphdata;
  int32_t n = 5;
  if (panel > 0) {
    items[n++] = string_item(qvattr_dynname, "_PanelNum");
    items[n++] = int_item(qvattr_value, panel);
  }
  send(out->outmgr, qvsel_render, n, items);
}

void clear_slots(qrn_output *out) {
  for (double &slot : out->rowslots) slot = standard_missing();
}

// Fills the whole slot with blanks first, so a shorter text leaves nothing of the previous one. A
// length outside 0 to size is clamped, and no terminator is written.
void put_text(char *slot, int32_t size, const char *text, int32_t length) {
  std::memset(slot, ' ', static_cast<size_t>(size));
  length = std::clamp(length, 0, size);
  if (length > 0) std::memcpy(slot, text, static_cast<size_t>(length));
}

// Never returns null: a message without text comes back as an empty string of length 0, so callers
// can append or copy it directly.
const char *msg_text(int32_t number, int32_t *length) {
  const char *text = nullptr;
  *length = 0;
  qvmsgtext(kCat, number, &text, length);
  if (text == nullptr) *length = 0;
  return text != nullptr ? text : "";
}

void *title(int32_t number, const char *name, int32_t length) {
  return qvstrfmt(kCat, number, std::min(length, 40), name);
}

// Resolves a position to its vector slot, name and label. With three covariates, 0 to 2 are
// covariates, 3 is the score and 4 the logit. A variable without a label shows its name instead.
plotted plotted_at(const qrn_input *input, const qrn_balance *balance, const qrn_statvec *vec, int32_t p) {
  plotted v{};
  if (p < balance->ncontdisp) {
    v.slot = balance->contdispindex[p];
    const qvvardesc *d = qrn_input_desc(input, balance->contdisplist[p]);
    v.name = d != nullptr ? d->name : "";
    v.namelen = d != nullptr ? d->namelen : 0;
    v.label = d != nullptr && d->labellen > 0 ? d->label : v.name;
    v.labellen = d != nullptr && d->labellen > 0 ? d->labellen : v.namelen;
    return v;
  }
  const bool ps = p == balance->ncontdisp;
  v.slot = ps ? qrn_vec_ps_slot(vec) : qrn_vec_lps_slot(vec);
  v.name = msg_text(ps ? txt_ps_plotted : txt_lps_plotted, &v.namelen);
  v.label = msg_text(ps ? qrn_stat_ps : qrn_stat_lps, &v.labellen);
  return v;
}

// Visits the score, the logit and then the chosen covariates, though the covariates have the lower
// numbers. A null vars selects no covariate, and one dropped for the group is passed over.
void each_position(const qrn_balance *balance, const qrn_group *group, int32_t ps, int32_t lps, const int32_t *vars,
                   void (*plot)(void *context, int32_t p), void *context) {
  if (ps > 0) plot(context, balance->ncontdisp);
  if (lps) plot(context, balance->ncontdisp + 1);
  for (int32_t j = 0; j < balance->ncontdisp; ++j) {
    if (vars != nullptr && vars[j] && !(group->assess_drop != nullptr && group->assess_drop[j])) plot(context, j);
  }
}

// Counts by running the same walk with a counting callback, so the number agrees with the
// positions that are actually visited.
int32_t position_count(const qrn_balance *balance, const qrn_group *group, int32_t ps, int32_t lps,
                       const int32_t *vars) {
  int32_t n = 0;
  each_position(
      balance, group, ps, lps, vars, [](void *count, int32_t) { ++*static_cast<int32_t *>(count); }, &n);
  return n;
}

void set_desc(qrn_output *out, const plotted &v) {
  put_text(out->charslots.row_desc, sizeof out->charslots.row_desc, v.name, v.namelen);
  out->charslots.wid_desc = std::min(v.namelen, static_cast<int32_t>(sizeof out->charslots.row_desc));
}

int32_t resp_width(const qrn_input *input) { return std::max<int32_t>(input->labels[0].len, input->labels[1].len); }

void *treatment_ticks() {
  std::string list;
  // Control is listed before treated, as in the weight cloud, where control units lie at 2 and
  // treated units at 4.
  for (const int32_t number : {txt_control, txt_treated}) {
    int32_t length = 0;
    const char *text = msg_text(number, &length);
    list += '\'';
    list.append(text, static_cast<size_t>(length));
    list += '\'';
  }
  if (list.size() > 256) list.resize(256);
  return qvstr(list.data(), static_cast<int32_t>(list.size()));
}

void *strata_ticks(int32_t count) {
  char buf[256];
  std::memset(buf, ' ', sizeof buf);
  int32_t at = 0;
  // From ten strata on, each tick takes four characters, so the 256-byte buffer holds 64; further
  // strata get no tick. Below ten, a tick takes three.
  for (int32_t k = 1; k <= count && at + 4 <= static_cast<int32_t>(sizeof buf); ++k) {
    char item[8];
    // One width is used for the whole list: with 12 strata the first tick is '1 ' and the last
    // '12'.
    const int n =
        count < 10 ? std::snprintf(item, sizeof item, "'%d'", k) : std::snprintf(item, sizeof item, "'%-2d'", k);
    std::memcpy(buf + at, item, static_cast<size_t>(n));
    at += n;
  }
  return qvstr(buf, static_cast<int32_t>(zlenblank(buf, sizeof buf)));
}

// Warns when fewer strata are shown than formed, say 64 of 70. Setting groupflag keeps other plots
// of the same group from repeating the message, and a flag already set for any reason suppresses
// it.
void warn_strata_shown(qrn_group *group, qrn_run *run) {
  if (group->stratashown >= group->strata || group->groupflag != 0) return;
  qvmsg(kCat, msg_strata_beyond_plots);
  run->status = zmax(run->status, 4);
  group->groupflag = 1;
}

}  // namespace qrn_plot
