// The text helpers of the naming records and their log dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "design/names/clsnames.h"
#include "tests/design/names/clsnames_fixture.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/log.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

using design_test::trimmed;

// Gives a text the fixed, blank-filled width that the naming helpers work on; resize also cuts a
// longer text, so expected values must fit the width.
std::string padded(const std::string &text, size_t width) {
  std::string s = text;
  s.resize(width, ' ');
  return s;
}

TEST(ClassNameTexts, AppendJoinsWithinTheWidth) {
  struct Case {
    std::string text;
    int32_t width;
    std::string piece;
    int32_t piecewidth;
    const char *sep;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"abc", 10, "de", 2, " * ", "abc * de"},
      {"", 10, "de", 2, " * ", "de"},              // no separator before the first piece
      {"abc", 10, "", 0, " * ", "abc"},            // nor after the last
      {"abc", 10, "defgh", 2, " * ", "abc * de"},  // the piece within its width
      {"abc", 7, "defgh", 5, " * ", "abc * d"},    // cut at the width
      {"abc", 5, "de", 2, " * ", "abc *"},         // the width reached inside the separator
      {"abcde", 5, "de", 2, " * ", "abcde"},       // no room at all
      {"ab  ", 10, "c ", 2, "-", "ab-c"},          // both without their trailing blanks
  };
  for (const Case &c : cases) {
    std::string text = padded(c.text, static_cast<size_t>(c.width));
    std::string piece = padded(c.piece, static_cast<size_t>(c.piecewidth));
    zcnappend(text.data(), piece.data(), c.width, c.piecewidth, c.sep, static_cast<int32_t>(std::strlen(c.sep)));
    // Comparing the whole width also catches stray bytes after the joined text. With "abc", width
    // 7 and a separator of 3, one column is left, so only "d" of the piece goes in.
    EXPECT_EQ(padded(c.out, static_cast<size_t>(c.width)), text) << "[" << c.text << "] + [" << c.piece << "]";
  }
}

TEST(ClassNameTexts, SqueezeKeepsTheNonBlankCharacters) {
  char dest[10];
  // The numbers are the destination width and the two text lengths; 3 and 4 must change with the
  // literals.
  zcnsqueeze(dest, "a b", "c  d", 10, 3, 4);
  EXPECT_EQ(padded("abcd", 10), std::string(dest, 10));
  // A destination filled by the first text never reads the second.
  zcnsqueeze(dest, "a b c d", nullptr, 3, 7, 5);
  // "a b c d" squeezes to four characters, one more than the destination takes, so the "d" is
  // dropped.
  EXPECT_EQ("abc", std::string(dest, 3));
}

