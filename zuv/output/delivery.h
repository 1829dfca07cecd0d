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
  TableData data;
  bool complete = false;  // its rows ended
};

struct Binding {
  static constexpr ObjectKind kKind = ObjectKind::binding;
  ObjectHandle handle;
  DataObject *data = nullptr;
  TableData *target = nullptr;        // where its rows go: a table of the tree, or graph data
  GraphData *graph_data = nullptr;    // for a graph
  bool rows_ended = false;
  bool live = true;                   // until unbound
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

class OutputState : public StepState {
 public:
  OutputState();

  // The output-delivery interface of the step, made on first use.
  void *interface_handle();
  std::shared_ptr<const OutputTree> tree() const { return tree_; }
  OutputTree &mutable_tree() { return *tree_; }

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
    auto it = handles_.find(handle);
    if (it == handles_.end() || it->second->kind != T::kKind) return nullptr;
    return static_cast<T *>(it->second->owner);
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
  std::unordered_map<const void *, ObjectHandle *> handles_;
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

template <> inline std::deque<OutputInterface> &OutputState::store() { return interfaces_; }
template <> inline std::deque<OutputManager> &OutputState::store() { return managers_; }
template <> inline std::deque<DataObject> &OutputState::store() { return data_objects_; }
template <> inline std::deque<Binding> &OutputState::store() { return bindings_; }
template <> inline std::deque<GraphData> &OutputState::store() { return graph_data_; }
template <> inline std::deque<Factoid> &OutputState::store() { return factoids_; }
template <> inline std::deque<Group> &OutputState::store() { return groups_; }

// The output state of the running step.
OutputState &output_state();

}  // namespace zuv
