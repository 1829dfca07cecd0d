// Numbered messages to host objects, the uniform check of a failed message, the direct call
// of an object's entry and the kernel control call.
#pragma once

#include <cstdint>

#include "host/objects.h"

extern "C" {

// Sends a selector with its items to an object; a null class starts at the object's own.
// Result: the handler's status, or qvst_nosel when no class in the chain answers.
uint32_t objsend(void *object, const qvclass *cls, uint32_t selector, int32_t n, qvitem *items);

// Calls one of the two fixed class slots (qvclass_get or qvclass_release) of an object.
uint32_t objslot(void *object, uint32_t slot, int32_t n, qvitem *items);

// Reports a negative status and fails the step with qvrc_objfail unless it is tolerated.
void chkobjrc(uint32_t status);

// Calls an object's direct entry; a null object or the kernel object goes through the
// kernel's look-up, then its default object. Result: the entry's status, or qvst_noobj.
uint32_t objinvoke(void *object, int32_t code, void *a, void *b, uint8_t byte, int32_t value);

// The kernel's control call 33, made after a worker recovers from an error.
uint32_t hostctl33(void);

int32_t zmax(int32_t a, int32_t b);
}
