// Records of the statement parser: the module's grammar descriptor, the parse control block
// the module hangs on the parse context, the statement handler block, statement nodes with
// their flags and value slots, tokens, statement records and chunked name lists.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- value slots and statement nodes ----------------------------------------------------
// Kinds of value a slot holds (the type byte).
enum qvslot_type : uint8_t {
  qvslot_none = 0,
  qvslot_number = 1,    // n.num
  qvslot_enum = 3,      // an enumeration value in n.count
  qvslot_text = 4,      // a quoted string: n.count bytes at data (NUL-terminated as well)
  qvslot_dataset = 5,   // a data-set handle in n.handle
  qvslot_varlist = 6,   // a growable list of int32 variable numbers
  qvslot_names = 9,     // a chunked name list (struct qvnamechunk) at data
  qvslot_array = 10,    // a growable list of elements of another size
  qvslot_effects = 15,  // a growable list of parsed-effect pointers (8 bytes each)
};

// One value slot, 24 bytes. The parser sets given to 1; the effect parser marks a slot it
// appends to by writing its first two bytes (given = 3, mark = 11), so readers test given
// for non-zero. A growable list (varlist, array, effects) holds n.count elements of
// elemsize bytes at data, with room for n.capacity; qvarradd grows it and may move data.
struct qvstmtslot {
  uint8_t given;  // +0  non-zero when the slot was given
  uint8_t mark;   // +1  second mark byte
  uint8_t type;   // +2  qvslot_type
  uint8_t reserved3;
  int32_t elemsize;  // +4  element size of a growable list
  union {
    double num;    // a number (a host missing value for the missing-value constant)
    void *handle;  // a data-set handle
    struct {
      int32_t count;     // element count, enumeration value or string length
      int32_t capacity;  // room of a growable list, in elements
    };
  } n;         // +8
  void *data;  // +16 list elements, text or the first name chunk
};

// A statement node; the nodes of a step are chained by their first field. The first node
// is the main node: the PROC statement and the simple statements.
struct qvstmt {
  struct qvstmt *next;       // +0
  char name[8];              // +8  statement name, upper case, blank-padded
  struct qvstmtslot *slots;  // +16 value slots 0 to nslots
  int32_t nslots;            // +24 capacity: slots 0..nslots are valid
  int32_t line;              // +28 line of the statement keyword
  int32_t column;            // +32
  int32_t reserved36;
  uint8_t flags[11];  // +40 88 flag bits: flag n is bit 0x80 >> (n % 8) of byte n / 8
  uint8_t reserved51[13];
};

// Kinds of the grammar's actions, as the host parser interprets them.
enum qvact_kind : uint16_t {
  qvact_proc = 1,        // start of the PROC statement
  qvact_stmt = 2,        // start of a statement that writes into the main node
  qvact_node = 3,        // (capacity) opens a node of its own
  qvact_endnode = 4,     // closes the node opened by kind 1 or 3
  qvact_flag = 5,        // (n) sets flag n of the current node
  qvact_value = 6,       // (slot, type [, limit]) the next value token goes to the slot
  qvact_varlist = 8,     // (slot, type) the list that follows goes to the slot
  qvact_listitem = 10,   // (form) a variable-list element has been read
  qvact_dsword = 11,     // a data-set name token follows
  qvact_dsname = 17,     // (slot, mode codes) the data set named goes to the slot
  qvact_dsdefault = 18,  // (codes of kind 17) the default input data set, when none was named
  qvact_numcheck = 20,   // (low [, high]) range of the number that follows
  qvact_newname = 25,    // end of a new output variable name
  qvact_by = 29,         // (part) BY statement: 1 element, 2 DESCENDING, 3 NOTSORTED, 0 end
  qvact_dsmark = 30,     // (code) data-set and option-list markers
  qvact_enum = 33,       // (slot, value) an enumeration
  qvact_name = 34,       // ([1]) a name token follows
  qvact_dsoptions = 36,  // (1 or 2) data-set option list: before and right after "("
  qvact_callback = 39,   // (code [, sub]) calls the module's effect action routine
};

