// The class records of the output objects.
#include <new>

#include "zuv/output/delivery.h"
#include "zuv/output/handlers.h"

namespace zuv {
namespace {

namespace h = output_handlers;

// A handler that runs out of memory answers with the host's status for it instead of
// unwinding into the module.
template <qvhandler Handler>
uint32_t guarded(void *object, void *context, uint32_t code, int32_t n, qvitem *items) {
  // The handler is a template argument, so each one gets its own plain function that can be
  // registered below. Only bad_alloc becomes a status; any other exception still leaves this
  // function.
  try {
    return Handler(object, context, code, n, items);
  } catch (const std::bad_alloc &) {
    return qvst_nomem;
  }
}

// Holds one class record for each ObjectKind. Binding and graph data register no handlers here;
// their records still give their handles a class.
struct OutputClasses {
  HostClass interface { "output-delivery interface" };
  HostClass manager{"output manager"};
  HostClass data{"data object"};
  HostClass binding{"binding"};
  HostClass graph_data{"graph data"};
  HostClass factoid{"factoid table"};
  HostClass group{"output group"};

  // The same selector can be registered on several classes: qvsel_endrows leads to data_endrows on
  // a data object but to factoid_endrows on a factoid table.
  OutputClasses() {
    interface.on(qvsel_create, guarded<h::interface_create>);
    manager.on(qvsel_create, guarded<h::manager_create>);
    manager.on(qvsel_group, guarded<h::manager_group>);
    manager.on(qvsel_bind, guarded<h::manager_bind>);
    manager.on(qvsel_unbind, guarded<h::manager_unbind>);
    manager.on(qvsel_setlabel, guarded<h::manager_setlabel>);
    manager.on(qvsel_render, guarded<h::manager_render>);
    manager.on_get(guarded<h::manager_get>);
    data.on(qvsel_column, guarded<h::data_column>);
    data.on(qvsel_dynvar, guarded<h::data_dynvar>);
    data.on(qvsel_enddefs, guarded<h::data_enddefs>);
    data.on(qvsel_row, guarded<h::data_row>);
    data.on(qvsel_rows, guarded<h::data_rows>);
    data.on(qvsel_endrows, guarded<h::data_endrows>);
    factoid.on(qvsel_factrow, guarded<h::factoid_row>);
    factoid.on(qvsel_endrows, guarded<h::factoid_endrows>);
    factoid.on_release(guarded<h::factoid_release>);
    group.on_release(guarded<h::group_release>);
  }
};

}  // namespace

// The records are built once, on the first call, even if threads race to it, and last until the
// process exits, so handles made by any step can keep pointing at them.
const qvclass *OutputState::class_of(ObjectKind kind) {
  static const OutputClasses classes;
  switch (kind) {
    case ObjectKind::interface: return classes.interface.record();
    case ObjectKind::manager: return classes.manager.record();
    case ObjectKind::data: return classes.data.record();
    case ObjectKind::binding: return classes.binding.record();
    case ObjectKind::graph_data: return classes.graph_data.record();
    case ObjectKind::factoid: return classes.factoid.record();
    case ObjectKind::group: return classes.group.record();
  }
  // Reached only by a value that is none of the enumerators.
  return nullptr;
}

}  // namespace zuv