TEST(ClassNameTexts, LeftJustifyAndShiftNames) {
  zuv::test::TestHost host;
  // zcnleft is given no length; the 8-byte arrays below match the name limit set here, so change
  // them together.
  host.session().set_setting("_testnamemax", "8");
  host.run([] {
    char dest[8];
    zcnleft(padded("   abc", 8).data(), dest);
    EXPECT_EQ(padded("abc", 8), std::string(dest, 8));
    // The explicit length of 8 keeps the bytes behind the NUL; built from the bare literal, the
    // string would end at "ab" and the test would prove nothing about them.
    zcnleft(std::string(" ab\0zzzz", 8).data(), dest);  // up to the NUL
    EXPECT_EQ(padded("ab", 8), std::string(dest, 8));
    char same[] = "  xy    ";
    zcnleft(same, same);
    EXPECT_EQ(padded("xy", 8), std::string(same, 8));

    struct Case {
      int32_t width, overwrite, n;
      std::vector<std::string> out;
    };
    // "abcdefg" plus two characters needs 9 of 8 columns, so "XY" lands on columns 7 and 8 and "g"
    // is lost; with overwrite set it replaces "fg" and the length stays 7.
    const std::vector<Case> cases = {
        {8, 0, 2, {"abXY", "abcdefXY"}},  // after the name, else at the end of the width
        {8, 1, 2, {"XY", "abcdeXY"}},     // over the name's last characters
        {0, 0, 2, {"abXY", "abcdefXY"}},  // width 0: N
        {8, 0, 9, {"ab", "abcdefg"}},     // wider than the width: nothing written
    };
    for (const Case &c : cases) {
      zcneff cols[2]{};
      std::memcpy(cols[0].name, padded("ab", 32).data(), 32);
      std::memcpy(cols[1].name, padded("abcdefg", 32).data(), 32);
      zcnshift(cols, 2, c.width, "XYZXYZXYZ", c.n, c.overwrite);
      EXPECT_EQ(c.out[0], trimmed(cols[0].name, 32)) << c.width << " " << c.overwrite << " " << c.n;
      EXPECT_EQ(c.out[1], trimmed(cols[1].name, 32)) << c.width << " " << c.overwrite << " " << c.n;
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// Sixteen upper-case hex digits, as the dump prints the next link; a null pointer gives sixteen
// zeros.
std::string pointer(const void *p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return buf;
}

TEST(ClassNameTexts, Dumps) {
  zuv::test::TestHost host;
  host.log().set_echo(false);
  host.session().set_setting("_testnamemax", "8");
  // Declared outside the step because the expected text needs the address of lev[1] after the step
  // has ended; v comes from a pool local to the step and must not be used there.
  zcnlevel lev[2]{};
  zcnquant quant{};
  host.run([&] {
    zuv::test::TestPool pool;
    // cprefix and lprefix are left alone below, yet the dump must show -1, so the values of a
    // fresh record are checked too.
    zcnvar *v = zcnalloc(1, pool.pool());
    std::memcpy(v->name, "grp     ", 8);
    std::memcpy(v->label, "Group", 5);
    v->nfl = 6, v->order = 'M', v->varnum = 3, v->nclasses = 2, v->numeric = 1;
    v->sepnv = zcnsep{3, " = "};
    for (int i = 0; i < 2; ++i) {
      std::memset(lev[i].class_, ' ', 32);
      std::memset(lev[i].label, ' ', 256);
      lev[i].class_[0] = static_cast<char>('a' + i);
      std::memcpy(lev[i].label, i == 0 ? "Group a" : "Group b", 7);
      lev[i].freq = 2.5 + i;
      lev[i].owner = v;
    }
    lev[0].next = &lev[1];
    lev[1].addflag = 1;
    v->levels = lev;
    std::memcpy(quant.name, "x       ", 8);
    // The column points at the second level only, and its owner link is what leads the dump from
    // "b" back to "grp".
    zcnlevel *members[] = {&lev[1]};
    zcnquant *quants[] = {&quant};
    zcneff cols[2]{};
    std::memcpy(cols[0].name, "grpb    ", 8);
    cols[0].levels = members, cols[0].nways = 1, cols[0].funcnum = 1, cols[0].effectnum = 12;
    std::memcpy(cols[1].name, "x       ", 8);
    // nways stays 0 here while the dump shows 1 in that place, so the quant count has to enter
    // that number.
    cols[1].quants = quants, cols[1].nquant = 1, cols[1].sepint = zcnsep{1, "*"};
    host.log().clear_transcript();
    EXPECT_EQ(0, zcnvardump(v, 1));
    EXPECT_EQ(0, zcneffdump(cols, 2));
  });
  ASSERT_FALSE(host.last_step().failed()) << host.messages();
  const std::string rule(51, '-');
  // Spliced together because the level addresses can differ from run to run; the last level has a
  // null link.
  const std::string expect =
      rule +
      "\nname     = grp     .\nreflev   = .\nlabel    = Group.\nnfl      = 6.\nnflen    = 0.\n"
      "cprefix  = -1.\nlprefix  = -1.\nsepnv    =  = .\norder    = M.\nvarnum   = 3.\nnclasses = 2.\n"
      "classnum = 0.\nindex    = 0.\nnumeric  = 1.\nreflevfound= 0.\nfirstinfun= 0.\northcoding= 0.\n" +
      rule +
      "\n  class    = a       .\n  label    = Group a.\n  freq     = 2.5.\n   addflag = 0.\n"
      "  next     = " +
      pointer(&lev[1]) + ".\n" + rule +
      "\n  class    = b       .\n  label    = Group b.\n  freq     = 3.5.\n   addflag = 1.\n"
      "  next     = " +
      pointer(nullptr) + ".\n" + rule + "\n" + rule + "\nName (func num,effect num,nways) -> vars -> levels\n" + rule +
      "\n"
      "CLASS: grpb     (1    ,12   ,1    ) -> grp      -> b       \nsepint   = .\n"
      "QUANT: x        (0    ,0    ,1    ) -> x       \nsepint   = *.\n" +
      rule + "\n";
  EXPECT_EQ(expect, host.log().transcript());
}

}  // namespace
