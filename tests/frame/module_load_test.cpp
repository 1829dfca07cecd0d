// Loading the built module the way zuv does, and the records it hands over.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "host/image.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/loader.h"

namespace {

using zuv::Host;

// Loads the real module through the loader and checks each field of the image record and of its
// one procedure descriptor. The two ASSERT lines on the result and on the first descriptor guard
// the pointers read after them.
TEST(ModuleLoad, LoadsTheBuiltModuleAndFindsItsProcedure) {
  Host host;
  host.log().set_echo(false);
  zuv::LoadResult r = zuv::load_module(host, QUARNEL_MODULE_PATH);
  ASSERT_TRUE(r.ok) << r.error;
  const qvimageinfo *info = r.module.info;
  // The marker has 22 characters; comparing 24 bytes also requires the two zero bytes after it.
  EXPECT_EQ(0, std::memcmp(info->marker, "Zuv_Image_Information=\0\0", 24));
  EXPECT_EQ(0xB0BDEBEDu, info->magic);
  EXPECT_EQ(8u, info->word28);
  EXPECT_STREQ("001", info->code);
  EXPECT_EQ(info->descriptor_list, info->descriptors);
  // One descriptor, then the null that ends the list.
  ASSERT_NE(nullptr, info->descriptor_list[0]);
  EXPECT_EQ(nullptr, info->descriptor_list[1]);
  const qvmoddesc *d = info->descriptor_list[0];
  EXPECT_EQ(0, std::memcmp(d->name, "zuvquarn", 8));  // exactly 8 characters, no terminator
  EXPECT_EQ(0u, d->zero20);
  EXPECT_EQ(0xFFFFu, d->allbits);
  EXPECT_EQ(1024u, d->size1);
  EXPECT_EQ(1024u, d->size2);
  EXPECT_EQ(3u, d->word32);
  EXPECT_EQ(9683u, d->word36);
  EXPECT_EQ(0x2201C381u, d->word40);
  EXPECT_EQ(15u, d->word44);
  EXPECT_EQ(r.module.entry, d->entry);
  // The module keeps the kernel object it found in the host record.
  EXPECT_EQ(host.record()->kernel, host.kernel().record());
  // info and d come from the module, so nothing may read them after this call.
  zuv::unload_module(r.module);
}

// Calls the version function with the buffer filled three different ways. A byte that reads 0
// after a fill of 0xA5 was written by the function, and a byte that still holds the fill was not
// touched, which pins down the exact size of the block.
TEST(ModuleLoad, VersionBlockIsExactly208BytesWithNineZeroWords) {
  // Opened directly and not through the loader, so that mcn_main has not run when the version
  // function is called.
  void *lib = dlopen(QUARNEL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, lib) << dlerror();
  auto qvvercn1 = reinterpret_cast<qvvercn1fn>(dlsym(lib, "qvvercn1"));
  ASSERT_NE(nullptr, qvvercn1);
  for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xA5}, uint8_t{0xFF}}) {
    // The 48 bytes beyond the 208 of the block are a guard zone that shows any write past its end.
    std::array<uint8_t, 256> buffer;
    buffer.fill(fill);
    // Callable before mcn_main: it uses no module state.
    EXPECT_EQ(0, qvvercn1(buffer.data()));
    // Bytes 136 to 207 are 72 bytes, the nine words of 8 bytes that must be zero.
    for (size_t i = 136; i < 208; ++i) ASSERT_EQ(0, buffer[i]) << "byte " << i;
    for (size_t i = 208; i < buffer.size(); ++i) ASSERT_EQ(fill, buffer[i]) << "byte " << i;
    qvverblock block;
    std::memcpy(&block, buffer.data(), sizeof block);
    EXPECT_EQ(18u, std::strlen(block.release_stamp));
    EXPECT_STREQ("version", block.version_word);
    EXPECT_STREQ("::", block.separator);
    EXPECT_EQ(65u, std::strlen(block.hotfix_field));
    // Only the 26 characters of the prefix are compared; the rest of the field may differ between
    // builds.
    EXPECT_EQ(0, std::strncmp(block.hotfix_field, "ZUV_VERSION_HOTFIX_NUMBER=", 26));
    EXPECT_EQ(65u, std::strlen(block.image_description));
    EXPECT_EQ(4u, std::strlen(block.component));
    EXPECT_EQ(5u, std::strlen(block.build_host));
    // A lower bound, since the exact time changes with each build.
    EXPECT_GT(block.build_time, 1700000000u);
  }
  dlclose(lib);
}

