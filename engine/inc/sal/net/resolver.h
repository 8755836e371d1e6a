#pragma once
// Host-name lookups off the main thread: a lookup thread runs the system resolver and posts each
// result back; the main thread polls for it. Dotted IPv4 texts are answered without the thread.
#include "sal/types.h"

namespace qoz::sal {

enum ELookup : int { LOOKUP_FAILED = -1, LOOKUP_PENDING = 0, LOOKUP_DONE = 1 };

// A lookup id (never 0) for the first IPv4 address of host.
u32 LookupStart(const char* host);
// LOOKUP_DONE fills address (network order) and forgets the lookup, as does LOOKUP_FAILED; an
// unknown id answers LOOKUP_FAILED.
int LookupPoll(u32 id, u32* address);
// Forgets the lookup; a result that comes later is thrown away.
void LookupCancel(u32 id);

// The system resolver, blocking: for the lookup thread and for callers that may wait.
bool ResolveIPv4(const char* host, u32* address);

}  // namespace qoz::sal
