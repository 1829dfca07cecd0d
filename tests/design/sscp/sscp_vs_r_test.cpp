// The cross-products cache against R (fixtures/design/make_sscp.R): the SSCP, the swept matrix,
// estimates and response blocks of lm.wfit with two responses, the Cholesky root, and the
// one-column-per-effect SSCP of a less-than-full-rank design against crossprod().
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "design/sscp/sscp.h"
#include "host/missing.h"
#include "numeric/kernels.h"
#include "tests/design/design_fixture.h"
#include "tests/design/sscp/sscp_reference.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace {

using design_test::TestDesign;
using Values = std::vector<double>;

// Twelve observations are fed to the cross-products cache through context callbacks, and the
// matrices that zsscpget returns are compared with R's values or with ones built here another way.
// The callbacks share one file-scope feed: next moves it on and observes the row, and weight and
// responses read at the same position. attach resets the feed and must come before the first
// request. Because rewind counts the passes, a test can tell a kept matrix from one computed again
// from the data.
auto reference = design_test::sscp_reference;

// The six vectors are parallel, with one entry per observation; next takes their common length
// from kA. kA and kB hold zero-based level indexes.
const std::vector<int32_t> kA = {0, 1, 2, 0, 1, 2, 0, 1, 2, 1, 0, 0};
const std::vector<int32_t> kB = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1};
const Values kX = {0.5, -1.25, 2, 3.5, 0, -2.75, 1.5, 4.25, -0.5, 2.5, 1, -3};
const Values kY1 = {1.2, 0.7, 3.1, 4.4, 0.9, -1.6, 2.2, 5.0, 0.1, 3.3, 1.9, -2.1};
const Values kY2 = {-0.4, 2.2, 1.1, 0.3, 1.7, 0.8, -1.2, 2.9, 0.6, -0.7, 1.4, 0.2};
// The seventh weight is 0, which is why the full-rank design counts 11 observations out of 12.
const Values kW = {1, 2, 0.5, 1.5, 1, 3, 0, 2.5, 1, 1, 0.75, 2};

// The data set fed through the context's callbacks; builds count the passes.
struct Feed {
  TestDesign *t = nullptr;
  // The position starts at -1 because next increments before it reads.
  int32_t at = -1, passes = 0;
};
// The callbacks are plain functions that capture nothing, so their state lives here and attach has
// to reset it for each test.
Feed feed;

int32_t rewind(zdesctx *) {
  feed.at = -1;
  ++feed.passes;
  return 0;
}
int32_t next(zdesctx *) {
  // At the end the position is 12 and no row is observed, so weight and responses must not be
  // called after a 0.
  if (++feed.at >= static_cast<int32_t>(kA.size())) return 0;
  feed.t->observe({kA[feed.at], kB[feed.at]}, {kX[feed.at]});
  return 1;
}
int32_t weight(zdesctx *, double *w) {
  *w = kW[feed.at];
  return 1;
}
int32_t responses(zdesctx *, double *y) {
  y[0] = kY1[feed.at];
  y[1] = kY2[feed.at];
  return 1;
}

// The context keeps pointers into resp, and the feed keeps one to t. Both must outlive the
// requests, and resp must not be resized afterwards.
void attach(TestDesign &t, std::vector<double> &resp) {
  feed = Feed{&t};
  zdesctx *ctx = t.ctx();
  ctx->rewind = &rewind;
  ctx->next = &next;
  resp.assign(2, 0.0);
  // This replaces the whole record, its cache pointer included, so it belongs before the first
  // zsscpget.
  ctx->fitrec = zfitrec{};
  ctx->fitrec.ny = 2;
  ctx->fitrec.respvals = resp.data();
  ctx->fitrec.whook = &weight;
  ctx->fitrec.yhook = &responses;
}

// The bound is absolute near 0 and relative for large values: for a wanted 99 and tol 1e-10 it is
// 1e-8. As many elements are read as want has, so got must be at least that long.
void expect_near(const double *got, const Values &want, const char *what, double tol = 1e-10) {
  ASSERT_NE(got, nullptr) << what;
  ASSERT_FALSE(want.empty()) << what;
  for (size_t k = 0; k < want.size(); ++k)
    EXPECT_NEAR(got[k], want[k], tol * (1.0 + std::fabs(want[k]))) << what << " element " << k;
}