// Types of the lists of kind 8.
enum qvlist_type : uint16_t {
  qvlist_numeric = 1,   // numeric variables only
  qvlist_any = 3,       // variables of any type
  qvlist_newnames = 9,  // new variable names for an output data set
  qvlist_effects = 15,  // model effects, built by the module's effect parser
};

// Types of the values of kind 6.
enum qvvalue_type : uint16_t { qvvalue_number = 1, qvvalue_text = 5 };

// Forms of a variable-list element (kind 10).
enum qvlist_form : uint16_t {
  qvform_name = 1,        // x
  qvform_numbered = 2,    // x1-x5
  qvform_positional = 3,  // a--b
  qvform_numrange = 4,    // a-NUMERIC-b
  qvform_charrange = 5,   // a-CHARACTER-b, a-CHAR-b
  qvform_prefix = 6,      // pre:
  qvform_allnum = 7,      // _NUMERIC_
  qvform_allchar = 8,     // _CHARACTER_, _CHAR_
  qvform_all = 9,         // _ALL_
};

// ---- tokens and statement records ----------------------------------------------------------
// Token classes are the grammar's terminals 1 to 19 (ENDJB, NAMEX, QS, ...); a punctuation
// token carries its terminal number (20 to 27, 150) as its class.
struct qvtoken {
  uint16_t length;   // +0  text length in bytes
  uint16_t cls;      // +2  token class
  int32_t line;      // +4
  const char *text;  // +8  token text as written (not terminated)
  double number;     // +16 value of a numeric, date, time or missing-value token
  int32_t column;    // +24
  int32_t index;     // +28 position in the step's token stream (the host's)
};

// What qvstmtinfo returns for a statement cursor.
struct qvstmtrec {
  void *reserved[6];
  char keyword[32];  // +48 statement keyword, upper case, blank-padded
  int32_t line;
  int32_t column;
};

// ---- chunked name lists --------------------------------------------------------------------
struct qvnamechunk {
  void *reserved0;
  struct qvnamechunk *next;  // +8
  int32_t first;             // +16 index of the first name held (host's)
  int32_t last;              // +20 index of the last name held
  uint8_t names[1000];       // +24 length byte, then text, name after name
};

// ---- statement handler block -----------------------------------------------------------------
typedef int32_t (*qvstmthandler_fn)(void *parse, void *a, void *b);

struct qvstmthandler {
  void *reserved[5];
  qvstmthandler_fn handler;  // +40
  uint8_t reserved48[144];
};

// ---- parse control block (one per step, from the task pool, zero-filled) --------------------
// The effect action routine, called for each action of kind 39: (parse record, code,
// sub-code, current token). The result is not used.
typedef int32_t (*zeffaction_fn)(void *parse, int32_t code, int32_t subcode, void *token);

struct zparsectl {
  struct qvstmt *first;  // +0   first statement node (the main node)
  void *reserved8;
  struct qvstmt *current;  // +16  node being parsed
  int16_t errors;          // +24  error count; the effect parser's failure code
  int16_t reserved26[3];
  void *reserved32[5];
  void *dataset;    // +72  input data set of the step
  int16_t effslot;  // +80  slot that receives the current effect list
  int16_t reserved82[3];
  void *reserved88[9];
  void *effstate;   // +160 effect-parse state of the current PSMODEL statement
  void *procstate;  // +168 the procedure state
  void *reserved176[8];
  void *handle_a;       // +240 from qvprocget2
  void *handle_b;       // +248 from qvprocget1
  uint8_t hostarea[8];  // +256
  void *handle_c;       // +264 from qvprocget3
  void *reserved272[5];
  uint8_t syn;  // +312 parser trace asked for
  uint8_t sem;  // +313 effect trace asked for
  uint8_t reserved314[6];
  zeffaction_fn action;  // +320 routine for actions of kind 39
  void *reserved328[9];
};

