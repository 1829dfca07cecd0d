/*
 * Supplies the markers, colours and catalogue texts the graph templates share. The marker
 * functions return fixed styles by value, so a caller can alter its copy freely. The label
 * functions go through catalog_text(), which looks up a numbered entry and formats it.
 */
#include "zuv/graphics/style.h"

#include "host/catalogs.h"
#include "zuv/runtime/catalog.h"

namespace zuv::graphics::style {

// Scales each channel's distance from 1: a channel of 0 at share 0.3 becomes 0.7.
Rgb tint(Rgb c, double share) { return {1 - share * (1 - c.r), 1 - share * (1 - c.g), 1 - share * (1 - c.b)}; }

Rgb treated_color() { return kVermillion; }
Rgb control_color() { return kBlue; }

MarkerStyle sample_marker(Sample s) {
  switch (s) {
    case Sample::all: return {Shape::circle, kBlack, false, 3.6};
    case Sample::region: return {Shape::square, kBlue, true, 3.4};
    case Sample::weighted: return {Shape::diamond, kGreen, true, 3.4};
    case Sample::matched: return {Shape::triangle, kVermillion, true, 3.8};
    case Sample::matched_weighted: return {Shape::triangle_down, kPurple, true, 3.8};
    case Sample::strata_weighted: return {Shape::diamond, kOrange, true, 3.6};
  }
  // Reached only by a value outside the enumerators, which gets the default marker.
  return {};
}

std::string sample_label(Sample s) {
  switch (s) {
    case Sample::all: return catalog_text(59);
    case Sample::region: return catalog_text(62);
    case Sample::weighted: return catalog_text(70);
    case Sample::matched: return catalog_text(65);
    case Sample::matched_weighted: return catalog_text(73);
    case Sample::strata_weighted: return catalog_text(66);
  }
  return {};
}

MarkerStyle stratum_marker(int stratum) {
  static constexpr Rgb colors[] = {kBlue, kVermillion, kGreen, kPurple, kOrange, kSky, kBlack, kRed};
  // The double remainder keeps the index in range for zero and negative numbers: stratum 1 takes
  // colour 0, stratum 9 colour 0 again, and stratum 0 colour 7.
  const int n = static_cast<int>(std::size(colors));
  return {Shape::circle, colors[((stratum - 1) % n + n) % n], true, 3.2};
}

std::string stratum_label(int stratum) { return catalog_text(74, stratum); }

MarkerStyle outside_region_marker() { return {Shape::cross, kGrey, false, 2.8}; }
MarkerStyle inside_region_marker() { return {Shape::circle, kBlue, false, 2.8}; }
MarkerStyle matched_marker() { return {Shape::circle, kVermillion, true, 2.8}; }

std::string catalog_text(int number, int argument) {
  // Built on the first call and kept for later ones.
  static const Catalog catalog = Catalog::embedded();
  const CatalogEntry *e = catalog.find(qvcat_procedure, number);
  if (e == nullptr) return {};
  std::vector<MessageArg> args;
  // Every argument the entry declares receives the same number; an entry that declares none
  // ignores it.
  for (size_t i = 0; i < e->args.size(); ++i) args.push_back(number_arg(argument));
  return render(*e, args).text;
}

}  // namespace zuv::graphics::style
