// Every family drawn from its sample; with QUARNEL_GRAPH_GALLERY=folder the files are kept
// there for a look by eye. Each drawing must come out whole on both surfaces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/zuv/graphics/sample_graphs.h"
#include "zuv/graphics/surfaces.h"
#include "zuv/graphics/templates.h"

namespace zuv::graphics::test {
namespace {

TEST(GraphGallery, EveryFamilyDrawsOnBothSurfaces) {
  // The first member of each pair names the sample in failure messages and is also the stem of its
  // kept files, so two samples sharing a name would overwrite each other's.
  const std::pair<const char *, GraphNode> samples[] = {
      {"stddiff", stddiff_sample()},
      {"stddiff_vertical", stddiff_sample(true)},
      {"strata_stddiff", strata_stddiff_sample()},
      {"box", box_sample()},
      {"box_vertical", box_sample(true)},
      {"strata_box", strata_box_sample(5)},
      {"bar", bar_sample()},
      {"bar_freq", bar_sample(true)},
      {"strata_bar", strata_bar_sample()},
      {"cdf1", cdf_sample(1)},
      {"cdf2", cdf_sample(2)},
      {"strata_cdf1", strata_cdf_sample(1)},
      {"cloud", cloud_sample()},
      {"strata_cloud", strata_cloud_sample()},
      {"weight_cloud", weight_cloud_sample()},
  };
  const char *folder = std::getenv("QUARNEL_GRAPH_GALLERY");
  for (const auto &[name, node] : samples) {
    const std::optional<Scene> scene = build_scene(node);
    // An assertion rather than an expectation, because the next line dereferences the optional; a
    // failure here ends the test, leaving later samples undrawn.
    ASSERT_TRUE(scene) << name;
    const std::string svg = svg_document(*scene), png = png_image(*scene);
    EXPECT_NE(std::string::npos, svg.find("id=\"data-layer\"")) << name;
    // A PNG signature is eight bytes long, so a longer string holds something after it.
    ASSERT_GT(png.size(), 8u) << name;
    EXPECT_EQ("\x89PNG", png.substr(0, 4)) << name;
    if (folder != nullptr) {
      // The folder must already exist, since ofstream creates none; binary mode keeps newline
      // translation from altering the image bytes.
      std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary) << png;
      std::ofstream(std::string(folder) + "/" + name + ".svg", std::ios::binary) << svg;
    }
  }
}

}  // namespace
}  // namespace zuv::graphics::test
