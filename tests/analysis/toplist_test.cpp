// The top-N lists: descending values, a tie stays behind the value kept first, a value not
// above the last kept one does not enter, and the ID blocks travel with their entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/toplist.h"
#include "state/state.h"

namespace {

struct Lists {
  static constexpr int n = 3;
  qrn_state s{};
  double vals[2][n], obs[2][n];
  double idnum[2][n][1];
  char idtext[2][n][8];
  char *text[2][n];
  double *num[2][n];
  uint8_t record[8 * qrn_vout_fixed + 16];

  Lists() {
    qrn_toplist &t = s.weights.toplist;
    t.top_n = n;
    for (int l = 0; l < 2; ++l) {
      for (int i = 0; i < n; ++i) {
        vals[l][i] = -1.0, obs[l][i] = 0.0;
        text[l][i] = idtext[l][i];
        num[l][i] = idnum[l][i];
      }
    }
    t.top_val_trt = vals[1], t.top_val_ctl = vals[0];
    t.top_obs_trt = obs[1], t.top_obs_ctl = obs[0];
    t.top_idtext_trt = text[1], t.top_idtext_ctl = text[0];
    t.top_idnum_trt = num[1], t.top_idnum_ctl = num[0];
    s.input.nid = 1;
    s.weights.idtextlen = 8;
    qrn_recview &v = s.work.voutview;
    v.buffer = record;
    for (int i = 0; i < qrn_vout_fixed; ++i) v.slot[i] = reinterpret_cast<double *>(record + 8 * i);
    v.block[qrn_voutb_idnum] = record + 8 * qrn_vout_fixed;
    v.block[qrn_voutb_idtext] = record + 8 * qrn_vout_fixed + 8;
  }

  void offer(int treated, double value, double observation) {
    *s.work.voutview.slot[qrn_vout_obs] = observation;
    const double id = observation * 10;
    std::memcpy(s.work.voutview.block[qrn_voutb_idnum], &id, 8);
    const std::string t = "ID" + std::to_string(static_cast<int>(observation)) + "      ";
    std::memcpy(s.work.voutview.block[qrn_voutb_idtext], t.data(), 8);
    qrn_top_list_insert(&s.input, &s.work, &s.weights, treated, value);
  }

  std::string list(int l) const {
    std::string out;
    for (int i = 0; i < n; ++i) {
      const qrn_toplist &t = s.weights.toplist;
      char **tx = l ? t.top_idtext_trt : t.top_idtext_ctl;
      double **nm = l ? t.top_idnum_trt : t.top_idnum_ctl;
      out += std::to_string(static_cast<int>(vals[l][i])) + "@" + std::to_string(static_cast<int>(obs[l][i]));
      if (obs[l][i] != 0) out += "(" + std::string(tx[i], 3) + "," + std::to_string(static_cast<int>(nm[i][0])) + ")";
      out += i + 1 < n ? " " : "";
    }
    return out;
  }
};

TEST(TopList, KeepsTheLargestInOrderWithTheirIds) {
  Lists l;
  l.offer(1, 5, 1);
  l.offer(1, 7, 2);
  l.offer(1, 5, 3);  // equal to a kept value: behind it
  EXPECT_EQ("7@2(ID2,20) 5@1(ID1,10) 5@3(ID3,30)", l.list(1));
  l.offer(1, 5, 4);  // equal to the last: does not enter
  EXPECT_EQ("7@2(ID2,20) 5@1(ID1,10) 5@3(ID3,30)", l.list(1));
  l.offer(1, 6, 5);  // the last falls off
  EXPECT_EQ("7@2(ID2,20) 6@5(ID5,50) 5@1(ID1,10)", l.list(1));
  EXPECT_EQ("-1@0 -1@0 -1@0", l.list(0));  // the other list is untouched
  l.offer(0, 2, 9);
  EXPECT_EQ("2@9(ID9,90) -1@0 -1@0", l.list(0));
}

TEST(TopList, AnEmptyListTakesNothing) {
  Lists l;
  l.s.weights.toplist.top_n = 0;
  l.offer(1, 5, 1);
  EXPECT_EQ(-1.0, l.vals[1][0]);
}

}  // namespace
