/*
 * Builds a bounded text list in a fixed buffer and prints the treatment levels with it. A zeroed
 * list takes its items through qrn_list_add, then qrn_list_end closes it once. No terminator is
 * written, so the text always travels with its length.
 */
#include "analysis/data_notes.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "design/record/design.h"

namespace {

constexpr int32_t kShown = 3;
constexpr int32_t kLevelsShown = 10;

int32_t shown(const qrn_itemlist *list) { return list->shown > 0 ? list->shown : kShown; }

void append(qrn_itemlist *list, const char *text, int32_t len) {
  // Text that does not fit is cut off, so len stays within the buffer.
  const int32_t room = static_cast<int32_t>(sizeof list->text) - list->len;
  const int32_t n = len < room ? len : room;
  if (n > 0) std::memcpy(list->text + list->len, text, static_cast<size_t>(n));
  list->len += n > 0 ? n : 0;
}

}  // namespace

extern "C" {

void qrn_list_add(qrn_itemlist *list, const char *item, int32_t len) {
  // Counts items it does not show too: with three shown, a fourth leaves count at 4 and
  // qrn_list_end appends " and 1 more".
  if (list->count++ >= shown(list)) return;
  if (list->count > 1) append(list, ", ", 2);
  // The items are field texts: their padding is not part of them.
  while (len > 0 && item[len - 1] == ' ') --len;
  while (len > 0 && item[0] == ' ') ++item, --len;
  append(list, item, len);
}

int32_t qrn_list_end(qrn_itemlist *list) {
  if (list->count > shown(list)) {
    char more[32];
    const int n = std::snprintf(more, sizeof more, " and %d more", list->count - shown(list));
    append(list, more, n);
  }
  return list->len;
}

void qrn_note_treatment_levels(const qrn_input *input, const qrn_model *model) {
  const zclsvar &t = model->desinfo.classes[input->treatindex];
  qrn_itemlist list{};
  list.shown = kLevelsShown;
  for (int32_t i = 0; i < t.nlevels; ++i) qrn_list_add(&list, t.levels[i], t.width);
  const int32_t len = qrn_list_end(&list);
  qvmsg(kCat, msg_treatment_levels, static_cast<int32_t>(t.desc->namelen), t.desc->name, t.nlevels, len, list.text);
}

}  // extern "C"
