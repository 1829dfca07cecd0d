// Utility files: opening WORK members, rewind, empty, positioned reads, append and seek, bytes
// handed out in place and the memory of a last read given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/services.h"
#include "host/files.h"
#include "tests/support/resident_pages.h"
#include "tests/support/test_host.h"
#include "zuv/data/status.h"
#include "zuv/files/spare_pages.h"
#include "zuv/runtime/step.h"

namespace files_test {

namespace {

using zuv::test::TestHost;

qvufdesc work_member(const char *name) {
  qvufdesc d{};
  std::memcpy(d.library, "WORK    ", 8);
  d.memberlen = 8;
  std::memset(d.member, ' ', 8);
  std::memcpy(d.member, name, std::strlen(name));
  std::memcpy(d.membertype, "UTILITY ", 8);
  d.flags = 0x80000008u;
  return d;
}

void *open_member(const char *name) {
  qvufdesc d = work_member(name);
  void *f = nullptr;
  EXPECT_EQ(0, qvufopen(&f, &d));
  EXPECT_NE(nullptr, f);
  return f;
}

void put(void *f, double v) { EXPECT_EQ(0, qvufwrite(f, &v, 8)); }
double get(void *f) {
  double v = -1;
  EXPECT_EQ(0, qvufread(f, &v, 8));
  return v;
}

TEST(UtilityFiles, RecordsAreAppendedReadBackAndOverwrittenFromTheStart) {
  TestHost t;
  t.run([] {
    void *f = open_member("QRNDATA");
    for (double v : {1.0, 2.0, 3.0}) put(f, v);
    EXPECT_EQ(0, qvufreset(f, 0));
    EXPECT_EQ(1.0, get(f));
    EXPECT_EQ(2.0, get(f));
    // Writing after a rewind overwrites from the start; later records stay behind it.
    EXPECT_EQ(0, qvufreset(f, 0));
    put(f, 10.0);
    EXPECT_EQ(0, qvufreset(f, 0));
    EXPECT_EQ(10.0, get(f));
    EXPECT_EQ(2.0, get(f));
    EXPECT_EQ(3.0, get(f));
    // Reading past the end reads nothing and says so.
    double v = 99;
    EXPECT_EQ(zuv::status::file_end, qvufread(f, &v, 8));
    EXPECT_EQ(99.0, v);
    // Emptying leaves nothing to read; writing then starts a new file.
    EXPECT_EQ(0, qvufreset(f, -2));
    EXPECT_EQ(zuv::status::file_end, qvufread(f, &v, 8));
    put(f, 7.0);
    EXPECT_EQ(0, qvufreset(f, 0));
    EXPECT_EQ(7.0, get(f));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(UtilityFiles, PositionedReadsByResetAndBySeek) {
  TestHost t;
  t.run([] {
    void *f = open_member("QRNCNTL");
    for (int i = 0; i < 5; ++i) put(f, 100.0 + i);
    EXPECT_EQ(0, qvufreset(f, 3 * 8));
    EXPECT_EQ(103.0, get(f));
    EXPECT_EQ(0, qvufseek(f, 8.0));
    EXPECT_EQ(101.0, get(f));
    // The end itself is a position (to append from); beyond it, or a fraction, is not.
    EXPECT_EQ(0, qvufseek(f, 40.0));
    EXPECT_EQ(zuv::status::file_position, qvufseek(f, 48.0));
    EXPECT_EQ(zuv::status::file_position, qvufseek(f, 4.5));
    EXPECT_EQ(zuv::status::file_position, qvufreset(f, 41));
    EXPECT_EQ(zuv::status::file_position, qvufreset(f, -7));
    // A failed positioning leaves the position where it was: appending continues there.
    put(f, 105.0);
    EXPECT_EQ(0, qvufreset(f, 5 * 8));
    EXPECT_EQ(105.0, get(f));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

// Records of an odd length that cross every page and growth boundary, each byte telling where
// it belongs.
uint8_t byte_at(int64_t offset, int round) { return static_cast<uint8_t>(offset * 7 + offset / 4093 + round); }

void write_pattern(void *f, int64_t bytes, int round) {
  std::vector<uint8_t> record(1013);
  for (int64_t at = 0; at < bytes; at += static_cast<int64_t>(record.size())) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(record.size()), bytes - at));
    for (int32_t i = 0; i < n; ++i) record[static_cast<size_t>(i)] = byte_at(at + i, round);
    ASSERT_EQ(0, qvufwrite(f, record.data(), n));
  }
}

// The offset of the first byte that is not the pattern's, or -1 when every byte is.
int64_t first_wrong_byte(void *f, int64_t bytes, int round) {
  EXPECT_EQ(0, qvufreset(f, 0));
  std::vector<uint8_t> chunk(65536);
  for (int64_t at = 0; at < bytes; at += static_cast<int64_t>(chunk.size())) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), bytes - at));
    EXPECT_EQ(0, qvufread(f, chunk.data(), n));
    for (int32_t i = 0; i < n; ++i) {
      if (chunk[static_cast<size_t>(i)] != byte_at(at + i, round)) return at + i;
    }
  }
  uint8_t past;
  EXPECT_EQ(zuv::status::file_end, qvufread(f, &past, 1));
  return -1;
}

TEST(UtilityFiles, LargeFilesKeepEveryByteWhileTheyGrowSideBySideAndAfterEmptying) {
  TestHost t;
  t.run([] {
    constexpr int64_t kBig = 24 << 20, kSmall = 3 << 20;
    void *a = open_member("QRNVOUT");
    void *b = open_member("QRNTEMP");
    // Grown in turns, so that the room of one may have to move past the other's.
    for (int part = 0; part < 4; ++part) {
      write_pattern(a, kBig / 4, 0);
      write_pattern(b, kBig / 4, 1);
    }
    // Written in parts, the files hold the pattern of each part over again.
    const auto parts_hold = [](void *f, int round) {
      EXPECT_EQ(0, qvufreset(f, 0));
      std::vector<uint8_t> part(static_cast<size_t>(kBig / 4));
      for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(0, qvufread(f, part.data(), static_cast<int32_t>(part.size())));
        for (size_t i = 0; i < part.size(); ++i) {
          ASSERT_EQ(byte_at(static_cast<int64_t>(i), round), part[i]) << "part " << p << " byte " << i;
        }
      }
    };
    parts_hold(a, 0);
    parts_hold(b, 1);
    // Emptied and written again, shorter: only the new bytes are there, and the other file is
    // untouched.
    EXPECT_EQ(0, qvufreset(a, -2));
    write_pattern(a, kSmall, 2);
    EXPECT_EQ(-1, first_wrong_byte(a, kSmall, 2));
    parts_hold(b, 1);
    // Emptied and written again, longer than before.
    EXPECT_EQ(0, qvufreset(a, -2));
    write_pattern(a, kBig + kSmall, 3);
    EXPECT_EQ(-1, first_wrong_byte(a, kBig + kSmall, 3));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

using zuv::test::resident_pages;

TEST(UtilityFiles, BytesAreHandedOutWhereTheyLieAndALastReadGivesBackTheirMemory) {
  TestHost t;
  t.run([] {
    constexpr int64_t kBytes = 6 << 20, kBlock = 64 << 10;
    void *f = open_member("QRNLREG");
    write_pattern(f, kBytes, 4);
    EXPECT_EQ(0, qvufreset(f, 0));
    // Block by block in place, each where the one before it ended.
    const uint8_t *start = nullptr;
    for (int64_t at = 0; at < kBytes / 2; at += kBlock) {
      const void *block = nullptr;
      ASSERT_EQ(0, qvufview(f, kBlock, &block));
      const auto *bytes = static_cast<const uint8_t *>(block);
      if (start == nullptr) start = bytes;
      ASSERT_EQ(start + at, bytes);
      for (int64_t i = 0; i < kBlock; ++i) ASSERT_EQ(byte_at(at + i, 4), bytes[i]) << at + i;
    }
    // Half read: the pages before the position go, but for whole huge pages kept for another
    // file that grows (no more than kMaxSpareChunks) and those of a huge page the position
    // lies within, which waits to go whole; those after stay, and reading goes on.
    EXPECT_EQ(0, qvufreset(f, -3));
    const std::vector<bool> pages = resident_pages(start, kBytes);
    const size_t half = pages.size() / 2, page = kBytes / pages.size();
    const auto first = reinterpret_cast<uintptr_t>(start);
    const uintptr_t boundary = (first + kBytes / 2) / zuv::kSpareChunk * zuv::kSpareChunk;
    const size_t gone = boundary > first ? (boundary - first) / page : 0;
    ASSERT_GE(gone, half / 3);
    const size_t kept = zuv::SparePages::shared().kept();
    EXPECT_LE(kept, zuv::kMaxSpareChunks);
    EXPECT_EQ(kept * (zuv::kSpareChunk / page),
              static_cast<size_t>(std::count(pages.begin(), pages.begin() + static_cast<ptrdiff_t>(gone), true)));
    EXPECT_EQ(std::vector<bool>(pages.size() - half, true), std::vector<bool>(pages.begin() + half, pages.end()));
    std::vector<uint8_t> rest(static_cast<size_t>(kBytes / 2));
    ASSERT_EQ(0, qvufread(f, rest.data(), static_cast<int32_t>(rest.size())));
    for (size_t i = 0; i < rest.size(); ++i) ASSERT_EQ(byte_at(kBytes / 2 + static_cast<int64_t>(i), 4), rest[i]) << i;
    // Past the end, or of no length to hand out, nothing is handed out and nothing moves.
    const void *none = &rest;
    EXPECT_EQ(zuv::status::file_end, qvufview(f, 1, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(zuv::status::file_end, qvufview(f, -8, &none));
    EXPECT_EQ(zuv::status::file_end, qvufview(f, 8, nullptr));
    // Given back, then emptied and written again: the file holds the new bytes.
    EXPECT_EQ(0, qvufreset(f, -3));
    EXPECT_EQ(0, qvufreset(f, -2));
    write_pattern(f, kBytes, 5);
    EXPECT_EQ(-1, first_wrong_byte(f, kBytes, 5));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(UtilityFiles, AMemberIsOneFileInAStepAndAnonymousFilesAreEachTheirOwn) {
  TestHost t;
  t.run([] {
    void *a = open_member("QRNTEMP");
    void *b = open_member("qrntemp");
    EXPECT_EQ(a, b);
    void *x = nullptr, *y = nullptr;
    EXPECT_EQ(0, qvufopen(&x, nullptr));
    EXPECT_EQ(0, qvufopen(&y, nullptr));
    EXPECT_NE(x, y);
    EXPECT_EQ(0, qvufclose(x, 1));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
  // Nothing survives the step.
  t.run([] {
    void *a = open_member("QRNTEMP");
    double v;
    EXPECT_EQ(zuv::status::file_end, qvufread(a, &v, 8));
  });
}

TEST(UtilityFiles, DescriptorsOutsideWorkOrNotOfTypeUtilityAreRefused) {
  TestHost t;
  t.run([] {
    struct Case {
      const char *library, *member, *type;
    } cases[] = {{"STUDY   ", "QRNDATA", "UTILITY "},
                 {"WORK    ", "QRNDATA", "DATA    "},
                 {"WORK    ", "../x", "UTILITY "},
                 {"WORK    ", "", "UTILITY "}};
    for (const Case &c : cases) {
      qvufdesc d = work_member(c.member);
      std::memcpy(d.library, c.library, 8);
      std::memcpy(d.membertype, c.type, 8);
      void *f = &d;
      EXPECT_EQ(zuv::status::file_descriptor, qvufopen(&f, &d)) << c.library << c.member << c.type;
      EXPECT_EQ(nullptr, f);
    }
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(UtilityFiles, AHandleThatIsNoOpenFileEndsTheStep) {
  TestHost t;
  t.run([] {
    void *f = open_member("QRNSKIP");
    EXPECT_EQ(0, qvufclose(f, 1));
    double v = 0;
    qvufwrite(f, &v, 8);
  });
  EXPECT_TRUE(t.last_step().failed());
  EXPECT_NE(std::string::npos, t.messages().find("qvufwrite was called with a handle"));
}

}  // namespace

}  // namespace files_test
