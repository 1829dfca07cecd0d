// The format pool: sets of format objects of their own that format as the data set does, the
// refused arguments, and the result transcoding of numbers (padded to the formatted width) and
// of texts (a replaced character is no failure, a changed length is).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/services.h"
#include "levels/levthr.h"
#include "tests/support/levels_host.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace {

// Variables of LEVELS.FETCH: a (number, no format), b (character, length 4), c (format 8.2).
const int32_t kVars[] = {6, 7, 8};

std::string text(const zfmtset &s) { return std::string(s.result, static_cast<size_t>(s.reslen)); }

void *fetch_data() {
  std::string why;
  void *ds = zuv::data::open_input("LEVELS", "FETCH", &why);
  EXPECT_NE(nullptr, ds) << why;
  return ds;
}

TEST(FormatPool, EachSetFormatsAsTheDataSetDoesAndBadArgumentsMakeNothing) {
  design_test::LevelsLibraryHost host;
  host.run([&] {
    void *ds = fetch_data();
    ASSERT_NE(nullptr, ds);
    auto &step = *zuv::Host::current().step();
    const size_t pools = step.pools().size();
    int32_t status = -1;
    EXPECT_EQ(nullptr, zfmtpoolnew(ds, kVars, 3, 0, &status, -1));
    EXPECT_EQ(2, status);
    EXPECT_EQ(nullptr, zfmtpoolnew(ds, nullptr, 3, 2, &status, -1));
    EXPECT_EQ(2, status);
    EXPECT_EQ(pools, step.pools().size());

    zfmtpool *p = zfmtpoolnew(ds, kVars, 3, 2, &status, -1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, status);
    EXPECT_EQ(12, p->widths[0]);
    EXPECT_EQ(4, p->widths[1]);
    EXPECT_EQ(8, p->widths[2]);
    for (int32_t s = 0; s < 2; ++s) {
      zfmtset &set = p->sets[s];
      set.num = 1.25;
      ASSERT_EQ(0, zfmtvalue(&set, 2));
      EXPECT_EQ("    1.25", text(set));
      set.num = 7;
      ASSERT_EQ(0, zfmtvalue(&set, 0));
      EXPECT_EQ("           7", text(set));
      std::memcpy(set.raw, "xy  ", 5);
      set.rawlen = 4;
      ASSERT_EQ(0, zfmtvalue(&set, 1));
      EXPECT_EQ("xy  ", text(set));
      // An index outside the variables leaves the last result alone.
      EXPECT_EQ(2, zfmtvalue(&set, -1));
      EXPECT_EQ(2, zfmtvalue(&set, 3));
      EXPECT_EQ("xy  ", text(set));
    }
    // The sets' objects are their own, apart from the data set's ordinary one.
    EXPECT_NE(p->sets[0].objs[2], p->sets[1].objs[2]);
    zfmtpoolfree(&p);
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(pools, step.pools().size());
    zfmtpoolfree(&p);  // a null pool is left alone
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// A format routine that writes UTF-16, as a format with its own encoding does: the host's own
// text, widened.
qvfmtroutine g_ascii = nullptr;
int32_t utf16_routine(void *object, int32_t mode) {
  auto *o = static_cast<qvfmtobject *>(object);
  const int32_t rc = g_ascii(object, mode);
  for (int32_t i = o->outlen - 1; i >= 0; --i) {
    o->out[2 * i] = o->out[i];
    o->out[2 * i + 1] = 0;
  }
  return rc;
}

// A result transcoder that answers with a replaced character and a length of its choosing.
int64_t g_written = 0;
uint32_t replacing(qvtranscoder *, const void *src, int64_t bytes, void *dest, int64_t, int64_t *written, void *) {
  for (int64_t i = 0; i < bytes / 2; ++i) static_cast<char *>(dest)[i] = static_cast<const char *>(src)[2 * i];
  *written = g_written;
  return qvst_xc_subst;
}

TEST(FormatPool, ResultTranscodingPadsNumbersAndRefusesATextWhoseLengthChanged) {
  design_test::LevelsLibraryHost host;
  host.run([&] {
    void *ds = fetch_data();
    ASSERT_NE(nullptr, ds);
    int32_t status = -1;
    zfmtpool *p = zfmtpoolnew(ds, kVars, 3, 1, &status, 12);
    ASSERT_NE(nullptr, p);
    zfmtset &set = p->sets[0];
    qvfmtobject *c = set.objs[2];
    g_ascii = c->format;
    c->format = utf16_routine;
    c->resultenc = 2;
    // Format width 8 in a formatted width of 12: four blanks, then the transcoded text.
    set.num = 1.25;
    ASSERT_EQ(0, zfmtvalue(&set, 2));
    EXPECT_EQ("        1.25", text(set));
    EXPECT_NE(nullptr, set.resxc);

    qvtranscoder fake{};
    fake.transcode = replacing;
    fake.release = [](qvtranscoder *) {};
    qvtranscoder *made = set.resxc;
    set.resxc = &fake;
    qvfmtobject *b = set.objs[1];
    b->resultenc = 2;
    std::memcpy(set.raw, "xy  ", 5);
    set.rawlen = 4;
    for (int64_t written : {12, 11}) {
      g_written = written;
      const int32_t rc = zfmtvalue(&set, 1);
      EXPECT_EQ(written == 12 ? 0 : 4, rc) << written;
      EXPECT_EQ(written == 12 ? 12 : 0, set.reslen) << written;
    }
    set.resxc = made;
    c->format = g_ascii;
    zfmtpoolfree(&p);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace
