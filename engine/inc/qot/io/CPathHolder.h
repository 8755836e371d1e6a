#pragma once
// A folder node the remote tools browse: the folder, its child folders and its files, filled in
// when the folder is listed.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/vector.h"
#include "qot/io/CFileName.h"
#include "qot/io/CPath.h"

namespace qoz::qot::io {

class CPathHolder : public dtl::CRefCount {
 public:
  using TChildren = dtl::vector<dtl::CRefPtr<CPathHolder>>;
  using TFiles = dtl::vector<CFileName>;

  CPathHolder() = default;
  explicit CPathHolder(const CPath& folder) : mFolder(folder) {}
  // Clears both lists and lets go of the folder string.
  ~CPathHolder() override;

  // On the engine heap, released through the count; null when memory runs out.
  static CPathHolder* Create(const CPath& folder);

  bool IsLoaded() const { return mLoaded != 0; }
  void SetLoaded(bool loaded) { mLoaded = loaded ? 1 : 0; }
  const CPath& GetFolder() const { return mFolder; }
  void SetFolder(const CPath& folder) { mFolder = folder; }

  TChildren& GetChildren() { return mChildren; }
  const TChildren& GetChildren() const { return mChildren; }
  TFiles& GetFiles() { return mFiles; }
  const TFiles& GetFiles() const { return mFiles; }

  // The child whose folder is the same folder as the given one (ignoring case), or null.
  CPathHolder* FindChild(const CPath& folder) const;
  // Empties both lists and marks the node as not loaded.
  void Unload();

 private:
  u8 mLoaded = 0;
  CPath mFolder;
  TChildren mChildren;
  TFiles mFiles;
};

}  // namespace qoz::qot::io