// Asks nm for the defined dynamic symbols and compares them as a set, so a helper that becomes
// visible by accident fails the test as surely as a missing entry point does.
TEST(ModuleLoad, ExportsOnlyTheTwoEntryPoints) {
  const std::string command = std::string("nm -D --defined-only ") + QUARNEL_MODULE_PATH;
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, p);
  std::set<std::string> symbols;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    char address[64], kind[8], name[400];
    // Each width is one less than its buffer, leaving room for the terminator. Lines without three
    // fields are passed over.
    if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3) symbols.insert(name);
  }
  // The exit status is checked before the symbols, so a failed nm run is reported as such and not
  // as a missing export.
  ASSERT_EQ(0, pclose(p));
  EXPECT_EQ((std::set<std::string>{"mcn_main", "qvvercn1"}), symbols);
}

// Fake modules for the refusals.
qvimageinfo g_fake;
qvmoddesc g_fake_desc;
const qvmoddesc *g_fake_list[2];
// Hands out the shared global record whatever the host, so make_fake has to fill that record
// before each attach.
qvimageinfo *fake_main(qvhost *, void *) { return &g_fake; }
int32_t version_ok(void *) { return 0; }
int32_t version_bad(void *) { return 1; }
void fake_proc() {}

// Clears and refills the global records, so nothing carries over from the case before. The marker
// is copied without its terminator, which the cleared record supplies. Exactly 8 bytes of name are
// read, so a name must have at least 8 characters.
void make_fake(const char *marker, const char *name) {
  std::memset(&g_fake, 0, sizeof g_fake);
  std::memcpy(g_fake.marker, marker, std::strlen(marker));
  std::memset(&g_fake_desc, 0, sizeof g_fake_desc);
  std::memcpy(g_fake_desc.name, name, 8);
  g_fake_desc.entry = fake_proc;
  g_fake_list[0] = &g_fake_desc;
  g_fake_list[1] = nullptr;
  g_fake.descriptors = g_fake_list;
}

// The first case is a good module and must attach; each other case spoils one thing only, so a
// refusal can be traced to that check. The error text must contain the expected word, and a null
// there means success.
TEST(ModuleLoad, RefusesAModuleThatFailsACheckAndSaysWhich) {
  Host host;
  host.log().set_echo(false);
  struct Case {
    const char *marker;
    const char *name;
    qvvercn1fn version;
    const char *expected;
  } cases[] = {
      {"Zuv_Image_Information=", "zuvquarn", version_ok, nullptr},
      {"Zuv_Image_Informatio?=", "zuvquarn", version_ok, "Zuv_Image_Information="},
      {"Zuv_Image_Information=", "zuvquar!", version_ok, "zuvquarn"},
      {"Zuv_Image_Information=", "zuvquarn", version_bad, "qvvercn1"},
  };
  for (const Case &c : cases) {
    make_fake(c.marker, c.name);
    zuv::LoadResult r = zuv::attach_module(host, fake_main, c.version, nullptr);
    if (c.expected == nullptr) {
      EXPECT_TRUE(r.ok) << r.error;
    } else {
      EXPECT_FALSE(r.ok);
      EXPECT_NE(std::string::npos, r.error.find(c.expected)) << r.error;
    }
  }
  EXPECT_FALSE(zuv::attach_module(host, nullptr, version_ok, nullptr).ok);
  // A file that cannot be opened must be named in the error, so that the user sees which path was
  // tried.
  zuv::LoadResult missing = zuv::load_module(host, "/nonexistent/libzuvquarn.so");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(std::string::npos, missing.error.find("/nonexistent/libzuvquarn.so"));
}

}  // namespace
