/*
 * Delivers calls to host objects in three ways: by selector through the class chain (objsend), by
 * fixed class slot (objslot), or through the object's direct entry (objinvoke). An object's first
 * word is its class pointer, which the first two rely on. They return statuses and report nothing
 * themselves; chkobjrc is the separate step that reports a failure and ends the work.
 */
#include "base/objmsg.h"

#include "base/globals.h"
#include "base/services.h"
#include "host/failure.h"

extern "C" {

uint32_t objsend(void *object, const qvclass *cls, uint32_t selector, int32_t n, qvitem *items) {
  if (cls == nullptr) cls = *static_cast<const qvclass *const *>(object);
  // The selector is looked up afresh at every send: the host may change its classes.
  for (; cls != nullptr; cls = cls->parent) {
    // The mask picks the bucket from the selector's low bits: with a mask of 7, selector 0x1234
    // falls in bucket 4.
    const int32_t bucket = static_cast<int32_t>(selector & cls->mask);
    for (const qvchain *node = cls->buckets[bucket]; node != nullptr; node = node->next) {
      if (node->key == selector) {
        // The first match wins, so a class overrides its parents; the handler still receives the
        // original object.
        return node->op->handler(object, node->context, node->op->code, n, items);
      }
    }
  }
  return qvst_nosel;
}

uint32_t objslot(void *object, uint32_t slot, int32_t n, qvitem *items) {
  const qvclass *cls = *static_cast<const qvclass *const *>(object);
  // Every slot value other than qvclass_get selects the release operation.
  const qvoprec *op = slot == qvclass_get ? cls->get_op : cls->release_op;
  void *context = slot == qvclass_get ? cls->get_ctx : cls->release_ctx;
  if (op == nullptr) return qvst_nosel;
  return op->handler(object, context, slot, n, items);
}

void chkobjrc(uint32_t status) {
  // Success is not tested here, so callers must pass failures only. A tolerated status is still
  // reported before the return.
  qvmsgrc(nullptr, static_cast<int32_t>(status));
  if (qvst_facility(status) == qvst_tolerated_facility && qvst_number(status) == qvst_tolerated_number) {
    return;
  }
  qvfail(qvrc_objfail, 0);
}

uint32_t objinvoke(void *object, int32_t code, void *a, void *b, uint8_t byte, int32_t value) {
  if (object == nullptr || object == qrn_kernel) {
    object = qrn_kernel->lookup(qrn_kernel, code, a, b);
    if (object == nullptr) object = qrn_kernel->defobject;
    if (object == nullptr) return qvst_noobj;
  }
  const auto entry = *reinterpret_cast<const qvdirectentry *>(static_cast<const char *>(object) + qvobj_direct_offset);
  return entry(object, code, a, b, byte, value);
}

uint32_t hostctl33(void) {
  // Starts at 0, the result if the control call stores nothing.
  uint32_t result = 0;
  qrn_kernel->ctl(33, &result, 0x10000000u);
  return result;
}

int32_t zmax(int32_t a, int32_t b) { return a > b ? a : b; }

}  // extern "C"
