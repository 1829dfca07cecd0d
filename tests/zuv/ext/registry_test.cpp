// The registry of extension modules: a module is found by its exact name, case and length
// included, and the host's registry holds each module the procedure loads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "host/extension.h"
#include "tests/support/test_host.h"
#include "zuv/ext/modules.h"

namespace {

struct PlainModule : zuv::ext::Module {
  qvxmodule record{};
  qvxmodule *iface() override { return &record; }
};

std::unique_ptr<zuv::ext::Module> make_plain(zpool *) { return std::make_unique<PlainModule>(); }
// A body of its own, so that no linker folds the two factories into one address.
std::unique_ptr<zuv::ext::Module> make_none(zpool *) { return nullptr; }

TEST(ExtensionRegistry, FindsAModuleByItsExactNameOnly) {
  zuv::ext::Registry registry;
  registry.add("qvgraph", make_plain);
  registry.add("qvgraphs", make_none);
  EXPECT_EQ(make_plain, registry.find(u"qvgraph"));
  EXPECT_EQ(make_none, registry.find(u"qvgraphs"));
  const struct {
    std::u16string_view name;
    const char *why;
  } refused[] = {
      {u"QVGRAPH", "other case"},
      {u"qvGraph", "one letter of other case"},
      {u"qvgrap", "a prefix"},
      {u"qvgraphsx", "longer"},
      {std::u16string_view(u"qvgraph\0", 8), "a NUL after the name"},
      {u"qvgrap\u0168", "a code unit whose low byte is the letter h"},
      {u"", "empty"},
  };
  for (const auto &c : refused) EXPECT_EQ(nullptr, registry.find(c.name)) << c.why;
}

TEST(ExtensionRegistry, TheHostOffersEveryModuleTheProcedureLoads) {
  zuv::ext::Registry registry;
  zuv::ext::install_extension_modules(registry);
  zuv::test::TestHost t;
  t.run([&] {
    for (const std::u16string_view name : {u"qvsorttree", u"qvlevels", u"qvformat", u"qvgraph", u"qvflowsolve"}) {
      const zuv::ext::Factory factory = registry.find(name);
      ASSERT_NE(nullptr, factory) << std::string(name.begin(), name.end());
      const std::unique_ptr<zuv::ext::Module> module = factory(nullptr);
      ASSERT_NE(nullptr, module) << std::string(name.begin(), name.end());
      EXPECT_NE(nullptr, module->iface()) << std::string(name.begin(), name.end());
    }
  });
  EXPECT_EQ(nullptr, registry.find(u"qvnosuch"));
}

}  // namespace
