// The C allocator's arenas: capped under an address-space limit (`ulimit -v`), and the freed
// pages they hold given back to the system.
//
// Each thread that meets a busy arena gets one of its own, and each arena but the first grows by
// heaps that reserve 64 MiB of address space. Under a limit those reservations are refused again
// and again once the space is short, each refusal a system call before the allocator falls back:
// a run took several times as long as without the limit. One arena serves the host's threads as
// well: even a second one was refused a heap on nearly every allocation of its threads.
#pragma once

namespace zuv {

// The most arenas the allocator makes while an address-space limit is set.
inline constexpr int kArenasUnderAddressLimit = 1;

// When RLIMIT_AS is finite, caps the allocator's arenas at kArenasUnderAddressLimit; does
// nothing otherwise. Called at start-up, before any thread is started. True when it capped them.
bool cap_arenas_under_address_limit();

// Gives the pages of freed memory that the arenas hold back to the system. The allocator keeps
// what a thread frees in the arena it came from and returns only the free end of an arena; the
// values a graph read from millions of rows, freed among smaller blocks still in use, would stay
// resident for the rest of the run. Called where such a graph's values have gone.
void give_back_freed_memory();

}  // namespace zuv