// Intercept, A and x. With A coded against a reference level this makes 1 + 2 + 1 = 4 columns; two
// responses bring the order to 6, or 6 * 7 / 2 = 21 packed elements.
std::vector<design_test::EffectSpec> full_model() { return {{}, {{}, {0}, {}}, {{0}, {}, {}}}; }

TEST(CrossProductsVsR, FullRankKindsAgreeWithWeightedLeastSquares) {
  const auto ref = reference();
  zuv::test::TestHost host;
  host.run([&] {
    TestDesign t({{3, zpar_ref, 0}, {2}}, 1, full_model(), zdes_fullrank | zdes_nostd);
    std::vector<double> resp;
    attach(t, resp);
    zdesctx *ctx = t.ctx();
    auto get = [&](int32_t kind, int32_t a = 0) { return static_cast<const double *>(zsscpget(ctx, kind, a)); };
    expect_near(get(zsscp_sscp), ref.at("sscp"), "sscp");
    // The responses are not part of ncol; they follow the design columns in the matrix.
    EXPECT_EQ(ctx->fitrec.ncol, 4);
    EXPECT_EQ(ctx->zsscpnobs, 11);  // the zero weight enters nothing
    expect_near(get(zsscp_swept), ref.at("swept"), "swept", 1e-9);
    expect_near(get(zsscp_est, 0), ref.at("est1"), "est1", 1e-9);
    expect_near(get(zsscp_est, 1), ref.at("est2"), "est2", 1e-9);
    // A negative index is answered with the first response, while an index past the last one gives
    // null.
    expect_near(get(zsscp_est, -3), ref.at("est1"), "a negative response", 1e-9);
    EXPECT_EQ(get(zsscp_est, 2), nullptr);
    expect_near(get(zsscp_err), ref.at("err"), "err", 1e-9);
    expect_near(get(zsscp_tot), ref.at("tot"), "tot");
    expect_near(get(zsscp_model), ref.at("model"), "model", 1e-9);
    expect_near(get(zsscp_chol), ref.at("chol"), "chol");
    // Kind 5: the design block is the inverse of the root's; the response rows stay the root's.
    const double *root = get(zsscp_chol);
    const double *inv = get(zsscp_cholinv);
    expect_near(inv, ref.at("cholinv"), "cholinv");
    // The 4 by 4 design triangle takes the first 4 * 5 / 2 = 10 packed elements, so the response
    // rows start at index 10.
    for (size_t k = 10; k < ref.at("chol").size(); ++k) EXPECT_EQ(inv[k], root[k]) << k;
    // All the kinds above came from one reading of the data.
    EXPECT_EQ(feed.passes, 1);
    // Every column swept, each with its own unit coefficient.
    const auto *rec = static_cast<const zsingdep *>(zsscpget(ctx, zsscp_sing, 0));
    ASSERT_NE(rec, nullptr);
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(rec->swept[k], 1);
      EXPECT_EQ(rec->coef[k * *rec->rowlen + k], 1.0);
    }
  });
}

