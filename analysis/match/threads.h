// The matching's work split over the host's worker threads: a task of many independent chunks,
// each done once by whichever thread takes it next. Every chunk keeps its own results, which
// the caller joins in chunk order, so that what the task comes to depends neither on the number
// of threads nor on their timing.
#pragma once

#include <cstdint>

extern "C" {

// The threads the matching may use: CPUCOUNT when THREADS is on, else 1. On the procedure's
// thread only (it reads the host's options).
int32_t qrn_match_threads();

// What a chunk's work is given: the task's context, the thread's number (0 the calling thread,
// 1 to threads - 1 the workers; each thread's scratch is its own) and the chunk.
typedef void (*qrn_chunk_body)(void *context, int32_t thread, int64_t chunk);

// Runs body for every chunk 0 .. chunks - 1 on at most `threads` threads, the calling one among
// them, and returns once all are done. A worker that cannot be started leaves its share to the
// others. The body calls no host service and must not throw: it keeps any failure in its chunk.
void qrn_run_chunks(int32_t threads, int64_t chunks, qrn_chunk_body body, void *context);

}  // extern "C"

// Treated units per chunk where a task's chunks are runs of units: small enough that the threads
// share the work evenly, large enough that taking a chunk costs nothing beside it.
inline constexpr int64_t qrn_chunk_units = 64;
// The chunks of n units: chunk c holds units c x qrn_chunk_units up to the next chunk's first, or n.
inline int64_t qrn_unit_chunks(int64_t n) { return (n + qrn_chunk_units - 1) / qrn_chunk_units; }
