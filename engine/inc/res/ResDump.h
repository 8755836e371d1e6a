#pragma once
// Compact text dumps of resource subtrees in the notation of the text syntax, for logs and debug
// replies. The text goes to the stream in pieces without a terminator: callers that want a C
// string dump into a memory stream and append a NUL. One dump at a time: the dumpers format in
// shared scratch buffers.
#include "qot/streams/IOutputStream.h"
#include "res/CEditResRef.h"
#include "res/CResLock.h"

namespace qoz::res {

// Nothing for an invalid lock or a null stream. Binary arrays are written byte by byte.
void DumpResLock(const CResLock& lock, qot::IOutputStream* out);
// Nothing for an empty reference or a null stream. Binary arrays are written as their size only.
void DumpEditRes(const CEditResRef& ref, qot::IOutputStream* out);

}  // namespace qoz::res
