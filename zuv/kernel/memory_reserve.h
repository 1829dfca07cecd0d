// Memory held back for the end of a step that ran out. When an allocation fails, the reserve
// is given back first, so that what follows the failure (unwinding, the out-of-memory message,
// the step's record, the results of the run) still has room; the runner takes it again
// between steps, once the step's own memory is gone.
#pragma once

namespace zuv {

// Takes the reserve when it is not held (nothing when it cannot be had) and makes every failed
// allocation of the process give it back before it fails.
void hold_memory_reserve();

// Gives the reserve back; true when it was held.
bool release_memory_reserve();

// Tells the running step, if any, that memory ran out (zuv/runtime/step.h); every failed
// allocation does.
void note_out_of_memory();

}  // namespace zuv
