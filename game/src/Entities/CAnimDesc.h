#pragma once
// The animation part of an entity or weapon description: for each animation layer of a character
// (0 legs, 1 torso) the animation set and its links file, the torso's optional layer file, and the
// names of the animation detectors to create.
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CAnimationsTable;

class CAnimDesc {
 public:
  using TName = qot::HashString<qot::CHStrMgrNS>;
  using TDetectors = dtl::vector<TName>;
  struct TLayer {
    TName mSet;
    resFileId mLinks;
    resFileId mLayerFile;
  };
  struct TData {
    TLayer mLayers[2];
    TDetectors mDetectors;
  };

  CAnimDesc();
  CAnimDesc(const CAnimDesc& other);
  ~CAnimDesc();
  CAnimDesc& operator=(const CAnimDesc&) = delete;

  // Reads "animation": refused when it is not a dictionary, when the last layer given lacks its set
  // or links file, or when a file lies outside the data folders.
  bool Load(const resLock& lock);
  // Overlays the source: complete layers, layer files and detectors it gives replace this one's.
  void Merge(const CAnimDesc& source);
  // Each layer with a set ("set", "links" under its text), then "detectors" when there are any.
  bool Save(res::CEditResRef& dictionary) const;

  // The layer's table from the animation-set library; null for another layer, a layer without set
  // or links file, or a table that does not load.
  CAnimationsTable* GetAnimationsTable(s32 layer) const;
  // Null when there are none.
  const TDetectors* GetDetectors() const;
  // Only the torso (1) has a layer file.
  bool GetLayerFile(s32 layer, resFileId* out) const;
  const TLayer* GetLayer(s32 layer) const;

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game
