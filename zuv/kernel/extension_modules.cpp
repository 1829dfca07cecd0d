// The extension modules the kernel can load. Each module adds one line here.
#include "zuv/ext/modules.h"
#include "zuv/flow/modules.h"
#include "zuv/threads/format_module.h"
#include "zuv/threads/level_hash.h"
#include "zuv/threads/sort_tree.h"

namespace zuv::ext {

void install_extension_modules(Registry &registry) {
  registry.add("qvsorttree", threads::make_sort_tree_module);
  registry.add("qvlevels", threads::make_level_hash_module);
  registry.add("qvformat", threads::make_format_module);
  registry.add("qvgraph", flow::make_graph_module);
  registry.add("qvflowsolve", flow::make_solver_module);
}

}  // namespace zuv::ext
