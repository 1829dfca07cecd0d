/*
 * Converts text between a session encoding, UTF-8 or Latin-1, and little-endian UTF-16. Making a
 * transcoder picks the encoding from an eight-byte name word, fixes the direction and puts the
 * object on the list of live objects, from which its release entry or the final freeing of
 * leftovers takes it. A conversion then loops over the source, decoding one code point and
 * encoding it for the target, with '?' for what cannot be read or held. Nothing is carried between
 * calls, so a character split over two of them is not joined.
 */
#include "zuv/threads/transcoder.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "host/threads.h"
#include "zuv/runtime/host_class.h"
#include "zuv/threads/live_objects.h"

namespace zuv::threads {
namespace {

constexpr uint32_t kReplacement = '?';

struct Transcoder {
  qvtranscoder record;  // first member
  // The source encoding when to_utf16 is true, otherwise the target's; the other side is UTF-16.
  SessionEncoding encoding;
  bool to_utf16;
};

// The module holds the address of the first member and the host converts it back to the
// object: only a standard-layout class makes the two addresses one.
static_assert(std::is_standard_layout_v<Transcoder>);

HostClass &transcoder_class() {
  static HostClass cls("transcoder");
  return cls;
}

// Reads one character of the source; *used gets its bytes, and false means it was not valid.
bool read_utf8(const uint8_t *s, int64_t n, uint32_t *cp, int64_t *used) {
  // Needs n of at least 1. A failure leaves *used at 1, so reading resumes at the very next byte:
  // a cut-off E2 82 gives two '?', one for each byte.
  const uint8_t b = s[0];
  *used = 1;
  if (b < 0x80) {
    *cp = b;
    return true;
  }
  int len = 0;
  uint32_t min = 0;
  if ((b & 0xE0) == 0xC0) {
    len = 2;
    *cp = b & 0x1F;
    min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3;
    *cp = b & 0x0F;
    min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4;
    *cp = b & 0x07;
    min = 0x10000;
  } else
    return false;
  if (n < len) return false;
  for (int i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return false;
    *cp = (*cp << 6) | (s[i] & 0x3F);
  }
  // Refuses overlong forms, values past the end of Unicode and surrogates: C0 80 decodes to 0,
  // below the two-byte minimum of 0x80.
  if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return false;
  *used = len;
  return true;
}

bool read_utf16(const uint8_t *s, int64_t n, uint32_t *cp, int64_t *used) {
  *used = n < 2 ? n : 2;
  if (n < 2) return false;
  const uint32_t u = s[0] | (s[1] << 8);
  if (u < 0xD800 || u > 0xDFFF) {
    *cp = u;
    return true;
  }
  // A low surrogate on its own, or a high one without its partner, uses up only two bytes, so the
  // unit after it is read again by itself.
  if (u > 0xDBFF || n < 4) return false;
  // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  const uint32_t v = s[2] | (s[3] << 8);
  if (v < 0xDC00 || v > 0xDFFF) return false;
  *cp = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
  *used = 4;
  return true;
}

// The bytes of cp in the target; false when the target cannot hold it.
bool write_char(const Transcoder &t, uint32_t cp, uint8_t *out, int *len) {
  if (t.to_utf16) {
    if (cp >= 0x10000) {
      const uint32_t v = cp - 0x10000;
      const uint32_t hi = 0xD800 + (v >> 10), lo = 0xDC00 + (v & 0x3FF);
      out[0] = static_cast<uint8_t>(hi);
      out[1] = static_cast<uint8_t>(hi >> 8);
      out[2] = static_cast<uint8_t>(lo);
      out[3] = static_cast<uint8_t>(lo >> 8);
      *len = 4;
    } else {
      out[0] = static_cast<uint8_t>(cp);
      out[1] = static_cast<uint8_t>(cp >> 8);
      *len = 2;
    }
    return true;
  }
  if (t.encoding == SessionEncoding::latin1) {
    if (cp > 0xFF) return false;
    out[0] = static_cast<uint8_t>(cp);
    *len = 1;
    return true;
  }
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    *len = 1;
  } else if (cp < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    *len = 2;
  } else if (cp < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    *len = 3;
  } else {
    out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    *len = 4;
  }
  return true;
}

uint32_t transcode(qvtranscoder *rec, const void *source, int64_t bytes, void *dest, int64_t capacity, int64_t *written,
                   void *) {
  if (written != nullptr) *written = 0;
  if (rec == nullptr || (source == nullptr && bytes > 0) || (dest == nullptr && capacity > 0) || bytes < 0 ||
      capacity < 0 || written == nullptr) {
    return qvst_kernel_badarg;
  }
  const Transcoder &t = *reinterpret_cast<Transcoder *>(rec);
  const auto *s = static_cast<const uint8_t *>(source);
  auto *d = static_cast<uint8_t *>(dest);
  uint32_t status = 0;
  int64_t at = 0, out = 0;
  while (at < bytes) {
    uint32_t cp = 0;
    int64_t used = 1;
    bool ok;
    // A Latin-1 byte is its own code point, so that case cannot fail and used stays 1.
    if (t.to_utf16)
      ok = t.encoding == SessionEncoding::latin1 ? (cp = s[at], true) : read_utf8(s + at, bytes - at, &cp, &used);
    else
      ok = read_utf16(s + at, bytes - at, &cp, &used);
    uint8_t buf[4];
    int len = 0;
    if (!ok || !write_char(t, cp, buf, &len)) {
      // Every target can hold '?', so this second call cannot fail and its result is ignored.
      write_char(t, kReplacement, buf, &len);
      status = qvst_xc_subst;
    }
    // Only whole characters are stored. Running out of room takes the place of an earlier
    // substitution status.
    if (out + len > capacity) {
      *written = out;
      return qvst_xc_room;
    }
    std::memcpy(d + out, buf, static_cast<size_t>(len));
    out += len;
    at += used;
  }
  *written = out;
  return status;
}

void delete_transcoder(void *object) { delete static_cast<Transcoder *>(object); }

void release(qvtranscoder *t) {
  // Only the call that takes the object off the list deletes it, so a repeated release does not
  // free it twice.
  if (t != nullptr && forget_alive(t)) delete_transcoder(t);
}

qvtranscoder *make(uint64_t word, bool to_utf16) {
  SessionEncoding e;
  if (!encoding_of_word(word, &e)) return nullptr;
  auto *t = new (std::nothrow) Transcoder{};
  if (t == nullptr) return nullptr;
  t->record.cls = transcoder_class().record();
  t->record.release = release;
  t->record.transcode = transcode;
  t->encoding = e;
  t->to_utf16 = to_utf16;
  keep_alive(t, delete_transcoder);
  return &t->record;
}

}  // namespace

// The array type admits only literals of eight characters; their closing null is not copied.
uint64_t encoding_word(const char (&name)[9]) {
  uint64_t w = 0;
  std::memcpy(&w, name, 8);
  return w;
}

// The match is exact, with case and padding blanks included; *out is left alone when it fails.
bool encoding_of_word(uint64_t word, SessionEncoding *out) {
  if (word == encoding_word("UTF-8   ")) {
    *out = SessionEncoding::utf8;
    return true;
  }
  if (word == encoding_word("LATIN1  ")) {
    *out = SessionEncoding::latin1;
    return true;
  }
  return false;
}

qvtranscoder *make_input_transcoder(uint64_t word) { return make(word, true); }
qvtranscoder *make_result_transcoder(uint64_t word) { return make(word, false); }

void *encoding_input_entry(qvencoding *, uint64_t word, int32_t, int32_t) { return make_input_transcoder(word); }
void *encoding_result_entry(qvencoding *, uint64_t word, int32_t, int32_t) { return make_result_transcoder(word); }

}  // namespace zuv::threads
