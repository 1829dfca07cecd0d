// Blank-padded texts: a pointer and a length in bytes, the text proper followed by blanks up to
// the length. Trailing blanks carry no meaning and a NUL byte is an ordinary character. A null
// pointer is allowed only with a length of 0 (the empty text).
//
// Text comparisons return 0 when the texts are equal, otherwise plus or minus the 1-based
// position of the first differing byte (the shorter text reading as blanks beyond its end),
// negative when the first text sorts first.
//
// zallsame, zfindchar, zitoa and zsubstr are the library's general text routines: nothing in the
// module calls them.
#pragma once

#include <cstdint>

extern "C" {

// Status of zitoa when the field cannot hold the number.
inline constexpr uint32_t zitoa_overflow = 0x8000200Du;

// Length without trailing blanks (only 0x20 is trimmed); 0 for a null text.
uint64_t zlenblank(const char *text, uint64_t length);

// Byte-order comparison of two blank-padded texts (bytes compare as unsigned values).
int64_t zcmpblank(const char *a, uint64_t lena, const char *b, uint64_t lenb);

// Comparison without regard to letter case, through the host's upper-case table; delegated to
// the host's national-language compare when the session encoding asks for it. options is
// passed on to that compare only.
int32_t zcollcmp(const char *a, int32_t lena, const char *b, int32_t lenb, void *options);

// Justifies the text inside a field of width bytes in place: mode 'L', 'C' or 'R' (either
// case); centring puts the odd blank on the right. Stores the trimmed length and the offset of
// the text's first byte (either out may be null); an all-blank field stores 0 and 0 and is left
// as it is. Any other mode changes nothing and stores the length and the leading blank count.
void zjustify(char *field, int32_t width, char mode, int32_t *trimmed, int32_t *offset);

// Copies min(srclen, capacity) bytes into a field (source and field may overlap). A width >= 0
// asks for a blank-padded field of width bytes; a negative width w (the bitwise complement of
// the capacity) asks for a NUL-terminated copy of at most ~w bytes. A null source gives an
// empty field. Result: the number of bytes copied.
int32_t zfixcpy(const char *source, int64_t srclen, char *field, int32_t width);

// 0-based position of the first occurrence of the pattern, -1 when absent. A pattern length of
// 0 gives 0; a negative one means the pattern is NUL-terminated. An empty text gives -1.
int64_t zsubstr(const char *text, int64_t length, const char *pattern, int64_t patlen);

// 0-based position of the first byte equal to value; -1 when absent or the text is null.
int64_t zfindchar(const char *text, int64_t length, int32_t value);

// 0-based position of the first byte of the text not in the set; -1 when every byte is in the
// set or the text is empty.
int64_t zverify(const char *text, uint64_t length, const char *set, uint64_t setlen);

// 1 when all count bytes equal value (count <= 0 gives 1), else 0.
int32_t zallsame(uint8_t value, const void *data, int64_t count);

// Writes value right-justified in a field of width bytes, blanks in front. Result 0, or
// zitoa_overflow with the field filled with '*' when it is too short (a width below 1 is
// left unwritten).
uint32_t zitoa(int32_t value, char *field, int32_t width);

}  // extern "C"
