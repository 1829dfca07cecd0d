// Worker threads, their synchronisation objects and the host object of a worker thread, as
// the kernel hands them out (qvk_poolobj, qvk_worker, qvk_lookup).
//
// A synchronisation object is a manual-reset event that carries a 32-bit status: set stores
// the status and wakes every waiter, test is one atomic read, reset clears it. A worker's
// end object is set by the host when the worker's start routine has returned (status 0) or
// was ended by a failure it did not recover from (a host status word).
//
// A worker thread's host object waits for any of several objects (its direct entry, the one
// objinvoke calls) and keeps the worker's error handler. A host service that fails inside a
// worker calls the handler; the handler's call of resume throws qvresume, which unwinds the
// worker's frames (destructors run) to the try block that owns the recovery buffer.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct qvclass;

// ---- synchronisation objects -------------------------------------------------------------
// What qvk_poolobj is given: 32 bytes, all zero for a manual-reset object that starts clear.
struct qvsyncspec {
  uint32_t flags;  // 0
  uint32_t reserved[7];
};

struct qvsyncobj {
  struct qvclass *cls;  // +0x00
  void *reserved08;
  void (*release)(struct qvsyncobj *obj);  // +0x10
  void *reserved18;
  void (*reset)(struct qvsyncobj *obj);                      // +0x20
  void (*set)(struct qvsyncobj *obj, uint32_t status);       // +0x28
  int32_t (*test)(struct qvsyncobj *obj, uint32_t *status);  // +0x30 nonzero when set
};

// ---- workers ---------------------------------------------------------------------------------
typedef int32_t (*qvworkerstart)(void *arg);

// What qvk_worker is given. The end object is set when the start routine has returned.
struct qvworkerspec {
  qvworkerstart start;    // +0x00
  void *arg;              // +0x08
  struct qvsyncobj *end;  // +0x10
  uint32_t flags;         // +0x18 qvworker_stepowned
  uint32_t reserved1c;
};
// The worker belongs to the step: a step that ends stops and joins it.
inline constexpr uint32_t qvworker_stepowned = 0x80000000u;

// The handle qvk_worker returns.
struct qvworker {
  struct qvclass *cls;  // +0x00
  void *reserved08;
  void (*release)(struct qvworker *w);  // +0x10 joins the thread
  void *reserved18[23];
  int32_t (*wake)(struct qvworker *w, void *a, void *b);  // +0xd0 ends its waits
};

// ---- the host object of a worker thread ----------------------------------------------------
// The error handler: (host object, the argument registered with it, host error number,
// detail). It is expected to resume; when it returns, the worker ends with qvst_noobj on
// its end object.
typedef int32_t (*qvthrhandler)(void *hostobj, void *arg, int32_t number, void *detail);

// Thrown by resume. The worker catches it where it set its recovery point and compares the
// recovery buffer with its own; anything else it rethrows.
struct qvresume {
  void *recovery;  // the buffer given to resume
  int32_t code;
  int32_t reserved;
  void *detail;
};

struct qvthreadobj {
  struct qvclass *cls;  // +0x00
  void *reserved08[9];
  void (*unregister)(struct qvthreadobj *obj, void *registration);  // +0x50
  void *(*register_handler)(struct qvthreadobj *obj, qvthrhandler handler, void *arg,
                            void *reserved);  // +0x58
  void *reserved60;
  void (*resume)(struct qvthreadobj *obj, void *recovery, int32_t code,
                 void *detail);  // +0x68 does not return
  // Direct entry: wait until one of count objects is set (waitall 0), at most timeout
  // milliseconds (-1: no limit). *index gets the object's index, or count when none was set.
  uint32_t (*wait)(void *obj, int32_t count, void *objects, void *index, uint8_t waitall,
                   int32_t timeout);  // +0x70
};

// Host error numbers that a failing host service gives a worker's handler.
enum qvthrerr : int32_t {
  qvthrerr_badarg = 0,     // an argument the service cannot use
  qvthrerr_nomem = 1,      // the service ran out of memory
  qvthrerr_stepfail = 2,   // a service failed in a way that ends the step on the procedure's thread
  qvthrerr_badrecord = 3,  // a tree, hash, format or transcoder record that is not the host's
  qvthrerr_format = 4,     // a value could not be formatted
  qvthrerr_transcode = 5,  // a text could not be transcoded
  qvthrerr_wait = 6,       // a wait on an object that is not the host's
  qvthrerr_stepend = 7,    // the step ended while the worker ran
  qvthrerr_injected = 8,   // a fault that a test switch asked for
};

// Host status words of the kernel (facility 2040) and of transcoders (facility 2045).
inline constexpr uint32_t qvst_kernel_nomem = 0x803FC002u;   // out of memory
inline constexpr uint32_t qvst_kernel_badarg = 0x803FC003u;  // an argument the kernel cannot use
inline constexpr uint32_t qvst_kernel_failed = 0x803FC009u;  // nothing to invoke, or a worker failed
inline constexpr uint32_t qvst_xc_room = 0x803FE805u;        // the destination is too small
inline constexpr uint32_t qvst_xc_badinput = 0x803FE806u;    // the source is not in its encoding
inline constexpr uint32_t qvst_xc_subst = 0x803FE807u;       // characters were replaced by '?'

}  // extern "C"

static_assert(sizeof(qvsyncspec) == 32);
static_assert(offsetof(qvsyncobj, release) == 0x10);
static_assert(offsetof(qvsyncobj, reset) == 0x20);
static_assert(offsetof(qvsyncobj, set) == 0x28);
static_assert(offsetof(qvsyncobj, test) == 0x30);
static_assert(offsetof(qvworkerspec, end) == 0x10);
static_assert(offsetof(qvworkerspec, flags) == 0x18);
static_assert(offsetof(qvworker, release) == 0x10);
static_assert(offsetof(qvworker, wake) == 0xd0);
static_assert(offsetof(qvthreadobj, unregister) == 0x50);
static_assert(offsetof(qvthreadobj, register_handler) == 0x58);
static_assert(offsetof(qvthreadobj, resume) == 0x68);
static_assert(offsetof(qvthreadobj, wait) == 0x70);
