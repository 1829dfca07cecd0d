// "qvlevels" and "qvformat": the level hash, the format context, and formatting by many
// workers at once with format objects of their own, byte for byte as a record map's
// formatted field gives the same values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/services.h"
#include "host/extmods.h"
#include "tests/zuv/data/data_support.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::DataHost;
using zuv::test::TestHost;

// Fetches a module through the test host's kernel record. The length counts the UTF-16 units of
// the name, 8 for both names used here. The pointer comes back untyped, so the caller must cast it
// to the record type that goes with the name, and release the module when done.
void *load(TestHost &t, const char16_t *name, int32_t length) {
  qvkernel *k = t.host().kernel().record();
  return k->load(k, name, length, nullptr);
}

TEST(LevelHash, KeysMapToTheirValuesAndTheFirstValueOfAKeyStays) {
  TestHost t;
  t.run([&] {
    auto *m = static_cast<qvhashmodule *>(load(t, u"qvlevels", 8));
    ASSERT_NE(nullptr, m);
    qvhashspec spec{};
    // The sizes must agree with what the test passes to add and find: a four-byte int32_t as the
    // value and eight characters of key.
    spec.valuelen = 4;
    spec.keylen = 8;
    spec.sizebits = 12;
    qvmemkb(&spec.memkb);
    qvhash *h = m->create(m, &spec, nullptr, nullptr);
    ASSERT_NE(nullptr, h);
    std::vector<void *> stored;
    for (int32_t level = 1; level <= 5000; ++level) {
      char key[12];
      // Right-aligned in eight columns, so every key fills the key length exactly: level 1 gives
      // seven blanks and "7", level 5000 gives "   35000". The terminator is the ninth byte and is
      // not part of the key.
      std::snprintf(key, sizeof key, "%8d", level * 7);
      ASSERT_EQ(0, h->add(h, &level, key, 8));
      void *v = nullptr;
      ASSERT_EQ(0, h->find(h, key, 8, &v));
      // Remembers where the value lay right after its insertion, for the comparison in the second
      // loop.
      stored.push_back(v);
    }
    // Stored values keep their place while the hash grows.
    for (int32_t level = 1; level <= 5000; ++level) {
      char key[12];
      std::snprintf(key, sizeof key, "%8d", level * 7);
      void *v = nullptr;
      ASSERT_EQ(0, h->find(h, key, 8, &v));
      EXPECT_EQ(stored[static_cast<size_t>(level - 1)], v);
      int32_t got;
      // Copying the four bytes out makes no assumption about how the stored value is aligned.
      std::memcpy(&got, v, 4);
      EXPECT_EQ(level, got);
    }
    const int32_t other = -1;
    // This is the key of level 1. Adding it again returns 1, and the lookup below must still give
    // 1, not -1.
    EXPECT_EQ(1, h->add(h, &other, "       7", 8));
    void *v = nullptr;
    ASSERT_EQ(0, h->find(h, "       7", 8, &v));
    EXPECT_EQ(1, *static_cast<int32_t *>(v));
    // 8 is no multiple of 7, so the key was not added. The pointer still holds the previous hit,
    // which shows that a miss sets it to null.
    EXPECT_EQ(1, h->find(h, "       8", 8, &v));
    EXPECT_EQ(nullptr, v);
    EXPECT_EQ(1, h->find(h, "       7", 7, &v));  // the length is part of the key
    // The hash goes before the module that created it.
    h->destroy(h);
    m->head.release(&m->head);
  });
  // A failing ASSERT inside the lambda leaves only the lambda, so this check runs in that case
  // too.
  EXPECT_FALSE(t.last_step().failed());
}

TEST(FormatModule, TheContextKeepsItsLocaleAndIsReleasedThroughEitherEntry) {
  TestHost t;
  t.run([&] {
    auto *m = static_cast<qvfmtmodule *>(load(t, u"qvformat", 8));
    ASSERT_NE(nullptr, m);
    // Each pass needs a context of its own, because the first one is gone after its release.
    for (bool through_ops : {false, true}) {
      qvfmtcontext *c = m->make_context(m);
      ASSERT_NE(nullptr, c);
      c->ops->set_locale(c, qvlocale());
      EXPECT_EQ(qvlocale(), c->locale);
      if (through_ops)
        c->ops->release(c);
      else
        c->release(c);
    }
    m->head.release(&m->head);
  });
  EXPECT_FALSE(t.last_step().failed());
}

// What each worker formats: the rows of STUDY.FMTCASES, every variable, at its format width.
struct Expected {
  int32_t varnum;
  bool numeric;
  // Also the number of bytes the variable takes in the record map's output.
  int32_t width;
  int32_t decimals;
  int32_t length;
  std::vector<std::string> raw;    // the values, as bytes
  std::vector<std::string> texts;  // what a record map's formatted field holds
};

