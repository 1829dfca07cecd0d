// Data objects (columns, dynamic variables, rows from bound storage), factoid tables and the
// closing of output groups.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "zuv/data/names.h"
#include "zuv/output/delivery.h"
#include "zuv/output/handlers.h"
#include "zuv/output/items.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/session.h"

namespace zuv {

void give_up_graph_rows(GraphDataSet &set) {
  set.out_of_memory = true;
  set.rows.reset();
  set.feed.reset();
  set.queue.reset();
}

void end_graph_rows(GraphData &graph) {
  graph.complete = true;
  GraphDataSet &set = *graph.data;
  if (set.queue == nullptr) return;
  if (!set.queue->drain()) give_up_graph_rows(set);
  set.queue.reset();
}

}  // namespace zuv

namespace zuv::output_handlers {
namespace {

constexpr int32_t kMaxTextLength = 32767;  // longest character column
constexpr int32_t kMaxFormatWidth = 32;
constexpr int32_t kMaxDynamicPairs = 9;  // pairs in one dynamic-variable message

bool has_column(const DataObject &data, const std::string &name) {
  const std::string key = upper_ascii(name);
  for (const OutputColumn &c : data.columns) {
    if (upper_ascii(c.name) == key) return true;
  }
  return false;
}

// Packed rows of a graph's data object: kept while there are few enough for its data file, and
// read by its feed.
uint32_t take_graph_rows(GraphData &graph, const unsigned char *rows, size_t count) {
  GraphDataSet &set = *graph.data;
  // Once memory ran out for a graph's rows it is given up: no row of it tries again.
  if (set.out_of_memory) return qvst_nomem;
  if (count == 0) return 0;
  if (set.row_count == 0) pause_point("graph");
  const size_t length = graph.cells->layout().length();
  try {
    for (size_t r = 0; r < count && set.rows != nullptr; ++r) {
      if (set.row_count + r >= set.keep_limit) {
        set.rows.reset();  // past what is kept
      } else {
        set.rows->add_packed(rows + r * length);
      }
    }
    if (set.queue != nullptr) {
      if (!set.queue->add(rows, count)) {  // memory ran out where its feed reads the rows
        give_up_graph_rows(set);
        return qvst_nomem;
      }
    } else if (set.feed != nullptr) {
      for (size_t r = 0; r < count; ++r) set.feed->add(graph.cells->packed(rows + r * length));
    }
  } catch (const std::bad_alloc &) {
    give_up_graph_rows(set);
    return qvst_nomem;
  }
  set.row_count += count;
  return 0;
}

}  // namespace

uint32_t data_column(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  DataObject *data = output_state().find<DataObject>(object);
  if (data == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  if (data->defined) return qvst_badseq;
  OutputColumn column;
  int32_t type = 0;
  int32_t length = -1;
  const void *storage = nullptr;
  bool has_name = false, has_bind = false;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t st = 0;
    switch (items[i].attr) {
      case qvattr_coltype: type = item_int(items[i]); break;
      case qvattr_name:
        st = item_text(items[i], &column.name);
        has_name = true;
        break;
      case qvattr_label: st = item_text(items[i], &column.label); break;
      case qvattr_template: st = item_text(items[i], &column.template_column); break;
      case qvattr_bind:
        storage = items[i].value.addr;
        has_bind = true;
        break;
      case qvattr_length: length = item_int(items[i]); break;
      case qvattr_fmtcode: column.format.code = item_int(items[i]); break;
      case qvattr_fmtwidth: column.format.width = item_int(items[i]); break;
      case qvattr_fmtdec: column.format.decimals = item_int(items[i]); break;
      case qvattr_dynname: st = read_dynamic_pair(n, items, i, column.dynamic); break;
      default: return qvst_baditem;
    }
    if (st) return st;
  }
  column.name = right_trimmed(column.name);
  column.label = right_trimmed(column.label);
  column.template_column = right_trimmed(column.template_column);
  if (!has_name || column.name.empty() || has_column(*data, column.name)) return qvst_baditem;
  if (!has_bind || storage == nullptr) return qvst_baditem;
  const NumberFormat &f = column.format;
  if (f.code < -1 || f.width < 0 || f.width > kMaxFormatWidth || f.decimals < -1 || f.decimals > kMaxFormatWidth) {
    return qvst_baditem;
  }
  if (type == qvcoltype_num) {
    if (length != -1) return qvst_baditem;  // a number is always 8 bytes
    column.length = 8;
  } else if (type == qvcoltype_char) {
    if (length < 1 || length > kMaxTextLength || f.given()) return qvst_baditem;
    column.is_char = true;
    column.length = length;
  } else {
    return qvst_baditem;
  }
  // A column and its storage come together: a column without one would send a row past the
  // end of the storage list. Once there is room for the storage, its push cannot fail.
  data->storage.reserve(data->storage.size() + 1);
  data->columns.push_back(std::move(column));
  data->storage.push_back(storage);
  return 0;
}

uint32_t data_dynvar(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  DataObject *data = output_state().find<DataObject>(object);
  if (data == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  if (data->defined) return qvst_badseq;
  if (n < 2 || n % 2 != 0 || n > 2 * kMaxDynamicPairs) return qvst_baditem;
  DynamicVars vars = copy_dynamic(data->dynamic);
  for (int32_t i = 0; i < n; ++i) {
    if (const uint32_t st = read_dynamic_pair(n, items, i, vars)) return st;
  }
  data->dynamic = std::move(vars);
  return 0;
}

uint32_t data_enddefs(void *object, void *, uint32_t, int32_t n, qvitem *) {
  DataObject *data = output_state().find<DataObject>(object);
  if (data == nullptr) return qvst_badhandle;
  if (n != 0) return qvst_baditem;
  if (data->defined) return qvst_badseq;
  data->defined = true;
  return 0;
}

uint32_t data_row(void *object, void *, uint32_t, int32_t n, qvitem *) {
  stop_if_asked();  // a graph's rows come one call each: the long part of making its data
  DataObject *data = output_state().find<DataObject>(object);
  if (data == nullptr) return qvst_badhandle;
  if (n != 0) return qvst_baditem;
  if (!data->defined || data->binding == nullptr || data->binding->rows_ended) return qvst_badseq;
  // The row is whatever the bound storage holds now: 8 raw bytes for a number, exactly the
  // column's length for a text.
  if (GraphData *graph = data->binding->graph_data) {
    graph->cells->layout().pack(data->storage, graph->packed_row.data());
    return take_graph_rows(*graph, graph->packed_row.data(), 1);
  }
  Row row;
  row.reserve(data->columns.size());
  for (size_t c = 0; c < data->columns.size(); ++c) {
    const OutputColumn &column = data->columns[c];
    if (column.is_char) {
      row.emplace_back(std::string(static_cast<const char *>(data->storage[c]), static_cast<size_t>(column.length)));
    } else {
      double value;
      std::memcpy(&value, data->storage[c], sizeof value);
      row.emplace_back(value);
    }
  }
  data->binding->target->rows.push_back(std::move(row));
  return 0;
}

uint32_t data_rows(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  stop_if_asked();
  DataObject *data = output_state().find<DataObject>(object);
  if (data == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  if (n != 1 || items[0].attr != qvattr_rows) return qvst_baditem;
  if (!data->defined || data->binding == nullptr || data->binding->rows_ended) return qvst_badseq;
  GraphData *graph = data->binding->graph_data;
  if (graph == nullptr) return qvst_badseq;  // a table's rows come one at a time
  const int64_t count = items[0].count;
  const size_t length = graph->cells->layout().length();
  if (count < 0 || (count > 0 && items[0].data == nullptr)) return qvst_baditem;
  if (length > 0 && static_cast<uint64_t>(count) > PTRDIFF_MAX / length) return qvst_baditem;
  return take_graph_rows(*graph, static_cast<const unsigned char *>(items[0].data), static_cast<size_t>(count));
}

uint32_t data_endrows(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  DataObject *data = output_state().find<DataObject>(object);
  if (data == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  if (n != 1 || items[0].attr != qvattr_endmode || item_int(items[0]) != 1) return qvst_baditem;
  if (data->binding == nullptr || data->binding->rows_ended) return qvst_badseq;
  data->binding->rows_ended = true;
  if (data->binding->graph_data != nullptr) end_graph_rows(*data->binding->graph_data);
  return 0;
}

uint32_t factoid_row(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  Factoid *factoid = output_state().find<Factoid>(object);
  if (factoid == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  if (factoid->rows_ended) return qvst_badseq;
  FactoidRow row;
  bool has_label = false;
  const qvitem *value = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t st = 0;
    switch (items[i].attr) {
      case qvattr_label:
        st = item_text(items[i], &row.label);
        has_label = true;
        break;
      case qvattr_value: value = &items[i]; break;
      case qvattr_fmtwidth: row.format.width = item_int(items[i]); break;
      case qvattr_fmtcode: row.format.code = item_int(items[i]); break;
      default: return qvst_baditem;
    }
    if (st) return st;
  }
  if (!has_label || value == nullptr) return qvst_baditem;
  if (value->kind == qvkind_double) {
    if (row.format.width < 0 || row.format.width > kMaxFormatWidth || row.format.code < -1) {
      return qvst_baditem;
    }
    row.value = value->value.f64;
  } else if (value->kind == qvkind_string) {
    if (row.format.given()) return qvst_baditem;  // a text row carries no format
    std::string text;
    if (const uint32_t st = item_text(*value, &text)) return st;
    row.value = std::move(text);
  } else {
    return qvst_baditem;
  }
  row.label = right_trimmed(row.label);
  factoid->node->rows.push_back(std::move(row));
  return 0;
}

uint32_t factoid_endrows(void *object, void *, uint32_t, int32_t n, qvitem *) {
  Factoid *factoid = output_state().find<Factoid>(object);
  if (factoid == nullptr) return qvst_badhandle;
  if (n != 0) return qvst_baditem;
  if (factoid->rows_ended) return qvst_badseq;
  factoid->rows_ended = true;
  return 0;
}

uint32_t factoid_release(void *object, void *, uint32_t, int32_t n, qvitem *) {
  Factoid *factoid = output_state().find<Factoid>(object);
  if (factoid == nullptr) return qvst_badhandle;
  if (n != 0) return qvst_baditem;
  if (factoid->released) return qvst_badseq;
  factoid->released = true;
  factoid->rows_ended = true;
  return 0;
}

uint32_t group_release(void *object, void *, uint32_t, int32_t n, qvitem *) {
  OutputState &state = output_state();
  Group *group = state.find<Group>(object);
  if (group == nullptr) return qvst_badhandle;
  if (n != 0) return qvst_baditem;
  // A group that an outer group's close already closed is closed again without complaint:
  // the graph drivers close their group after the procedure may have closed the one around it.
  state.close_group(*group);
  return 0;
}

}  // namespace zuv::output_handlers
