// The C allocator's arenas under an address-space limit (`ulimit -v`).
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

}  // namespace zuv