TEST(FormatModule, WorkersFormatWithObjectsOfTheirOwnAsARecordMapDoes) {
  DataHost t;
  t.run([&] {
    zuv::Dataset *ds = zuv::test::open_or_fail("STUDY", "FMTCASES");
    ASSERT_NE(nullptr, ds);
    void *module = load(t, u"qvformat", 8);
    ASSERT_NE(nullptr, module);
    // Variables are numbered from 1 to this count, while the vectors below are indexed from 0.
    const int32_t nvars = static_cast<int32_t>(qvdsinfo(ds, qvdsinfo_nvars, nullptr));
    std::vector<Expected> vars;
    for (int32_t n = 1; n <= nvars; ++n) {
      qvvardesc *d = nullptr;
      qvvarinfo(ds, n, &d);
      vars.push_back({n, d->type == qvvar_num, d->fmtwidth, d->fmtdec, d->length, {}, {}});
    }
    // The reference: a record map with one formatted field per variable, row by row.
    void *map = nullptr;
    ASSERT_EQ(0, qvmapnew(ds, nvars, &map));
    int32_t offset = 0;
    std::vector<int32_t> offsets;
    for (const Expected &e : vars) {
      // Fields lie back to back: widths of 8 and 5 would give offsets 0 and 8 and a record of 13
      // bytes.
      offsets.push_back(offset);
      qvmapvar(map, e.varnum, offset, nullptr, e.width, qvmap_formatted, 0, 0);
      offset += e.width;
    }
    qvmapdone(map);
    qvdsrewind(ds, 66);
    qvdsreqblk req{};
    req.dataset = ds;
    req.code = qvreq_next;
    while (qvdsreq(&req) == 0 && req.obs != nullptr) {
      // A byte that the map leaves unwritten stays "#" and so shows up in the expected text.
      std::string record(static_cast<size_t>(offset), '#');
      qvmapget(map, record.data());
      for (size_t i = 0; i < vars.size(); ++i) {
        Expected &e = vars[i];
        e.texts.push_back(record.substr(static_cast<size_t>(offsets[i]), static_cast<size_t>(e.width)));
        // A numeric value is kept as the eight bytes of its double, a character value at the
        // variable's full length.
        std::string raw(e.numeric ? 8 : static_cast<size_t>(e.length), ' ');
        if (e.numeric) {
          double x;
          qvgetnum(ds, e.varnum, &x);
          std::memcpy(raw.data(), &x, 8);
        } else {
          qvgetchar(ds, e.varnum, e.length, raw.data());
        }
        e.raw.push_back(raw);
      }
    }
    qvmapfree(map);
    // Without rows the workers would compare nothing and the test would pass, so at least eleven
    // are required.
    ASSERT_GT(vars.front().texts.size(), 10u);

    // One set of bound objects per worker, bound on this thread as the format pool does.
    constexpr int kWorkers = 8;
    // Indexed by worker, then by position in vars. Workers write their inputs and output pointers
    // into these objects, so two threads must not share one.
    std::vector<std::vector<qvfmtobject *>> objects(kWorkers);
    std::vector<uint32_t> handles;
    for (auto &set : objects) {
      for (const Expected &e : vars) {
        int32_t n = e.varnum;
        qvfmtbind(nullptr, qvlocale(), ds, 70, &n, 1, 0, module);
        qvvardesc *d = nullptr;
        qvvarinfo(ds, n, &d);
        // The descriptor has one place for the object, and the next set binds the same variable
        // again, so object and handle are picked up right after the bind.
        set.push_back(static_cast<qvfmtobject *>(d->fmtobject));
        handles.push_back(d->fmthandle);
      }
    }
    // Each thread changes only its own element, so the counters need no lock. They are read after
    // the join.
    std::vector<int> mismatches(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      // The worker number is captured by value because the loop goes on changing it. The rest is
      // captured by reference and outlives the threads, which are joined below.
      workers.emplace_back([&, w] {
        char out[64];
        for (int round = 0; round < 50; ++round) {
          for (size_t i = 0; i < vars.size(); ++i) {
            const Expected &e = vars[i];
            qvfmtobject *o = objects[static_cast<size_t>(w)][i];
            for (size_t r = 0; r < e.raw.size(); ++r) {
              // The object gets a pointer into the shared expected values, which stay unchanged
              // while the workers run.
              o->value = e.raw[r].data();
              o->valuelen = static_cast<int32_t>(e.raw[r].size());
              o->width = e.width;
              o->decimals = e.numeric ? e.decimals : 0;
              o->out = out;
              o->outcap = sizeof out;
              o->scratch = 0;
              // The output length is read only after a successful call. Comparing whole strings
              // also catches a text that is right but too short or too long.
              if (o->format(o, 0) != 0 || std::string(out, static_cast<size_t>(o->outlen)) != e.texts[r]) {
                ++mismatches[static_cast<size_t>(w)];
              }
            }
          }
        }
      });
    }
    // Joining comes before the counters are read and the handles freed, since a running worker
    // still uses both.
    for (auto &th : workers) th.join();
    for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(0, mismatches[static_cast<size_t>(w)]) << "worker " << w;
    for (uint32_t h : handles) qvfmtfree(h);
    static_cast<qvxmodule *>(module)->release(static_cast<qvxmodule *>(module));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

}  // namespace