// ---- grammar descriptor (328 bytes) ------------------------------------------------------------
struct qvgrammar {
  uint16_t magic;             // +0   1
  uint16_t firstnonterm;      // +2   152: first nonterminal and start symbol
  uint16_t nterminals;        // +4   151
  uint16_t predlen;           // +6   length of the prediction table
  const uint16_t *prodbody;   // +8   production bodies
  const uint16_t *prodstart;  // +16  first word of each production's body
  const uint16_t *prodlhs;    // +24  left side of each production, less firstnonterm
  const int16_t *pred;        // +32  packed prediction table
  const int16_t *preddisp;    // +40  displacement per nonterminal
  const uint16_t *actkind;    // +48  kind of each action
  const uint16_t *actargidx;  // +56  index of each action's argument list (65535: none)
  const uint16_t *actargs;    // +64  action argument lists
  const char *kwpool;         // +72  keyword pool
  const uint16_t *kwoffset;   // +80  offset of each keyword in the pool
  const uint16_t *termnum;    // +88  terminal number of each keyword
  const uint8_t *delcost;     // +96  deletion cost per terminal
  const uint8_t *inscost;     // +104 insertion cost per terminal and nonterminal
  const uint16_t *cheapidx;   // +112 index of each nonterminal's cheapest string
  const uint16_t *cheap;      // +120 cheapest strings
  uint16_t costceiling;       // +128 127
  uint16_t constant63;        // +130 63
  uint16_t cheaplen;          // +132 length of the cheapest-string array, in words
  uint16_t reserved134;
  void *entry_cb2;  // +136 host-callable entry of qvparsecb2's routine
  void *entry_cb1;  // +144 host-callable entry of qvparsecb1's routine
  void *reserved152[5];
  uint32_t ntokclasses;  // +192 19
  uint32_t reserved196;
  void *reserved200[6];
  void *cursor;  // +248 statement cursor
  void *reserved256[9];
};

}  // extern "C"

static_assert(sizeof(qvstmtslot) == 24);
static_assert(offsetof(qvstmtslot, mark) == 1);
static_assert(offsetof(qvstmtslot, type) == 2);
static_assert(offsetof(qvstmtslot, elemsize) == 4);
static_assert(offsetof(qvstmtslot, n) == 8);
static_assert(offsetof(qvstmtslot, n.capacity) == 12);
static_assert(offsetof(qvstmtslot, data) == 16);
static_assert(offsetof(qvstmt, name) == 8);
static_assert(offsetof(qvstmt, flags) == 40);
static_assert(sizeof(qvstmt) == 64);
static_assert(sizeof(qvtoken) == 32);
static_assert(offsetof(qvtoken, text) == 8);
static_assert(offsetof(qvstmtrec, keyword) == 48);
static_assert(offsetof(qvnamechunk, next) == 8);
static_assert(offsetof(qvnamechunk, last) == 20);
static_assert(offsetof(qvnamechunk, names) == 24);
static_assert(sizeof(qvstmthandler) == 192);
static_assert(offsetof(qvstmthandler, handler) == 40);
static_assert(sizeof(zparsectl) == 400);
static_assert(offsetof(zparsectl, current) == 16);
static_assert(offsetof(zparsectl, errors) == 24);
static_assert(offsetof(zparsectl, dataset) == 72);
static_assert(offsetof(zparsectl, effslot) == 80);
static_assert(offsetof(zparsectl, effstate) == 160);
static_assert(offsetof(zparsectl, procstate) == 168);
static_assert(offsetof(zparsectl, handle_a) == 240);
static_assert(offsetof(zparsectl, handle_b) == 248);
static_assert(offsetof(zparsectl, hostarea) == 256);
static_assert(offsetof(zparsectl, handle_c) == 264);
static_assert(offsetof(zparsectl, syn) == 312);
static_assert(offsetof(zparsectl, sem) == 313);
static_assert(offsetof(zparsectl, action) == 320);
static_assert(sizeof(qvgrammar) == 328);
static_assert(offsetof(qvgrammar, prodbody) == 8);
static_assert(offsetof(qvgrammar, cheap) == 120);
static_assert(offsetof(qvgrammar, costceiling) == 128);
static_assert(offsetof(qvgrammar, constant63) == 130);
static_assert(offsetof(qvgrammar, cheaplen) == 132);
static_assert(offsetof(qvgrammar, entry_cb2) == 136);
static_assert(offsetof(qvgrammar, entry_cb1) == 144);
static_assert(offsetof(qvgrammar, ntokclasses) == 192);
static_assert(offsetof(qvgrammar, cursor) == 248);
