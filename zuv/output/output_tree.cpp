#include "zuv/output/output_tree.h"

namespace zuv {

nlohmann::json export_output_tree(Step &) { return nlohmann::json::array(); }

}  // namespace zuv