TEST(CrossProductsVsR, SparseFormEqualsDenseRowsAndFullDummyCrossProducts) {
  const auto ref = reference();
  zuv::test::TestHost host;
  host.run([&] {
    TestDesign t({{3}, {2}}, 1, {{}, {{}, {0}, {}}, {{}, {1}, {}}, {{}, {0, 1}, {}}, {{0}, {}, {}}}, zdes_nostd);
    std::vector<int32_t> combos(ref.at("combos").begin(), ref.at("combos").end());
    std::vector<int32_t> levA = {0, 1, 2}, levB = {0, 1};
    t.effect(1).usedtab = levA.data();
    t.effect(1).nused = 3;
    t.effect(2).usedtab = levB.data();
    t.effect(2).nused = 2;
    t.effect(3).usedtab = combos.data();
    // combos holds an (A, B) pair for each combination, so the count is half its size. Five of the
    // six possible pairs occur in the data.
    t.effect(3).nused = static_cast<int32_t>(combos.size() / 2);
    int32_t col = 0;
    for (int32_t e = 0; e < t.design()->neffects; ++e) {
      // firstcol must be taken before col grows. The effects start at columns 0, 1, 4, 6 and 11:
      // one column for the intercept, 3 for A, 2 for B, 5 for A*B and 1 for x.
      t.effect(e).firstcol = col;
      col += t.effect(e).ncols = zeffcol(t.design(), e);
    }
    t.design()->ncols = col;
    ASSERT_EQ(col, 12);
    std::vector<double> resp;
    attach(t, resp);
    const auto *S = static_cast<const double *>(zsscpget(t.ctx(), zsscp_sscp, 0));
    expect_near(S, ref.at("sparse"), "sparse");
    // In this design the observation with weight 0 is counted, though it adds nothing to the sums.
    EXPECT_EQ(t.ctx()->zsscpnobs, 12);

    // The same observations as whole design rows.
    const int32_t d = col + 2;
    std::vector<double> dense(static_cast<size_t>(d * (d + 1) / 2), 0.0);
    for (size_t i = 0; i < kA.size(); ++i) {
      t.observe({kA[i], kB[i]}, {kX[i]});
      std::vector<double> row = t.row();
      row.push_back(kY1[i]);
      row.push_back(kY2[i]);
      // Each whole row, 12 design columns and two responses, adds its weighted cross products to
      // the packed triangle of order 14.
      zsyrpk(row.data(), d, kW[i], dense.data());
    }
    expect_near(S, dense, "dense");

    // Through a map that leaves out B's first column (4): later columns move up by one.
    const std::vector<double> plain(S, S + d * (d + 1) / 2);
    std::vector<int32_t> map(12);
    for (int32_t c = 0; c < 12; ++c) map[c] = c < 4 ? c : c == 4 ? -1 : c - 1;
    // The kept matrix was built without a map and would be returned again, so it is dropped before
    // colmap is set.
    zsscpget(t.ctx(), zsscp_free, 0);
    t.ctx()->fitrec.colmap = map.data();
    const auto *M = static_cast<const double *>(zsscpget(t.ctx(), zsscp_sscp, 0));
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(t.ctx()->fitrec.ncol, 11);
    // The map covers the 12 design columns; the responses at 12 and 13 move to 11 and 12.
    auto moved = [&](int32_t c) { return c < 12 ? map[c] : c - 1; };
    for (int32_t r = 0; r < d; ++r)
      for (int32_t c = 0; c <= r; ++c) {
        if (r == 4 || c == 4) continue;
        const int32_t mr = moved(r), mc = moved(c);
        // For r = 5 and c = 0 the row moves to 4, so element 10 of M is compared with element 15
        // of plain. Equality is exact because leaving out a column changes no other sum.
        EXPECT_EQ(M[mr * (mr + 1) / 2 + mc], plain[r * (r + 1) / 2 + c]) << r << "," << c;
      }
  });
}

