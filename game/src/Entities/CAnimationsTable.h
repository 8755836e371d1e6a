#pragma once
// An animation table: what one layer of an entity can play and how one animation leads to the
// next. It joins a table file (the animations by name with their loop flag and their links on
// animation events, the default links and the idle animation) with the animation set of the same
// name in the set library (the files, options and effects of each animation per animation mode).
// Tables are built, cached and owned by the set library; resolvers only point to them.
#include "Entities/AnimationEvents.h"
#include "qot/dtl/map.h"
#include "qot/dtl/svector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

class CAnimation;
class CAnimationData;

class CAnimationsTable {
 public:
  using TName = qot::HashString<qot::CHStrMgrNS>;
  struct TAnimEffect {
    float time = 0.0f;           // seconds from the start of the animation
    const char* name = nullptr;  // kept alive by the set library
  };
  using TEffects = dtl::svector<TAnimEffect>;
  struct TAnimation {
    CAnimationData* data = nullptr;  // owned by the table; null when the set gave no file
    TEffects effects;
  };
  struct TLinkNode {
    TName target;
    float blendTime = 0.0f;  // seconds
  };
  using TLinks = dtl::map<s32, TLinkNode>;
  using TModeAnimations = dtl::map<TName, TAnimation>;
  struct TData {
    char* name = nullptr;  // also the name of the animation set drawn on
    resFileId file;
    dtl::map<TName, TModeAnimations> animations;  // mode, then animation name
    TName idle;
    float defaultBlendTime = 0.0f;
    TLinks defaultLinks;
    dtl::map<TName, TLinks> links;
    // Makes, sorted, the animation and link entries that reading these "animations" entries makes.
    void MakeEntriesInOrder(const TName& set, const resLock& entries);
    // Reads D's "links" into the animation's links (the default links for an empty name); false when
    // D or its links are missing or an entry is refused (the entries before it are kept).
    bool LoadLinks(const TName& animation, const resLock& d);
  };

  CAnimationsTable();
  ~CAnimationsTable();
  CAnimationsTable(const CAnimationsTable&) = delete;
  CAnimationsTable& operator=(const CAnimationsTable&) = delete;

  // Fills a new table from the table file and the set of that name; false when the name or file is
  // missing, the file's root is not a dictionary or it has no "animations" dictionary.
  bool Load(const char* name, const resFileId& file);
  // The same with the table file's root already locked.
  bool Load(const char* name, const resFileId& file, const resLock& root);

  const char* GetName() const { return mData ? mData->name : nullptr; }
  resFileId GetFileId() const;
  // Null for a table without data; "" when the file named no idle animation.
  const char* GetIdleName() const { return mData ? mData->idle.c_str() : nullptr; }
  float GetDefaultBlendTime() const { return mData ? mData->defaultBlendTime : 0.0f; }

  // The first of the active modes (first = highest priority) that has the animation decides: a
  // variant it picks, or null, without falling back to a later mode.
  CAnimation* FindAnimation(const char* name, const TName* modes, u32 modeCount) const;
  // The effects of the first mode whose entry lists any; null when none, or when that list is the
  // single effect "none".
  const TEffects* GetEffects(const char* name, const TName* modes, u32 modeCount) const;
  // The link the animation follows on the event, else the default link of the event; an empty
  // target when neither exists.
  TLinkNode FindLink(const TName& name, s32 event, float* blendTime) const;
  // The blend time of the first link (in event order) from one animation to the other, else the
  // default blend time.
  float GetBlendTime(const TName& from, const TName& to) const;

  // The mode entry of an animation; null when absent.
  const TAnimation* GetEntry(const TName& mode, const TName& name) const;

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game
