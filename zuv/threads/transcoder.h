// The session encoding's transcoders (host/extmods.h): UTF-8 or Latin-1 text to UTF-16
// (little-endian) and back. A character that the target cannot hold, or a source sequence
// that is not valid, becomes '?'.
#pragma once

#include <cstdint>

#include "host/extmods.h"
#include "host/hostrec.h"

namespace zuv::threads {

enum class SessionEncoding { utf8, latin1 };

// The encoding an encoding word names ("UTF-8   ", "LATIN1  "); false for any other.
bool encoding_of_word(uint64_t word, SessionEncoding *out);
uint64_t encoding_word(const char (&name)[9]);

// Null for an encoding word this host does not know.
qvtranscoder *make_input_transcoder(uint64_t word);   // session encoding -> UTF-16
qvtranscoder *make_result_transcoder(uint64_t word);  // UTF-16 -> session encoding

// The encoding object's entries +0x78 and +0x80.
void *encoding_input_entry(qvencoding *enc, uint64_t word, int32_t a, int32_t b);
void *encoding_result_entry(qvencoding *enc, uint64_t word, int32_t a, int32_t b);

}  // namespace zuv::threads
