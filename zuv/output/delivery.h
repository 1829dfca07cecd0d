// Output delivery for one step: the host objects behind the selectors (the output-delivery
// interface, output managers, data objects, bindings, graph data, factoid tables and output
// groups) and the output tree they fill.
//
// Every handle handed to the module is the address of an ObjectHandle, whose first word is its
// class record; a handle that comes back is looked up among the handles of this step before it
// is used, so a handle the host did not make is refused.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "zuv/output/output_tree.h"
#include "zuv/runtime/host_class.h"
#include "zuv/runtime/step.h"

namespace zuv {

enum class ObjectKind : uint8_t { interface, manager, data, binding, graph_data, factoid, group };

struct ObjectHandle {
  HostObject head;  // first word: the class record
  ObjectKind kind;
  void *owner;
};

// The module holds the address of the first member and the host converts it back to the
// object: only a standard-layout class makes the two addresses one.
static_assert(std::is_standard_layout_v<ObjectHandle>);

// The object that qvoutmgr returns; it creates output managers.
struct OutputInterface {
  static constexpr ObjectKind kKind = ObjectKind::interface;
  ObjectHandle handle;
};

struct OutputManager {
  static constexpr ObjectKind kKind = ObjectKind::manager;
  ObjectHandle handle;
};

struct Binding;

// A data object: columns bound to the caller's storage, defined once and bound for each BY
// group to a table template, or once to a graph's data template.
struct DataObject {
  static constexpr ObjectKind kKind = ObjectKind::data;
  ObjectHandle handle;
  std::string name;
  std::string label;
  std::vector<OutputColumn> columns;
  std::vector<const void *> storage;  // the bound address of each column
  DynamicVars dynamic;                // set at definition
  bool defined = false;               // the end of definitions came
  Binding *binding = nullptr;         // the binding in force, if any
};

// The rows of a data object bound for a graph: what a render draws from.
struct GraphData {
  static constexpr ObjectKind kKind = ObjectKind::graph_data;
  ObjectHandle handle;
  std::shared_ptr<GraphDataSet> data;
  std::unique_ptr<GraphRowCells> cells;   // each row's cells, for the data object's feed
  std::vector<unsigned char> packed_row;  // a row sent alone, packed as the many-rows message sends it
  bool complete = false;                  // its rows ended
};

// Memory ran out for a graph's rows: it keeps none, and no later row of it is tried.
void give_up_graph_rows(GraphDataSet &set);
// Its rows ended, by their end or by unbinding: once its feed has read them all, it can be drawn.
void end_graph_rows(GraphData &graph);

struct Binding {
  static constexpr ObjectKind kKind = ObjectKind::binding;
  ObjectHandle handle;
  DataObject *data = nullptr;
  TableData *target = nullptr;      // where the rows of a table go: a table of the tree
  GraphData *graph_data = nullptr;  // or, for a graph, where its rows go
  bool rows_ended = false;
  bool live = true;  // until unbound
};

struct Factoid {
  static constexpr ObjectKind kKind = ObjectKind::factoid;
  ObjectHandle handle;
  FactoidNode *node = nullptr;
  bool rows_ended = false;
  bool released = false;
};

struct Group {
  static constexpr ObjectKind kKind = ObjectKind::group;
  ObjectHandle handle;
  GroupNode *node = nullptr;
  bool open = true;
};

// What becomes of each graph as the step renders it: the runner draws it and writes its data
// file, so that one data object at a time holds its rows.
class GraphSink {
 public:
  virtual ~GraphSink() = default;
  // A render was added to the tree.
  virtual void rendered(GraphNode &graph) = 0;
  // Rows begin for another graph: the data objects rendered so far may let their rows go.
  virtual void next_graph_data() = 0;
  // Its data object, before its first row: the sink says which rows it keeps and what reads them.
  virtual void graph_data_begun(const std::shared_ptr<GraphDataSet> &data) = 0;
};

class OutputState : public StepState {
 public:
  OutputState();

  // The output-delivery interface of the step, made on first use.
  void *interface_handle();
  std::shared_ptr<const OutputTree> tree() const { return tree_; }
  OutputTree &mutable_tree() { return *tree_; }
  // Without a sink, graphs wait in the tree with their rows.
  void set_graph_sink(GraphSink *sink) { graph_sink_ = sink; }
  GraphSink *graph_sink() const { return graph_sink_; }

  // A new object of the step, registered so that its handle is recognised.
  template <typename T>
  T &make() {
    T &object = store<T>().emplace_back();
    object.handle = ObjectHandle{HostObject{class_of(T::kKind)}, T::kKind, &object};
    handles_.emplace(&object.handle, &object.handle);
    return object;
  }
  // The object behind a handle of this step, or null when the handle is not one of ours or
  // not of that kind.
  template <typename T>
  T *find(const void *handle) const {
    // Rows come a million at a time for the same data object.
    if (handle != last_handle_) {
      auto it = handles_.find(handle);
      if (it == handles_.end()) return nullptr;
      last_handle_ = handle;
      last_found_ = it->second;
    }
    return last_found_->kind == T::kKind ? static_cast<T *>(last_found_->owner) : nullptr;
  }

  // Where a new node goes: into the innermost open group, else at the top of the tree.
  OutputNodes &current_nodes();
  template <typename Node>
  Node &add_node(Node node) {
    OutputNodes &nodes = current_nodes();
    nodes.push_back(std::make_unique<OutputNode>(OutputNode{std::move(node)}));
    return std::get<Node>(nodes.back()->content);
  }

  Group &open_group(std::string name, std::string label);
  // Closes a group and every group still open inside it; a closed group stays closed.
  void close_group(Group &group);

  // The class record of each kind of object (shared by every step).
  static const qvclass *class_of(ObjectKind kind);

 private:
  template <typename T>
  std::deque<T> &store();

  std::shared_ptr<OutputTree> tree_;
  GraphSink *graph_sink_ = nullptr;
  std::unordered_map<const void *, ObjectHandle *> handles_;  // the step's, never removed
  mutable const void *last_handle_ = nullptr;                 // the handle found last
  mutable ObjectHandle *last_found_ = nullptr;
  std::vector<Group *> open_groups_;
  OutputInterface *interface_ = nullptr;
  std::deque<OutputInterface> interfaces_;
  std::deque<OutputManager> managers_;
  std::deque<DataObject> data_objects_;
  std::deque<Binding> bindings_;
  std::deque<GraphData> graph_data_;
  std::deque<Factoid> factoids_;
  std::deque<Group> groups_;
};

template <>
inline std::deque<OutputInterface> &OutputState::store() {
  return interfaces_;
}
template <>
inline std::deque<OutputManager> &OutputState::store() {
  return managers_;
}
template <>
inline std::deque<DataObject> &OutputState::store() {
  return data_objects_;
}
template <>
inline std::deque<Binding> &OutputState::store() {
  return bindings_;
}
template <>
inline std::deque<GraphData> &OutputState::store() {
  return graph_data_;
}
template <>
inline std::deque<Factoid> &OutputState::store() {
  return factoids_;
}
template <>
inline std::deque<Group> &OutputState::store() {
  return groups_;
}

// The output state of the running step.
OutputState &output_state();

}  // namespace zuv
