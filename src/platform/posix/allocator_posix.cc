#include "platform/posix/allocator_posix.h"

#include <malloc.h>

#ifdef QUORVEX_JEMALLOC
// The build links jemalloc, which reads this when it starts (before main).
// glibc's malloc spent a third of a DVD remux's reading thread handing
// packets between the two threads through one locked arena; jemalloc's per-thread caches do it
// without the lock. Still one arena, so that what one thread frees the
// other reuses; dirty pages go back to the system after a second, not ten.
// The MALLOC_CONF environment variable still has the last word.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:1,dirty_decay_ms:1000";
}
#endif

namespace quorvex {

void SetUpAllocator() {
#if !defined(QUORVEX_JEMALLOC) && defined(M_ARENA_MAX)
  // glibc's malloc: with one arena the memory the writing thread frees is
  // reused instead of piling up per thread.
  ::mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace quorvex
