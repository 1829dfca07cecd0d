// Release of a design context's parts: derived data freed or dropped by whether another field
// shares it, the observation buffers, the host-callable entries, the pool and the thread state.
#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/services.h"
#include "design/lib/desfree.h"
#include "design/readers/readers.h"
#include "levels/levthr.h"
#include "tests/design/design_fixture.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace {

using design_test::TestDesign;

template <typename T>
T *block(TestDesign &t, int32_t count) {
  zpool *p = t.pool().pool();
  return static_cast<T *>(p->alloc(p, sizeof(T) * count, zpool_zeroed));
}

// Intercept, A (2 levels), A*B (B 3 levels), x, with the tables a preparation leaves.
struct Prepared {
  TestDesign t{{{2}, {3}}, 1, {{}, {{}, {0}, {}}, {{}, {0, 1}, {}}, {{0}, {}, {}}}, 0};
  Prepared() {
    zeffect &a = t.effect(1), &ab = t.effect(2);
    a.usedtab = block<int32_t>(t, 2);
    a.curtab = a.usedtab;  // shared: dropped, never freed
    ab.usedtab = block<int32_t>(t, 12);
    ab.fulltab = block<int32_t>(t, 12);
    ab.curtab = block<int32_t>(t, 24);
    ab.zeffbuf = block<double>(t, 6);
    t.design()->vars[0].range = 2;
    t.ctx()->maxlevels = 3;
    t.ctx()->zsscpnobs = 7;
  }
};

void expect_derived_gone(Prepared &p) {
  zdesinfo *d = p.t.design();
  EXPECT_EQ(d->ncols, 0);
  for (int32_t e = 0; e < d->neffects; ++e) {
    const zeffect &f = p.t.effect(e);
    EXPECT_EQ(f.usedtab, nullptr);
    EXPECT_EQ(f.curtab, nullptr);
    EXPECT_EQ(f.fulltab, nullptr);
    EXPECT_EQ(f.zeffbuf, nullptr);
  }
  EXPECT_EQ(d->classes[0].nlevels, 0);
  EXPECT_EQ(d->classes[1].nlevels, 0);
  EXPECT_EQ(d->vars[0].range, 0);
  EXPECT_EQ(p.t.ctx()->maxlevels, 0);
  EXPECT_EQ(p.t.ctx()->zsscpnobs, 0);
}

TEST(DesignFree, DerivedDataIsFreedUnlessShared) {
  for (int32_t flags : {0x01, 0x41}) {  // without a thread state 0x40 adds nothing
    Prepared p;
    const int64_t before = p.t.pool().live();
    EXPECT_EQ(zdesfree(p.t.ctx(), flags), 0);
    expect_derived_gone(p);
    // The combined and all-combination tables of A*B and its buffer; no observed table.
    EXPECT_EQ(p.t.pool().live(), before - 3) << flags;
  }
  EXPECT_EQ(zdesfree(nullptr, 0x7f), 0);
}

TEST(DesignFree, BuffersAndCacheFields) {
  Prepared p;
  zdesctx *ctx = p.t.ctx();
  const int64_t before = p.t.pool().live();
  ctx->levidx = block<int32_t>(p.t, 2);
  ctx->contvals = block<double>(p.t, 1);
  ctx->levbuf = block<double>(p.t, 3);
  ctx->resplevidx = block<int32_t *>(p.t, 1);
  ctx->fmtvals = block<char *>(p.t, 2);
  ctx->fmtvals[0] = block<char>(p.t, 8);
  ctx->fmtvals[1] = block<char>(p.t, 8);
  int cache = 0;
  double resp = 1.5;
  ctx->fitrec.cache = &cache;
  ctx->fitrec.respvals = &resp;
  zdesfree(ctx, 0x0a);
  EXPECT_EQ(p.t.pool().live(), before);
  EXPECT_EQ(ctx->levidx, nullptr);
  EXPECT_EQ(ctx->contvals, nullptr);
  EXPECT_EQ(ctx->levbuf, nullptr);
  EXPECT_EQ(ctx->resplevidx, nullptr);
  EXPECT_EQ(ctx->fmtvals, nullptr);
  EXPECT_EQ(ctx->fitrec.cache, nullptr);
  EXPECT_EQ(ctx->fitrec.respvals, &resp);  // only the cache fields are cleared
  // Derived data is left alone without 0x01.
  EXPECT_NE(p.t.effect(2).fulltab, nullptr);
}

int32_t no_rewind(zdesctx *) { return 0; }

TEST(DesignFree, EntriesPoolAndThreadStateWithAHost) {
  zuv::test::TestHost host;
  host.run([] {
    Prepared p;
    zdesctx *ctx = p.t.ctx();
    ctx->rewind = reinterpret_cast<zrewindfn>(zentry(reinterpret_cast<void *>(&no_rewind)));
    ctx->fitrec.bldfn = zentry(reinterpret_cast<void *>(&no_rewind));
    ASSERT_NE(ctx->rewind, nullptr);
    zdesfree(ctx, 0x04);
    EXPECT_EQ(ctx->rewind, nullptr);
    EXPECT_EQ(ctx->fitrec.bldfn, nullptr);

    // A pool of the host's: deleted, with the mask that lives in it dropped.
    zdssrc src{};
    src.pool = qvpoolnew(nullptr, 1024, 0x1006);
    ASSERT_NE(src.pool, nullptr);
    zdesctx own = *ctx;
    own.src = &src;
    p.t.design()->usemask = static_cast<char *>(src.pool->alloc(src.pool, 4, zpool_zeroed));
    int owner = 0;
    own.owner = &owner;
    zdesfree(&own, 0x30);
    EXPECT_EQ(src.pool, nullptr);
    EXPECT_EQ(p.t.design()->usemask, nullptr);
    EXPECT_EQ(own.owner, nullptr);

    // A thread state made for the context goes with it; a caller's own stays.
    zpool *hp = qrn_host->hostpool;
    auto *state = static_cast<zthrpool *>(hp->alloc(hp, sizeof(zthrpool), zpool_zeroed));
    state->owned = 1;
    ctx->scanstate = state;
    zdesfree(ctx, 0x40);
    EXPECT_EQ(ctx->scanstate, nullptr);
    zthrpool mine{};
    ctx->scanstate = &mine;
    zdesfree(ctx, 0x40);
    EXPECT_EQ(ctx->scanstate, &mine);
    ctx->scanstate = nullptr;
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace
