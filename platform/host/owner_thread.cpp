#include "platform/host/owner_thread.h"

#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

// How many platform-thread scopes are open on this thread.
thread_local int tlsPlatformDepth = 0;

}  // namespace

void ownerThreadViolation(const char* call) {
  std::fprintf(stderr, "owner thread: %s called on a thread that does not own it\n", call);
  std::fflush(stderr);
  std::abort();
}

PlatformThreadScope::PlatformThreadScope() {
  ++tlsPlatformDepth;
}

PlatformThreadScope::~PlatformThreadScope() {
  --tlsPlatformDepth;
}

bool PlatformThreadScope::active() {
  return tlsPlatformDepth > 0;
}

}  // namespace host
