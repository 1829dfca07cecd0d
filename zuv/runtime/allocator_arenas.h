// The C allocator's arenas under an address-space limit (`ulimit -v`).
//
// Each thread that meets a busy arena gets one of its own, and each reserves 64 MiB of address
// space up front. Under a limit those reservations fail again and again once the space is short,
// and every failure costs a system call and a retry on another arena: a run took several times
// as long as without the limit. A few arenas serve the host's threads as well.
#pragma once

namespace zuv {

// The most arenas the allocator makes while an address-space limit is set.
inline constexpr int kArenasUnderAddressLimit = 1;

// When RLIMIT_AS is finite, caps the allocator's arenas at kArenasUnderAddressLimit; does
// nothing otherwise. Called at start-up, before any thread is started. True when it capped them.
bool cap_arenas_under_address_limit();

}  // namespace zuv