TEST(CrossProductsVsR, LinearHypothesisOfBothResponses) {
  const auto ref = reference();
  zuv::test::TestHost host;
  host.run([&] {
    TestDesign t({{3, zpar_ref, 0}, {2}}, 1, full_model(), zdes_fullrank | zdes_nostd);
    std::vector<double> resp;
    attach(t, resp);
    // Two rows of four coefficients, stored row by row; they pick columns 1 and 2.
    const double L[8] = {0, 1, 0, 0, 0, 0, 1, 0};  // the two coefficients of A
    const zsscplrec hyp{0, 2, L};
    // Response -1 asks for both responses together, so ncol is 2 and the hypothesis matrix is a
    // packed 2 by 2 triangle.
    auto *all = static_cast<zsscptestres *>(zsscpget(t.ctx(), zsscp_test, -1, &hyp, "dsev"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->rank, 2);
    EXPECT_EQ(all->ncol, 2);
    expect_near(all->var, ref.at("test_v"), "L G L'", 1e-9);
    expect_near(all->est, ref.at("test_h"), "L b", 1e-9);
    expect_near(all->hyp, ref.at("test_ss"), "hypothesis", 1e-9);
    // The second response alone; nothing is kept, so a second test is a new result.
    auto *one = static_cast<zsscptestres *>(zsscpget(t.ctx(), zsscp_test, 1, &hyp, "s"));
    ASSERT_NE(one, nullptr);
    EXPECT_NE(one, all);
    // Index 2 of the packed triangle is its element (1, 1), the second response with itself.
    EXPECT_NEAR(one->hyp[0], ref.at("test_ss")[2], 1e-9 * ref.at("test_ss")[2]);
    EXPECT_EQ(one->est, nullptr);
    // A hypothesis with a repeated row has rank 1.
    const double R[8] = {0, 1, 0, 0, 0, 2, 0, 0};
    const zsscplrec twice{0, 2, R};
    auto *rep = static_cast<zsscptestres *>(zsscpget(t.ctx(), zsscp_test, 0, &twice, "d"));
    EXPECT_EQ(rep->rank, 1);
    EXPECT_EQ(feed.passes, 1);
  });
}

TEST(CrossProductsVsR, ObservationsAddedOneByOne) {
  const auto ref = reference();
  zuv::test::TestHost host;
  host.run([&] {
    TestDesign t({{3, zpar_ref, 0}, {2}}, 1, full_model(), zdes_fullrank | zdes_nostd);
    std::vector<double> A(21, 0.0);
    std::vector<int32_t> results;
    for (size_t i = 0; i < kA.size(); ++i) {
      t.observe({kA[i], kB[i]}, {kX[i]});
      const double y[2] = {kY1[i], kY2[i]};
      // The weight and the responses are passed in directly, so this test needs neither attach nor
      // the feed.
      results.push_back(zsscpadd(t.ctx(), A.data(), kW[i], 2, y));
    }
    expect_near(A.data(), ref.at("sscp"), "added");
    EXPECT_EQ(results[6], 0);  // the zero weight
    EXPECT_EQ(results[0], 1);
    // A missing extra value leaves the matrix as it was.
    const std::vector<double> before = A;
    const double y[2] = {1.0, standard_missing()};
    EXPECT_EQ(zsscpadd(t.ctx(), A.data(), 1.0, 2, y), 0);
    EXPECT_EQ(A, before);
  });
}

TEST(CrossProductsCache, KeptMatricesAreReturnedWithoutRecomputing) {
  zuv::test::TestHost host;
  host.run([] {
    TestDesign t({{3, zpar_ref, 0}, {2}}, 1, full_model(), zdes_fullrank | zdes_nostd);
    std::vector<double> resp;
    attach(t, resp);
    zdesctx *ctx = t.ctx();
    void *swept = zsscpget(ctx, zsscp_swept, 0);
    ASSERT_NE(swept, nullptr);
    const std::vector<double> copy(static_cast<const double *>(swept), static_cast<const double *>(swept) + 21);
    // The same address means the kept matrix itself is handed out, not a copy, so what a caller
    // writes to it stays in the cache.
    EXPECT_EQ(zsscpget(ctx, zsscp_swept, 0), swept);
    void *rec = zsscpget(ctx, zsscp_sing, 0);
    EXPECT_NE(rec, nullptr);
    EXPECT_EQ(zsscpget(ctx, zsscp_sing, 0), rec);
    void *sscp = zsscpget(ctx, zsscp_sscp, 0);
    // With fitflags at 0 the sweep works on its own storage, so both matrices are available after
    // a single pass.
    EXPECT_NE(sscp, swept);
    EXPECT_EQ(feed.passes, 1);
    EXPECT_EQ(std::vector<double>(static_cast<const double *>(swept), static_cast<const double *>(swept) + 21), copy);

    // Kind 10 keeps the caller's data under a kind; kinds outside the table make nothing.
    double mine[3] = {1, 2, 3};
    // The third argument names the kind to store under. The pointer itself is kept, so the array
    // must live as long as the cache may return it.
    EXPECT_EQ(zsscpget(ctx, zsscp_store, zsscp_tot, mine), mine);
    EXPECT_EQ(zsscpget(ctx, zsscp_tot, 0), mine);
    for (int32_t kind : {-1, 11, 13, 99}) EXPECT_EQ(zsscpget(ctx, kind, 0), nullptr) << kind;

    // Kind 3 releases everything; the next request reads the data again.
    EXPECT_EQ(zsscpget(ctx, zsscp_free, 0), nullptr);
    EXPECT_EQ(ctx->fitrec.cache, nullptr);
    EXPECT_NE(zsscpget(ctx, zsscp_sscp, 0), nullptr);
    EXPECT_EQ(feed.passes, 2);
  });
}

TEST(CrossProductsCache, RecordAfterACallersSweptMatrixSweepsATemporaryCopy) {
  const auto ref = reference();
  zuv::test::TestHost host;
  host.run([&] {
    TestDesign t({{3, zpar_ref, 0}, {2}}, 1, full_model(), zdes_fullrank | zdes_nostd);
    std::vector<double> resp;
    attach(t, resp);
    zdesctx *ctx = t.ctx();
    // The constant 7.0 is no real swept matrix; any sweep of this storage would change it and show
    // up below.
    std::vector<double> mine(21, 7.0);  // a kind-1 matrix of the caller's, no record with it
    ASSERT_NE(zsscpget(ctx, zsscp_sscp, 0), nullptr);
    EXPECT_EQ(zsscpget(ctx, zsscp_store, zsscp_swept, mine.data()), mine.data());
    const auto *rec = static_cast<const zsingdep *>(zsscpget(ctx, zsscp_sing, 0));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(mine, std::vector<double>(21, 7.0));  // the kept kind 1 is not swept again
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(rec->swept[k], 1) << k;
    expect_near(static_cast<const double *>(zsscpget(ctx, zsscp_sscp, 0)), ref.at("sscp"), "sscp kept");
    EXPECT_EQ(feed.passes, 1);
  });
}

TEST(CrossProductsCache, SweepInPlaceTurnsTheSscpNodeIntoTheSweptOne) {
  zuv::test::TestHost host;
  host.run([] {
    TestDesign t({{3, zpar_ref, 0}, {2}}, 1, full_model(), zdes_fullrank | zdes_nostd);
    std::vector<double> resp;
    attach(t, resp);
    zdesctx *ctx = t.ctx();
    // The flag must be set before the sweep is asked for. It lets the sweep overwrite the SSCP
    // instead of keeping both.
    ctx->fitrec.fitflags = 0x01;
    void *sscp = zsscpget(ctx, zsscp_sscp, 0);
    EXPECT_EQ(zsscpget(ctx, zsscp_swept, 0), sscp);
    EXPECT_EQ(feed.passes, 1);
    void *again = zsscpget(ctx, zsscp_sscp, 0);  // the former kind-0 node is kind 1 now
    EXPECT_NE(again, sscp);
    // The plain SSCP was lost in the sweep, so asking for it again costs a second pass over the
    // data.
    EXPECT_EQ(feed.passes, 2);
  });
}

TEST(CrossProductsCache, SizeGuardTripsFromOrder22938) {
  EXPECT_EQ(zsscpbig(22937), 0);
  EXPECT_EQ(zsscpbig(22938), 1);
  EXPECT_EQ(zsscpbig(int64_t{1} << 40), 1);  // no overflow of the arithmetic
  zuv::test::TestHost host;
  int64_t before = -1, after = -1;
  TestDesign *kept = nullptr;
  zuv::Step &step = host.run([&] {
    // Static, because the failing request leaves the lambda early and the pool is still read
    // through kept after the step.
    static TestDesign t({{3, zpar_ref, 0}, {2}}, 1, full_model(), zdes_fullrank | zdes_nostd);
    kept = &t;
    std::vector<double> resp;
    attach(t, resp);
    // The smallest order that zsscpbig rejects: 22936 columns and two responses.
    t.design()->ncols = 22936;  // with two responses: order 22938
    before = t.pool().live();
    zsscpget(t.ctx(), zsscp_sscp, 0);
    after = 0;  // not reached
  });
  ASSERT_TRUE(step.failure().has_value());
  EXPECT_EQ(*step.failure(), 1012);
  EXPECT_NE(host.messages().find("too large"), std::string::npos) << host.messages();
  // Still -1, so the request did not return to the lambda.
  EXPECT_EQ(after, -1);
  EXPECT_EQ(kept->pool().live(), before);  // nothing was allocated
  // The guard acts before the data are rewound, so no pass was begun.
  EXPECT_EQ(feed.passes, 0);
}

}  // namespace
