// The default readers of a design context over LEVELS.FETCH: what each fetch letter delivers,
// the weight mean, the split of CLASS values by type, the layouts and the truncation warning.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/services.h"
#include "design/readers/readers.h"
#include "host/missing.h"
#include "levels/clswidth.h"
#include "tests/support/levels_host.h"
#include "zuv/data/datasets.h"

namespace {

enum { w1 = 1, w2, fr, z1, z2, a, b, c };

// A design of z1 and z2 with CLASS a (numeric), b (character) and c (numeric, its 8.2 format
// wider than the 3 columns its entry keeps), read through the defaults.
struct Reader {
  zdesinfo d{};
  zclsvar cls[3]{};
  zcontvar vars[2]{}, wgt[2]{}, freq{};
  zdesctx ctx{};

  explicit Reader(void *ds, bool withfreq = true, int32_t nwgt = 2) {
    const int32_t clsnums[] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      qvvarinfo(ds, clsnums[k], &cls[k].desc);
      cls[k].width = zclswidth(cls[k].desc, -1);
    }
    cls[2].width = 3;
    qvvarinfo(ds, z1, &vars[0].desc);
    qvvarinfo(ds, z2, &vars[1].desc);
    qvvarinfo(ds, w1, &wgt[0].desc);
    qvvarinfo(ds, w2, &wgt[1].desc);
    qvvarinfo(ds, fr, &freq.desc);
    d.nclass = 3;
    d.classes = cls;
    d.nvars = 2;
    d.vars = vars;
    ctx.design = &d;
    ctx.wgtvars = wgt;
    ctx.nwgt = nwgt;
    ctx.freqvar = withfreq ? &freq : nullptr;
    EXPECT_EQ(0, zrdrset(&ctx, qrn_host->hostpool));
    ctx.src->dataset = ds;
    ctx.fmtlayout = 0;
    ctx.rewind(&ctx);
  }
  bool next() { return ctx.next(&ctx) != 0; }
};

void *fetch_data() {
  std::string why;
  void *ds = zuv::data::open_input("LEVELS", "FETCH", &why);
  EXPECT_NE(nullptr, ds) << why;
  return ds;
}

TEST(Fetch, LettersDeliverTheirValues) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    Reader r(fetch_data());
    ASSERT_TRUE(r.next());
    double z[2] = {0, 0}, w = -1, f = -1, u[2] = {0, 0};
    char bbuf[4];
    zlevraw braw{bbuf, 4};
    EXPECT_EQ(1, zobsget(&r.ctx, "zwfub", z, &w, &f, u, &braw));
    EXPECT_EQ(1.5, z[0]);
    EXPECT_EQ(2.5, z[1]);
    EXPECT_EQ(3.0, w);  // the mean of 2 and 4
    EXPECT_EQ(3.0, f);
    // Numeric, character, numeric: u takes the first and third, b the second.
    EXPECT_EQ(7.0, u[0]);
    EXPECT_EQ(1.25, u[1]);
    EXPECT_EQ("xy  ", std::string(bbuf, 4));
    void *const rawmap = r.ctx.src->rawmap;
    ASSERT_NE(nullptr, rawmap);
    EXPECT_EQ(nullptr, r.ctx.src->fmtmap);

    // The formatted values: the first fetch with c builds the formatted layout, once.
    char fa[12], fb[4], fc[3];
    char *bufs[] = {fa, fb, fc};
    EXPECT_EQ(1, zobsget(&r.ctx, "c", bufs));
    EXPECT_EQ("           7", std::string(fa, 12));
    EXPECT_EQ("xy  ", std::string(fb, 4));
    EXPECT_EQ("1.3", std::string(fc, 3));  // shown in the entry's width
    void *const fmtmap = r.ctx.src->fmtmap;
    ASSERT_NE(nullptr, fmtmap);

    ASSERT_TRUE(r.next());
    // Letters that are not fetch letters take no output address.
    w = -1;
    f = -1;
    EXPECT_EQ(1, zobsget(&r.ctx, "zdwf", z, &w, &f));
    EXPECT_EQ(3.5, z[0]);
    EXPECT_TRUE(is_missing(w));  // 2 and a missing value
    EXPECT_EQ(std::bit_cast<uint64_t>(standard_missing()), std::bit_cast<uint64_t>(w));
    EXPECT_EQ(1.0, f);
    EXPECT_EQ(1, zobsget(&r.ctx, "c", bufs));
    EXPECT_EQ("           8", std::string(fa, 12));
    EXPECT_EQ(rawmap, r.ctx.src->rawmap);
    EXPECT_EQ(fmtmap, r.ctx.src->fmtmap);
    EXPECT_FALSE(r.next());
  });
  // The entry too narrow for its format is warned about once.
  const std::string m = host.messages();
  EXPECT_EQ(1, std::count(m.begin(), m.end(), '\n')) << m;
  EXPECT_NE(std::string::npos, m.find("WARNING: Some formatted values of CLASS variable c are longer than 3")) << m;
}

TEST(Fetch, WithoutFreqOrWithAnUncountedWeight) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    // No FREQ variable: f stays as it was. Weight entries without a count are one weight.
    Reader r(fetch_data(), false, 0);
    ASSERT_TRUE(r.next());
    double z[2], w = -1, f = -5;
    EXPECT_EQ(1, zobsget(&r.ctx, "zwf", z, &w, &f));
    EXPECT_EQ(-5.0, f);
    EXPECT_EQ(1, r.ctx.nwgt);
    EXPECT_EQ(2.0, w);
    // No weight entries at all: w stays as it was.
    r.ctx.wgtvars = nullptr;
    r.ctx.src->rawmap = nullptr;  // a layout without weight slots
    w = -1;
    EXPECT_EQ(1, zobsget(&r.ctx, "zw", z, &w));
    EXPECT_EQ(0, r.ctx.nwgt);
    EXPECT_EQ(-1.0, w);
    EXPECT_EQ(1.5, z[0]);
  });
}

TEST(Fetch, RequestBlockReaders) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    Reader r(fetch_data());
    r.ctx.rewind = zhkread;
    r.ctx.next = zobsnxb;
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(0, r.ctx.rewind(&r.ctx));
      double z[2] = {0, 0};
      std::vector<double> seen;
      while (r.next()) {
        zobsget(&r.ctx, "z", z);
        seen.push_back(z[0]);
      }
      EXPECT_EQ((std::vector<double>{1.5, 3.5}), seen) << "pass " << pass;
    }
  });
}

TEST(Fetch, DefaultsBindOnlyIntoEmptySlots) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    zdesinfo d{};
    zdesctx ctx{};
    auto own = [](zdesctx *) -> int32_t { return 7; };
    ctx.next = own;
    EXPECT_EQ(1, zrdrset(&ctx, qrn_host->hostpool));  // no design record
    ASSERT_NE(nullptr, ctx.src);
    EXPECT_EQ(nullptr, ctx.fetch);
    ctx.design = &d;
    EXPECT_EQ(0, zrdrset(&ctx, qrn_host->hostpool));
    EXPECT_EQ(reinterpret_cast<void *>(&zobsget), reinterpret_cast<void *>(ctx.fetch));
    EXPECT_EQ(reinterpret_cast<void *>(&zhkchk), reinterpret_cast<void *>(ctx.rewind));
    EXPECT_EQ(7, ctx.next(&ctx));
    EXPECT_EQ(1, ctx.fmtlayout);
  });
}

}  // namespace
