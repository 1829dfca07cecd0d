// Records of the module file that the host reads after loading it: the image-information
// record, the module descriptor and the version-compatibility block.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef void (*qvprocentry)(void);

// Module descriptor: how the host recognises the module and finds the procedure entry.
struct qvmoddesc {
  uint16_t zero0;     // 0
  uint16_t allbits;   // 0xFFFF
  uint32_t size1;     // 1024
  uint32_t size2;     // 1024
  char name[8];       // "zuvquarn", no terminator
  uint32_t zero20;    // 0
  qvprocentry entry;  // the procedure entry qrn_main
  uint32_t word32;    // 3
  uint32_t word36;    // 9683
  uint32_t word40;    // 0x2201C381
  uint32_t word44;    // 15
};

// Version-compatibility block: seventeen words then nine zero words.
struct qvverblock {
  const char *release_stamp;      // word 0 (18 characters)
  const char *build_branch;       // word 1
  const char *empty2;             // word 2
  uint64_t build_time;            // word 3: seconds since 1970-01-01 00:00 UTC
  const char *component;          // word 4 (4 letters)
  const char *short_stamp;        // word 5 (7 characters, scrambled)
  const char *component_copy;     // word 6
  const char *stamp20;            // word 7 (20 characters, scrambled)
  const char *empty8;             // word 8
  const char *version_word;       // word 9: "version"
  const char *separator;          // word 10: "::"
  const char *empty11;            // word 11
  const char *hotfix_field;       // word 12
  const char *stamp12;            // word 13 (12 characters, scrambled)
  const char *image_description;  // word 14
  const char *build_host;         // word 15 (5 characters)
  const char *build_datetime;     // word 16
  uint64_t zero[9];               // words 17 to 25
};

// Image-information record returned by mcn_main.
struct qvimageinfo {
  char marker[24];                      // "Zuv_Image_Information=" and two NULs
  uint32_t magic;                       // 0xB0BDEBED
  uint32_t word28;                      // 8
  char release[6];                      // short release text
  char release_stamp[20];               // release stamp text
  char build_date[30];                  // "Mon D YYYY"
  const qvmoddesc *const *descriptors;  // points at descriptor_list below
  const char *legal_notice;
  char code[8];                         // "001"
  const qvmoddesc *descriptor_list[2];  // one descriptor, then null
  qvverblock version;
};

typedef qvimageinfo *(*qvmcnmain)(struct qvhost *host, void *module_handle);
typedef int32_t (*qvvercn1fn)(void *buffer);

}  // extern "C"

static_assert(sizeof(qvmoddesc) == 48);
static_assert(offsetof(qvmoddesc, size1) == 4);
static_assert(offsetof(qvmoddesc, name) == 12);
static_assert(offsetof(qvmoddesc, zero20) == 20);
static_assert(offsetof(qvmoddesc, entry) == 24);
static_assert(offsetof(qvmoddesc, word32) == 32);
static_assert(offsetof(qvmoddesc, word44) == 44);

static_assert(sizeof(qvverblock) == 208);
static_assert(offsetof(qvverblock, build_time) == 24);
static_assert(offsetof(qvverblock, build_datetime) == 128);
static_assert(offsetof(qvverblock, zero) == 136);

static_assert(sizeof(qvimageinfo) == 336);
static_assert(offsetof(qvimageinfo, magic) == 24);
static_assert(offsetof(qvimageinfo, word28) == 28);
static_assert(offsetof(qvimageinfo, release) == 32);
static_assert(offsetof(qvimageinfo, release_stamp) == 38);
static_assert(offsetof(qvimageinfo, build_date) == 58);
static_assert(offsetof(qvimageinfo, descriptors) == 88);
static_assert(offsetof(qvimageinfo, legal_notice) == 96);
static_assert(offsetof(qvimageinfo, code) == 104);
static_assert(offsetof(qvimageinfo, descriptor_list) == 112);
static_assert(offsetof(qvimageinfo, version) == 128);
