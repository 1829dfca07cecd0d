// The output-delivery interface and the output manager: managers, data objects, factoid
// tables, groups, bindings, the procedure label, renders and the graphics query.
#include "zuv/output/delivery.h"
#include "zuv/output/handlers.h"
#include "zuv/output/items.h"
#include "zuv/runtime/host.h"

namespace zuv::output_handlers {
namespace {

// The system name a create message has to carry; interface_create and manager_create refuse any
// other.
constexpr const char *kOutputSystem = "vyx";
// Bounds the count taken from the message before manager_render walks its array of handles.
constexpr int64_t kMaxGraphData = 64;  // data objects one graph is drawn from

}  // namespace

// Makes an output manager for the procedure. The object must be an output interface known to the
// state, and the message must name the system, ask for the kind "manager" and bring an item for
// the result.
uint32_t interface_create(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  OutputState &state = output_state();
  if (state.find<OutputInterface>(object) == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  std::string system, kind;
  // Points into the caller's array. It is written only after every check has passed, so a refused
  // message leaves the result item as it was; the other handlers here keep to the same order.
  qvitem *result = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    switch (items[i].attr) {
      case qvattr_system:
        if (const uint32_t st = item_text(items[i], &system)) return st;
        break;
      case qvattr_objkind:
        if (const uint32_t st = item_text(items[i], &kind)) return st;
        break;
      case qvattr_result: result = &items[i]; break;
      case qvattr_msgset:
      // Both attributes are accepted without their values being read.
      case qvattr_mgrflag: break;
      default: return qvst_baditem;
    }
  }
  if (system != kOutputSystem || kind != "manager" || result == nullptr) return qvst_baditem;
  // The handle given out is the address of a member inside the object held by the state, and later
  // messages pass it back to find. The object must therefore stay where it is while the procedure
  // may use it.
  result->value.handle = &state.make<OutputManager>().handle;
  return 0;
}

// Makes a data object or a factoid table, depending on the kind. All items are gathered first and
// judged together afterwards, so their order in the message does not matter.
uint32_t manager_create(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  OutputState &state = output_state();
  if (state.find<OutputManager>(object) == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  std::string system, kind, name, label, label2, template_path;
  bool has_name = false, has_template = false, has_seq = false;
  qvitem *result = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t st = 0;
    switch (items[i].attr) {
      case qvattr_system: st = item_text(items[i], &system); break;
      case qvattr_objkind: st = item_text(items[i], &kind); break;
      case qvattr_result: result = &items[i]; break;
      // Has to be present, but its value is not used.
      case qvattr_seq: has_seq = true; break;
      case qvattr_name:
        st = item_text(items[i], &name);
        has_name = true;
        break;
      case qvattr_label: st = item_text(items[i], &label); break;
      case qvattr_label2: st = item_text(items[i], &label2); break;
      case qvattr_template:
        st = item_text(items[i], &template_path);
        has_template = true;
        break;
      default: return qvst_baditem;
    }
    if (st) return st;
  }
  // Trimmed before the test, so a name made only of blanks is refused like an empty one.
  name = right_trimmed(name);
  if (system != kOutputSystem || result == nullptr || !has_seq || !has_name || name.empty()) {
    return qvst_baditem;
  }
  if (kind == "data") {
    // A data object takes no template here, because manager_bind supplies it. The second label is
    // judged by its text, so an empty one passes.
    if (has_template || !label2.empty()) return qvst_baditem;
    DataObject &data = state.make<DataObject>();
    data.name = std::move(name);
    data.label = right_trimmed(label);
    result->value.handle = &data.handle;
    return 0;
  }
  if (kind == "factoid") {
    if (!has_template) return qvst_baditem;
    // A factoid goes into the tree at once, with the BY values of this moment, and its rows come
    // later. A data object, in contrast, adds nothing to the tree until it is bound.
    FactoidNode &node = state.add_node(
        FactoidNode{std::move(name), right_trimmed(template_path), right_trimmed(label), current_by_values(), {}});
    Factoid &factoid = state.make<Factoid>();
    // The factoid keeps a pointer to its node, so the node must not move in memory while the
    // factoid is in use.
    factoid.node = &node;
    result->value.handle = &factoid.handle;
    return 0;
  }
  return qvst_baditem;
}

uint32_t manager_group(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  OutputState &state = output_state();
  if (state.find<OutputManager>(object) == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  std::string name, label;
  bool has_name = false;
  // -1 stands for no length given, in which case the name is used whole.
  int32_t length = -1;
  qvitem *result = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t st = 0;
    switch (items[i].attr) {
      case qvattr_result: result = &items[i]; break;
      case qvattr_name:
        st = item_text(items[i], &name);
        has_name = true;
        break;
      case qvattr_length: length = item_int(items[i]); break;
      case qvattr_label: st = item_text(items[i], &label); break;
      case qvattr_grpflag: break;
      default: return qvst_baditem;
    }
    if (st) return st;
  }
  if (result == nullptr || !has_name) return qvst_baditem;
  if (length >= 0) {
    // The length may cut the name but not extend it: with "Moments", 3 gives "Mom" and 8 is
    // refused. The cut comes before the trimming below, so blanks it leaves at the end go too.
    if (static_cast<size_t>(length) > name.size()) return qvst_baditem;
    name.resize(static_cast<size_t>(length));
  }
  result->value.handle = &state.open_group(right_trimmed(name), right_trimmed(label)).handle;
  return 0;
}

// Joins a defined data object to a template and makes the place its rows will go: a table node in
// the tree, or a graph data set of its own when the message is for a graph. The binding remembers
// which of the two it feeds.
uint32_t manager_bind(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  OutputState &state = output_state();
  if (state.find<OutputManager>(object) == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  qvitem *result = nullptr;
  const void *data_handle = nullptr;
  int handles = 0;
  std::string template_path;
  bool has_template = false, for_graph = false;
  void **graph_out = nullptr;
  bool has_graph_out = false;
  DynamicVars dynamic;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t st = 0;
    switch (items[i].attr) {
      case qvattr_handle:
        // Positional: first the binding the host fills in, then the data object.
        if (handles == 0) {
          result = &items[i];
        } else if (handles == 1) {
          data_handle = items[i].value.handle;
        } else {
          return qvst_baditem;
        }
        ++handles;
        break;
      case qvattr_template:
        st = item_text(items[i], &template_path);
        has_template = true;
        break;
      // Takes two items and moves i to the second. A value without a name before it reaches the
      // default case and is refused.
      case qvattr_dynname: st = read_dynamic_pair(n, items, i, dynamic); break;
      case qvattr_forgraph: for_graph = item_int(items[i]) != 0; break;
      case qvattr_graphdata:
        graph_out = static_cast<void **>(items[i].value.addr);
        has_graph_out = true;
        break;
      default: return qvst_baditem;
    }
    if (st) return st;
  }
  // The graph flag and the address for the graph data handle go together: one without the other is
  // refused. Both handles must have come, though the first serves only as the place for the
  // result.
  if (handles != 2 || !has_template || for_graph != has_graph_out) return qvst_baditem;
  if (for_graph && graph_out == nullptr) return qvst_baditem;
  DataObject *data = state.find<DataObject>(data_handle);
  if (data == nullptr) return qvst_badhandle;
  // A data object has one binding at a time. It can be bound again after manager_unbind has
  // cleared the link.
  if (!data->defined || data->binding != nullptr) return qvst_badseq;

  // The output gets its own name, columns and variables, so the data object keeps its definition
  // for a later binding.
  TableData body{data->name, data->columns, copy_dynamic(data->dynamic), {}};
  // The variables sent with the binding are set after those taken from the data object.
  for (DynamicVar &v : dynamic) set_dynamic(body.dynamic, std::move(v));
  Binding &binding = state.make<Binding>();
  binding.data = data;
  if (for_graph) {
    // Tells the sink that new graph data is coming before the set is made; the second call below
    // hands it over once template, columns and row buffer are in place. Without a sink both calls
    // are skipped and the data is still collected.
    if (GraphSink *sink = state.graph_sink()) sink->next_graph_data();
    GraphData &graph_data = state.make<GraphData>();
    graph_data.data =
        std::make_shared<GraphDataSet>(std::move(body.name), std::move(body.columns), std::move(body.dynamic));
    graph_data.data->template_path = right_trimmed(template_path);
    // Built from the columns in the shared set, not from body, whose columns have just been moved
    // out.
    graph_data.cells = std::make_unique<GraphRowCells>(graph_data.data->columns);
    // The row buffer takes the length the cell layout works out, so cells must exist first.
    graph_data.packed_row.resize(graph_data.cells->layout().length());
    if (GraphSink *sink = state.graph_sink()) sink->graph_data_begun(graph_data.data);
    binding.graph_data = &graph_data;
    *graph_out = &graph_data.handle;
  } else {
    TableNode &node =
        state.add_node(TableNode{right_trimmed(template_path), data->label, current_by_values(), std::move(body)});
    // Points into the table node in the tree, so that node must stay in place for as long as rows
    // arrive through the binding.
    binding.target = &node.data;
  }
  // Linked only now that everything has been made; from here on a second bind of this data object
  // gets qvst_badseq.
  data->binding = &binding;
  result->value.handle = &binding.handle;
  return 0;
}

uint32_t manager_unbind(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  OutputState &state = output_state();
  if (state.find<OutputManager>(object) == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  if (n != 1 || items[0].attr != qvattr_handle) return qvst_baditem;
  Binding *binding = state.find<Binding>(items[0].value.handle);
  if (binding == nullptr) return qvst_badhandle;
  // An ended binding can still be found by its handle, so unbinding it twice answers qvst_badseq
  // and not qvst_badhandle.
  if (!binding->live) return qvst_badseq;
  // Unbinding ends the rows, whether or not their end came.
  binding->live = false;
  binding->rows_ended = true;
  // Only graph bindings have rows to close here; for a table, the flags on the binding are enough.
  if (binding->graph_data != nullptr) end_graph_rows(*binding->graph_data);
  // Frees the data object for its next binding.
  binding->data->binding = nullptr;
  return 0;
}

// Sets the procedure label of the whole tree. If a message carries several labels the last one
// counts, and a blank one leaves the label empty.
uint32_t manager_setlabel(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  OutputState &state = output_state();
  if (state.find<OutputManager>(object) == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  std::string label;
  bool has_label = false;
  for (int32_t i = 0; i < n; ++i) {
    if (items[i].attr == qvattr_seq) continue;
    if (items[i].attr != qvattr_proclabel) return qvst_baditem;
    if (const uint32_t st = item_text(items[i], &label)) return st;
    has_label = true;
  }
  if (!has_label) return qvst_baditem;
  state.mutable_tree().proc_label = right_trimmed(label);
  return 0;
}

// Adds a graph to the tree, drawn from data sets that were filled through earlier graph bindings.
// The node is built in a local variable first, so a message refused halfway leaves the tree
// untouched.
uint32_t manager_render(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  OutputState &state = output_state();
  if (state.find<OutputManager>(object) == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  GraphNode graph;
  bool has_name = false, has_template = false;
  const qvitem *list = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t st = 0;
    switch (items[i].attr) {
      case qvattr_name:
        st = item_text(items[i], &graph.name);
        has_name = true;
        break;
      case qvattr_label: st = item_text(items[i], &graph.label); break;
      case qvattr_desc: st = item_text(items[i], &graph.description); break;
      case qvattr_template:
        st = item_text(items[i], &graph.template_path);
        has_template = true;
        break;
      case qvattr_datalist: list = &items[i]; break;
      case qvattr_dynname: st = read_dynamic_pair(n, items, i, graph.dynamic); break;
      default: return qvst_baditem;
    }
    if (st) return st;
  }
  graph.name = right_trimmed(graph.name);
  if (!has_name || graph.name.empty() || !has_template || list == nullptr) return qvst_baditem;
  // The array comes from the procedure, so count and pointer are checked before the loop reads a
  // handle.
  if (list->count < 1 || list->count > kMaxGraphData || list->data == nullptr) return qvst_baditem;
  const auto *handles = static_cast<void *const *>(list->data);
  for (int64_t k = 0; k < list->count; ++k) {
    const GraphData *data = state.find<GraphData>(handles[k]);
    if (data == nullptr) return qvst_badhandle;
    // A data set whose rows have not ended cannot be drawn yet, and the render is refused as out
    // of order.
    if (!data->complete) return qvst_badseq;
    graph.data.push_back(data->data);  // shared by every render of it, never copied
  }
  graph.label = right_trimmed(graph.label);
  graph.description = right_trimmed(graph.description);
  graph.template_path = right_trimmed(graph.template_path);
  // Taken at the time of the render, so the graph belongs to the BY group being processed now,
  // whatever group its data was collected in.
  graph.by = current_by_values();
  GraphNode &node = state.add_node(std::move(graph));
  // Called after the graph has its place in the tree, so the sink receives the stored node and not
  // the local one.
  if (GraphSink *sink = state.graph_sink()) sink->rendered(node);
  return 0;
}

uint32_t manager_get(void *object, void *, uint32_t, int32_t n, qvitem *items) {
  OutputState &state = output_state();
  if (state.find<OutputManager>(object) == nullptr) return qvst_badhandle;
  if (const uint32_t st = check_items(n, items)) return st;
  // Checks the whole message before an answer is written, so a refused query changes none of its
  // items.
  for (int32_t i = 0; i < n; ++i) {
    if (items[i].attr != qvattr_query1334) return qvst_baditem;
  }
  // The one attribute the procedure reads: whether graphics output is on.
  const int32_t graphics = Host::current().session().graphics() ? 1 : 0;
  for (int32_t i = 0; i < n; ++i) items[i].value.f.flag = graphics;
  return 0;
}

}  // namespace zuv::output_handlers
