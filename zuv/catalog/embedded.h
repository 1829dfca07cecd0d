// The message catalogues compiled into zuv: one text per catalogue file.
#pragma once

namespace zuv {

struct EmbeddedCatalog {
  const char *name;  // file name without extension: the catalogue number, or "host"
  const char *text;
};

// Ends with an entry whose name is null.
extern const EmbeddedCatalog kEmbeddedCatalogs[];

}  // namespace zuv
