// A team: the calling thread and workers of the host that run one routine side by side, each
// on its own share of the work, and meet again when all shares are done. What a share computes
// must not depend on which thread runs it: the calling thread runs share 0 and then every share
// that no worker has taken yet (a worker still waking, or one that has ended), so a run never
// waits for a worker to start and always does every share. The workers sleep in the host's
// wait between runs; the calling thread sleeps until the shares taken are done.
#pragma once

#include <cstdint>

extern "C" {

struct zteam;

// One share of a run: member m of members (m = 0 the calling thread).
typedef void (*zteamfn)(void *arg, int32_t member, int32_t members);

// The members the session's thread options allow: CPUCOUNT with THREADS, else 1.
int32_t zteamallowed(void);

// A team of the given members, the calling thread among them; null when fewer than 2 are asked
// for or the workers cannot be had, and the caller then works alone.
zteam *zteamnew(int32_t members);
int32_t zteamsize(const zteam *team);

// Runs fn(arg, m, members) for every member m and returns when all have returned. The calling
// thread's writes before the call are seen by every share, and every share's writes by the
// calling thread after it.
void zteamrun(zteam *team, zteamfn fn, void *arg);

// Stops the workers and frees the team; null is nothing.
void zteamfree(zteam *team);

// The share [*lo, *hi) of member m of members in n items, in item order: the shares of
// members 0 .. members-1 follow each other and differ by at most one item.
void zteamshare(int64_t n, int32_t member, int32_t members, int64_t *lo, int64_t *hi);

}  // extern "C"
