#pragma once
// MD5 digests of resource content. The caller owns the MD5 context: it initialises it before and
// finalises it after; these functions only feed it.
//
// The two subtree digests share one encoding per cell (type word, then the cell's value; ids and
// file ids by their lower-cased text), so a loaded subtree and an editable one of equal content and
// without references digest alike. A loaded reference is encoded as its target's subtree, an
// editable one as its path.
#include "qot/hash/md5.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz::res {

// 1 on success (an empty reference feeds nothing), 0 when a cell has no encoding or the tree is
// not a tree (a cell reached twice).
int DigestEditRes(const CEditResRef& ref, qot::MD5& md5);
// 1 on success (an empty lock feeds nothing), 0 when a cell has no encoding, or when references
// nest too deep or expand the subtree beyond reason (a file may make them loop).
int DigestResLock(const resLock& lock, qot::MD5& md5);
// The whole resource as stored: context ids and file ids, data block with its tables as offsets.
// Always 1.
int DigestRes(const CRes& res, qot::MD5& md5);

}  // namespace qoz::res
