/*
 * Turns the node chain of a control block into text, one "node" line each with indented lines for
 * its flags and slots. dump_statements first maps the input data set's variable numbers to names,
 * then walks the chain; slot_text renders a value by its slot type, and numbered adds the
 * grammar's name for a flag or slot. It only reads the nodes, so it can be called whenever the
 * chain and the data its slots point to are intact.
 */
#include "zuv/parse/dump.h"

#include <map>
#include <string_view>

#include "host/effect.h"
#include "host/missing.h"
#include "statement_names.h"
#include "zuv/parse/data_bridge.h"
#include "zuv/runtime/catalog.h"

namespace zuv::parse {
namespace {

std::string number_text(double v) { return is_missing(v) ? "." : shortest_double(v); }

// A flag or slot number with the name the grammar gives it in this node, when it has one.
std::string numbered(std::string_view node, char kind, int number) {
  // A match needs the node name as well as kind and number, since the same number can mean
  // something else in another node. The node name must come without trailing blanks. With no match
  // the bare number is returned.
  std::string out = std::to_string(number);
  for (const qrn_stmtname &n : qrn_stmtnames) {
    if (n.kind == kind && n.number == number && node == n.node) return out + " " + n.name;
  }
  return out;
}

// The slot type decides which member of s.n is read and how s.data is laid out, so a new case must
// read only what its type fills in.
std::string slot_text(const qvstmtslot &s, const std::map<int32_t, std::string> &names) {
  switch (s.type) {
    case qvslot_number: return "number " + number_text(s.n.num);
    case qvslot_enum: return "enumeration " + std::to_string(s.n.count);
    case qvslot_text:
      return "text \"" + std::string(static_cast<const char *>(s.data), static_cast<size_t>(s.n.count)) + "\"";
    case qvslot_dataset: return "data set " + dataset_display_name(s.n.handle);
    case qvslot_varlist: {
      std::string out = "variables";
      for (int32_t i = 0; i < s.n.count; ++i) {
        const int32_t v = static_cast<const int32_t *>(s.data)[i];
        auto it = names.find(v);
        // A number missing from the map is shown as itself, such as #7; without an input data set
        // the map is empty and this happens to each variable.
        out += " " + (it == names.end() ? "#" + std::to_string(v) : it->second);
      }
      return out;
    }
    case qvslot_names: {
      std::string out = "new names";
      for (auto *c = static_cast<const qvnamechunk *>(s.data); c != nullptr; c = c->next) {
        // Names are packed one after another, each behind its length, and the offset starts again
        // at 0 in each chunk. With lengths 3 and 2, the names begin at offsets 0 and 4. The bound
        // c->last is inclusive.
        int at = 0;
        for (int k = c->first; k <= c->last; ++k) {
          const int len = c->names[at];
          out += " " + std::string(reinterpret_cast<const char *>(c->names + at + 1), static_cast<size_t>(len));
          at += 1 + len;
        }
      }
      return out;
    }
    case qvslot_effects: {
      // Each parsed effect by the name the module's effect parser gave it.
      std::string out = "effects";
      for (int32_t i = 0; i < s.n.count; ++i) {
        const zeffspec *e = static_cast<zeffspec *const *>(s.data)[i];
        out += (i == 0 ? " " : ", ") +
               (e && e->name ? std::string(e->name, static_cast<size_t>(e->namelen)) : std::string("?"));
      }
      return out;
    }
    case qvslot_array: return "array of " + std::to_string(s.n.count);
    default: return "given";
  }
}

}  // namespace

std::string dump_statements(const zparsectl *ctl) {
  std::map<int32_t, std::string> names;
  if (ctl->dataset != nullptr) {
    for (const DataVariable &v : dataset_variables(ctl->dataset)) names[v.number] = v.name;
  }
  std::string out;
  for (const qvstmt *node = ctl->first; node != nullptr; node = node->next) {
    // The node name is a fixed-width field read by its size, not up to a terminator. Its blank
    // padding must go, or numbered would find no match.
    std::string name(node->name, sizeof node->name);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    out += "node " + name + " (line " + std::to_string(node->line) + ")\n";
    std::string flags;
    for (int n = 0; n < static_cast<int>(sizeof node->flags * 8); ++n) {
      // Flags count from the high bit of each byte: flag 0 is 0x80 of byte 0, and flag 10 is 0x80
      // >> 2 = 0x20 of byte 1.
      if (node->flags[n / 8] & (0x80 >> (n % 8))) flags += (flags.empty() ? " " : ", ") + numbered(name, 'f', n);
    }
    if (!flags.empty()) out += "  flags" + flags + "\n";
    // nslots is the highest slot number, not a count, so the loop includes it.
    for (int i = 0; i <= node->nslots; ++i) {
      const qvstmtslot &s = node->slots[i];
      // Effect and variable lists may hold entries without being marked as given; they are listed
      // when their count is not 0.
      if (!s.given && s.type != qvslot_effects && s.type != qvslot_varlist) continue;
      if (!s.given && s.n.count == 0) continue;
      out += "  slot " + numbered(name, 's', i) + ": " + slot_text(s, names) + "\n";
    }
  }
  return out;
}

}  // namespace zuv::parse
