#pragma once
// The scene and group readers as far as the scene graph needs them: the scene file's five top-level
// dictionaries, and a group description's node tree ("Scene"), which waits for the node readers.
// Scene files are outside input: every value is checked before use, a file-id cell is followed
// once, and the work of a load stays proportional to the files read.
#include "res/resLock.h"

namespace qoz::gfx {

class CScene;
class CScnGrp;

namespace reader {

struct TOptions {
  // Objects being reloaded keep the visuals their new description no longer lists.
  u8 keepVisuals = 0;
  // Group descriptions are read without their "Scene" contents.
  u8 deferGroupContents = 0;
  // Objects read their nodes but leave their visuals as they are.
  u8 skipVisuals = 0;
};
TOptions& Options();

// 1 when every entry was read; 0 when something was malformed (what was well formed is still read).
int ReadScene(const resLock& root, CScene& scene, const resLock& previous);
int ReadGroup(const resLock& description, CScnGrp& group, const resLock& previous);
// The cell itself, or when it holds a file id the root of that file (kept alive by keep).
resLock Resolve(const resLock& cell, resRef& keep);

}  // namespace reader
}  // namespace qoz::gfx
