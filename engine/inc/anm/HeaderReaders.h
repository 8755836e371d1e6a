#pragma once
// Readers of the node hierarchy under "AnmHeader": an array of (name, record) pairs in depth-first
// pre-order; record pairs 2, 3 and 4 are the parent reference (int), the subtree size (uint) and the
// channel dictionary (channel group name -> uint element index). Every reader answers a neutral value
// (0, the empty id, an empty lock, the item count) for an index or a cell that is not there.
#include "res/CResLock.h"

namespace qoz::anm {

// Whether the array is a header these readers and their callers can walk: an even number of items,
// names that are ids, records with an int, a uint and a dictionary at pairs 2 to 4, subtree sizes of at
// least 1 that nest inside the array and inside their parent's subtree, and parents before children.
bool HeaderIsValid(const res::CResLock& header);

qot::HashStringNS HeaderGetNodeName(const res::CResLock& header, u32 n);
int HeaderGetParent(const res::CResLock& header, u32 n);
u32 HeaderGetTreeSize(const res::CResLock& header, u32 n);
res::CResLock HeaderGetChannels(const res::CResLock& header, u32 n);
int HeaderFindChannel(const res::CResLock& header, u32 n, const qot::HashStringNS& group, u32& index);
int HeaderHasPropertyChannels(const res::CResLock& header, u32 n);
u32 HeaderFirstChild(const res::CResLock& header, u32 n);
u32 HeaderNextSibling(const res::CResLock& header, u32 n);
u32 HeaderFindNode(const res::CResLock& header, u32 first, const qot::HashStringNS& name);

}  // namespace qoz::anm
