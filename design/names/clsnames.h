// Naming records of the full column-naming pass: one variable record per CLASS variable and per
// constructed effect with a chain of level records, one record per continuous variable and one
// per design column. zcnlevnames turns each level into a column name, a column label and a
// final name; zcneffnames then assembles each column's name and label from its members.
//
// N is the host's longest variable name (qvnamemax, at most 32): names are held in 32-character
// fields of which the first N are used, labels in 256-character fields; every text is
// blank-padded and its length is its length without trailing blanks.
#pragma once

#include <cstdint>

#include "host/hostrec.h"

extern "C" {

inline constexpr int32_t zcn_namefield = 32;
inline constexpr int32_t zcn_labelfield = 256;

// A counted text; a null text means the record's default separator.
struct zcnsep {
  int32_t len;
  const char *text;
};

struct zcnlevel;

struct zcnvar {
  char name[zcn_namefield];
  char reflev[zcn_namefield];    // read only by the dump
  char workbuf[zcn_labelfield];  // labels are composed here
  char label[zcn_labelfield];    // the variable's label, its name when it has none
  int32_t nfl;                   // format length of the values: sets the default name prefix
  int32_t nflen;
  int32_t cprefix;   // name characters that open column names; -1 default rule
  int32_t lprefix;   // label characters that open labels; -1 whole label, balanced
  int32_t namelim;   // limit of the default prefix rule; 0 or less: N
  zcnsep sepnv;      // between variable label and level label; null: one blank
  zcnlevel *levels;  // first level; the levels lie in one array, chained
  char name2[zcn_namefield];
  char order;
  int32_t varnum, nclasses, classnum, index;
  uint8_t numeric;  // level labels are formatted numbers
  uint8_t reflevfound, firstinfun, orthcoding;
};

struct zcnlevel {
  zcnlevel *next;
  char class_[zcn_namefield];  // the level's formatted text
  char label[zcn_labelfield];
  char colname[zcn_namefield];  // parameterization pattern or copy of the formatted text
  char collabel[zcn_labelfield];
  zcnvar *owner;
  char finalname[zcn_namefield];  // name prefix and level text as a valid name
  double freq;
  uint8_t addflag;
};

struct zcnquant {
  char name[zcn_namefield];
  char label[zcn_labelfield];
};

struct zcneff {
  char name[zcn_namefield];
  char label[zcn_labelfield];
  zcnlevel **levels;  // constructed members, then crossed, then nested CLASS members
  zcnquant **quants;
  int32_t nways;
  int32_t nquant;
  int32_t ncrossed;    // leading entries of levels that are not nested
  zcnsep sepint;       // between the members' labels; null: " * "
  uint8_t quantfirst;  // the continuous part comes first
  int32_t funcnum, effectnum;
};

// count variable records in one zero-filled block with blank texts and default prefixes; null
// when the pool cannot supply it or count is not positive.
zcnvar *zcnalloc(int32_t count, zpool *pool);

// Completes the levels of count consecutive variable records.
void zcnlevnames(zcnvar *records, int32_t count);

// Names and labels of count consecutive column records; zcnlevnames must have run on every
// variable record they point into.
void zcneffnames(zcneff *records, int32_t count);

// With usehost the host's name repair; otherwise the text is left-justified, blanked from its
// first NUL and numeric-looking texts are made name-like (result 0).
int32_t zcnvalidname(void *context, char *text, int32_t length, int32_t usehost);

// Writes n characters of text into every record's name: ending at its length when overwrite
// is set, else after it when they fit within width, else at its end.
void zcnshift(zcneff *records, int32_t count, int32_t width, const char *text, int32_t n, int32_t overwrite);

// The non-blank characters of a, then of b, into a blank destination of width characters.
void zcnsqueeze(char *dest, const char *a, const char *b, int32_t width, int32_t lena, int32_t lenb);

// A name field left-justified into another: from its first non-blank up to a NUL or N.
void zcnleft(const char *source, char *dest);

// Joins piece to a fixed-width text with the separator between two non-empty texts; what
// goes beyond width is dropped.
void zcnappend(char *text, const char *piece, int32_t width, int32_t piecewidth, const char *sep, int32_t seplen);

// Debug listings in the host log; both return 0.
int32_t zcneffdump(const zcneff *records, int32_t count);
int32_t zcnvardump(const zcnvar *records, int32_t count);

}  // extern "C"
