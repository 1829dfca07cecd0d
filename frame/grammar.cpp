// The grammar descriptor: a constant template completed with the addresses of the tables
// that tools/gengrammar.py makes from frame/quarnel.grammar.
#include "frame/grammar.h"

#include <cstring>

#include "base/globals.h"
#include "base/services.h"
#include "grammar_tables.h"
#include "host/failure.h"

namespace {

// Allocation flags of the descriptor block.
constexpr uint32_t kDescriptorFlags = 0x2004;

// Values the parser expects at fixed places of the descriptor.
constexpr uint16_t kMagic = 1;
constexpr uint16_t kConstant63 = 63;

qvgrammar descriptor_template() {
  qvgrammar t;
  std::memset(&t, 0, sizeof t);
  t.magic = kMagic;
  t.firstnonterm = qrn_firstnonterm;
  t.nterminals = qrn_nterminals;
  t.predlen = qrn_predlen;
  t.costceiling = qrn_costceiling;
  t.constant63 = kConstant63;
  t.cheaplen = qrn_insstrlen;
  t.ntokclasses = qrn_tokclasses;
  return t;
}

}  // namespace

extern "C" int32_t zgramdump(void) { return 0; }

extern "C" qvgrammar *qrn_grammar_desc(void) {
  zpool *pool = qrn_host->task->pool;
  auto *desc = static_cast<qvgrammar *>(pool->alloc(pool, sizeof(qvgrammar), kDescriptorFlags));
  if (desc == nullptr) {
    qvfail(qvrc_nomem, 0);
    return nullptr;
  }
  const qvgrammar t = descriptor_template();
  std::memcpy(desc, &t, sizeof t);
  desc->prodbody = qrn_prodbody;
  desc->prodstart = qrn_prodstart;
  desc->prodlhs = qrn_prodlhs;
  desc->pred = qrn_predtab;
  desc->preddisp = qrn_predbase;
  desc->actkind = qrn_actkind;
  desc->actargidx = qrn_actargidx;
  desc->actargs = qrn_actargs;
  desc->kwpool = qrn_kwpool;
  desc->kwoffset = qrn_kwoffset;
  desc->termnum = qrn_kwterm;
  desc->delcost = qrn_delcost;
  desc->inscost = qrn_inscost;
  desc->cheapidx = qrn_insidx;
  desc->cheap = qrn_insstr;
  if (zgramdump()) qvparsedump(qrn_tokclasses, qrn_nterminals, qrn_kwpoolbytes, desc);
  return desc;
}
