#ifndef QUORVEX_PLATFORM_POSIX_ALLOCATOR_POSIX_H_
#define QUORVEX_PLATFORM_POSIX_ALLOCATOR_POSIX_H_

namespace quorvex {

// Sets the process's memory allocator up for the media engine, whose
// reading thread allocates the packets its writing thread frees, tens of
// thousands a second (a DVD's 2 kB packs), and whose memory must stay flat
// however long the source. Called first thing in main.
void SetUpAllocator();

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_POSIX_ALLOCATOR_POSIX_H_
