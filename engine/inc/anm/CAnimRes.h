#pragma once
// qoz::anm::CAnimRes: one loaded animation resource (its frame count and length, its flags, its
// skeleton header record and the codec manager that decodes it), and qoz::anm::CAnimResRef, the
// counted handle through which the scene graph, the animator and the tools hold animations.
#include "qot/hash/THashValue.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "res/resRef.h"

namespace qoz::anm {

class CCodecMgr;
class CAnimResRef;

class CAnimRes {
 public:
  CAnimRes();
  virtual ~CAnimRes();
  CAnimRes(const CAnimRes&) = delete;
  CAnimRes& operator=(const CAnimRes&) = delete;

  // Reads the resource under the lock (its root cell): 1 when the animation is usable, 0 otherwise.
  int Load(const res::CResLock& root);

  // Decoder use. The first acquisition readies every decoder, the last release closes them. The
  // transform pair opens and closes the position, rotation and scale decoders only (root motion).
  void AcquireCodecs();
  void ReleaseCodecs();
  void AcquireTransformCodecs();
  void ReleaseTransformCodecs();

  bool IsValid() const { return mValid != 0; }
  u32 GetFrameCount() const { return mFrames; }
  u32 GetLength() const { return mLength; }
  bool IsPose() const { return mPose != 0; }
  bool IsCharacter() const { return mCharacter != 0; }
  const resFileId& GetFileId() const { return mFileId; }
  const resRef& GetRef() const { return mRef; }
  CCodecMgr* GetCodecMgr() const { return mCodecMgr; }
  // Index of the header record in the header manager; -1 for none.
  int GetHeaderIndex() const { return mHeaderIndex; }
  // The resource holding the skeleton header: this one, or the separately loaded header file. Null
  // without a header record, or once the module that kept the record has shut down.
  CAnimRes* GetHeaderOwner() const;
  // The content hash of the header owner's file (zero when unknown).
  qot::THashValue<4> GetHeaderHash() const;
  // A lock on the header owner's "AnmHeader" array; empty without one.
  res::CResLock GetHeaderLock() const;
  // The separately loaded header animation this one holds, null when it is its own header.
  CAnimRes* GetHeaderRes() const { return mHeaderRes; }

  s32 GetRefCount() const { return mRefCount; }

 protected:
  // Called when the last handle lets go: destroys the animation through the engine allocator.
  virtual void OnRelease();

 private:
  friend class CAnimResRef;
  friend class CManager;
  void AddRef() { ++mRefCount; }
  void DropRef() {
    if (--mRefCount <= 0) OnRelease();
  }
  int LoadAs(const res::CResLock& root, bool asHeaderOwner);
  bool ReadProperties(const res::CResLock& root);
  bool RegisterProperties(const res::CResLock& root);
  bool RegisterHeader(const res::CResLock& root, bool asHeaderOwner);
  void DropHeader();

  s32 mRefCount = 0;
  u32 mValid = 0;
  u32 mFrames = 0;
  u32 mLength = 0;
  resFileId mFileId;
  resRef mRef;
  CCodecMgr* mCodecMgr = nullptr;
  u8 mPose = 0;
  u8 mCharacter = 0;
  int mHeaderIndex = -1;
  // Counted: the header animation loaded from the file named by "AnmHeader".
  CAnimRes* mHeaderRes = nullptr;
  // The API generation the header record belongs to: a record of an API that has shut down since
  // is never touched again.
  u32 mApiGeneration = 0;
};

class CAnimResRef {
 public:
  CAnimResRef() = default;
  explicit CAnimResRef(CAnimRes* res) : mRes(res) {
    if (mRes) mRes->AddRef();
  }
  CAnimResRef(const CAnimResRef& o) : CAnimResRef(o.mRes) {}
  ~CAnimResRef() { Release(); }
  CAnimResRef& operator=(const CAnimResRef& o) {
    if (o.mRes) o.mRes->AddRef();
    CAnimRes* old = mRes;
    mRes = o.mRes;
    if (old) old->DropRef();
    return *this;
  }

  void Release() {
    CAnimRes* old = mRes;
    mRes = nullptr;
    if (old) old->DropRef();
  }
  bool IsValid() const { return mRes != nullptr; }
  CAnimRes* Get() const { return mRes; }
  CAnimRes* operator->() const { return mRes; }
  bool IsCharacter() const { return mRes && mRes->IsCharacter(); }
  u32 GetLength() const { return mRes ? mRes->GetLength() : 0; }
  bool operator==(const CAnimResRef& o) const { return mRes == o.mRes; }
  bool operator!=(const CAnimResRef& o) const { return mRes != o.mRes; }

 private:
  CAnimRes* mRes = nullptr;
};

// Loads an animation by file id: empty when the module is not initialised, the id is empty, or
// the resource is missing or not a usable animation. Every call makes a new animation object.
CAnimResRef LoadAnimRes(const resFileId& id);

}  // namespace qoz::anm
