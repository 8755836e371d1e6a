#pragma once
// The call-stack store: allocation call stacks interned as paths in one tree of frames, so a stack
// is kept as a single id however often it repeats.
#include "qot/types.h"

namespace qoz::qot::mem {

// Sets the store up with its root node; interning sets it up on demand as well.
bool InitCallStacks();
// Frees every page; ids handed out before resolve to nothing afterwards.
void ShutdownCallStacks();
u32 GetCallStackNodeCount();

// Captures no frames on this platform: every stack is the empty stack (id 0).
u32 CaptureStack(void** frames, u32 max);
// frames[0] is the innermost frame; bytes is the size of the frames array.
u32 InternStack(void* const* frames, u32 bytes);
// Writes return addresses from the innermost frame outwards, after skipping `skip` levels.
u32 ResolveStack(u32 id, void** out, u32 bytes, u32 skip);
void PrintStack(void* const* addresses, u32 count);

}  // namespace qoz::qot::mem
