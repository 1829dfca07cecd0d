// Item arrays as the procedure builds them for messages to output objects, and the message
// sequences of its table and graph writers.
#pragma once

#include <cstring>
#include <vector>

#include "base/items.h"
#include "base/objmsg.h"
#include "base/services.h"

namespace output_test {

// The procedure's own item builders.
using ::bind_item;
using ::double_item;
using ::flag_item;
using ::handle_item;
using ::int_item;
using ::item;
using ::outptr_item;
using ::string_item;
using ::text_item;
// Stores the pointer to the array and not a copy, so the array must outlive the message.
inline qvitem handles_item(uint16_t attr, void **handles, int64_t count) {
  qvitem it = item(attr, qvkind_handles);
  it.count = count;
  it.data = handles;
  return it;
}

// Takes the items by value, so a handle that the host writes back into an item is lost with the
// copy. Messages whose result is needed use objsend on an array of their own. An empty list is
// sent as a count of 0 with a null pointer.
inline uint32_t send(void *object, uint32_t selector, std::vector<qvitem> items) {
  return objsend(object, nullptr, selector, static_cast<int32_t>(items.size()), items.empty() ? nullptr : items.data());
}
inline uint32_t release(void *object) { return objslot(object, qvclass_release, 0, nullptr); }

// The output manager, as option processing makes and labels it.
inline void *make_manager() {
  void *iface = qvoutmgr();
  // The third item starts as a null handle and receives the new manager, so its position must
  // match the index read below.
  qvitem items[5] = {text_item(qvattr_system, "vyx"), text_item(qvattr_objkind, "manager"),
                     handle_item(qvattr_result, nullptr), int_item(qvattr_msgset, 1049), flag_item(qvattr_mgrflag, 1)};
  if (qvst_failed(objsend(iface, nullptr, qvsel_create, 5, items))) return nullptr;
  void *manager = items[2].value.handle;
  qvitem label[2] = {int_item(qvattr_seq, -1), string_item(qvattr_proclabel, "The QUARNEL Procedure")};
  // A manager whose label is refused is not returned either, so callers need only one null check.
  if (qvst_failed(objsend(manager, nullptr, qvsel_setlabel, 2, label))) return nullptr;
  return manager;
}

// A data object: create on the manager (with a label when one is given).
inline void *create_data(void *manager, const char *name, const char *label = nullptr, uint32_t *status = nullptr) {
  // The result handle is at index 2. The optional label is appended at the end so that this index
  // does not move.
  std::vector<qvitem> items = {text_item(qvattr_system, "vyx"), text_item(qvattr_objkind, "data"),
                               handle_item(qvattr_result, nullptr), int_item(qvattr_seq, -1),
                               string_item(qvattr_name, name)};
  if (label != nullptr) items.push_back(string_item(qvattr_label, label));
  const uint32_t st = objsend(manager, nullptr, qvsel_create, static_cast<int32_t>(items.size()), items.data());
  if (status) *status = st;
  // Returned whatever the status was, so a caller that must know of a refusal has to pass a status
  // pointer.
  return items[2].value.handle;
}

// The slot is bound, not read: its number is taken when a row is sent, so it must stay valid until
// then.
inline uint32_t num_column(void *data, const char *name, double *slot) {
  return send(data, qvsel_column,
              {int_item(qvattr_coltype, qvcoltype_num), string_item(qvattr_name, name), bind_item(slot)});
}
// The width is in bytes and required for text. The slot must have at least that many, blanks
// included.
inline uint32_t char_column(void *data, const char *name, char *slot, int32_t width) {
  return send(data, qvsel_column,
              {int_item(qvattr_coltype, qvcoltype_char), string_item(qvattr_name, name), bind_item(slot),
               int_item(qvattr_length, width)});
}

// Bind to a table template, with dynamic variables as name/value text pairs.
inline void *bind_table(void *manager, void *data, const char *template_path,
                        std::vector<std::pair<const char *, const char *>> dynamic = {}, uint32_t *status = nullptr) {
  // The first item receives the binding handle, which the caller needs for the unbind.
  std::vector<qvitem> items = {handle_item(qvattr_handle, nullptr), handle_item(qvattr_handle, data),
                               string_item(qvattr_template, template_path)};
  for (auto [name, value] : dynamic) {
    // Each name goes directly before its value, as the pairs are matched by their order.
    items.push_back(string_item(qvattr_dynname, name));
    items.push_back(string_item(qvattr_value, value));
  }
  const uint32_t st = objsend(manager, nullptr, qvsel_bind, static_cast<int32_t>(items.size()), items.data());
  if (status) *status = st;
  return items[0].value.handle;
}

// Sends end mode 1; mode 2 is refused.
inline uint32_t end_rows(void *data) { return send(data, qvsel_endrows, {int_item(qvattr_endmode, 1)}); }
inline uint32_t unbind(void *manager, void *binding) {
  return send(manager, qvsel_unbind, {handle_item(qvattr_handle, binding)});
}

inline void *open_group(void *manager, const char *name, const char *label) {
  // The length must equal that of the name, otherwise the group is refused. The first item
  // receives the group's handle, which is later passed to release.
  qvitem items[5] = {handle_item(qvattr_result, nullptr), string_item(qvattr_name, name),
                     int_item(qvattr_length, static_cast<int32_t>(std::strlen(name))), string_item(qvattr_label, label),
                     flag_item(qvattr_grpflag, 0)};
  if (qvst_failed(objsend(manager, nullptr, qvsel_group, 5, items))) return nullptr;
  return items[0].value.handle;
}

// Derives the template from the name, so "DataInfo" gives "Lumo.Quarnel.DataInfo", and sends the
// same label under both label attributes. Returns null if the create is refused.
inline void *create_factoid(void *manager, const char *name, const char *label) {
  const std::string path = std::string("Lumo.Quarnel.") + name;
  qvitem items[8] = {text_item(qvattr_system, "vyx"),
                     text_item(qvattr_objkind, "factoid"),
                     handle_item(qvattr_result, nullptr),
                     string_item(qvattr_template, path.c_str()),
                     int_item(qvattr_seq, -1),
                     string_item(qvattr_name, name),
                     string_item(qvattr_label, label),
                     string_item(qvattr_label2, label)};
  if (qvst_failed(objsend(manager, nullptr, qvsel_create, 8, items))) return nullptr;
  return items[2].value.handle;
}

}  // namespace output_test
