#pragma once
// The action files of an entity description: lists of files by action event, by the entity type
// they are meant for and by whose they are (bank 0 "_self", the entity's own; bank 1 "_parent",
// handed to the entity that carries it). Views name one list and travel in messages between
// entities.
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CActionsDesc {
 public:
  static constexpr s32 kBankSelf = 0;
  static constexpr s32 kBankParent = 1;
  static constexpr s32 kBankCount = 2;
  static constexpr s64 kEventCount = 6;
  // The type of the default list of an event.
  static constexpr s32 kDefaultType = 13;

  using TFileList = dtl::vector<resFileId>;
  using TTypeLists = dtl::map<s32, TFileList>;
  struct TActionMap {
    struct TEvent {
      TFileList mDefault;    // bank 0, type 13
      TTypeLists mSelf;      // bank 0 by type
      TTypeLists mParent;    // bank 1 by type, 13 included
    };
    TEvent mEvents[kEventCount];
  };

  // One list of a description: valid while the description lives, so views carried by messages
  // are used at once.
  class ActionsView {
   public:
    ActionsView() = default;
    ActionsView(const ActionsView&) = default;
    ActionsView& operator=(const ActionsView&) = default;
    ~ActionsView() { mActions = nullptr; }
    bool operator==(const ActionsView& o) const {
      return mActions == o.mActions && mBank == o.mBank && mEvent == o.mEvent &&
             mRequestedType == o.mRequestedType && mUsedType == o.mUsedType;
    }
    bool operator!=(const ActionsView& o) const { return !(*this == o); }

    // 0 when the list does not exist.
    u32 GetCount() const;
    // The file's full path in the shared full-path buffer; "" past the end.
    const char* GetFile(u32 index) const;

    const CActionsDesc* mActions = nullptr;
    s32 mBank = -1;
    s64 mEvent = -1;
    s32 mRequestedType = -1;
    s32 mUsedType = -1;
  };

  CActionsDesc() = default;
  CActionsDesc(const CActionsDesc& other);
  ~CActionsDesc();
  CActionsDesc& operator=(const CActionsDesc&) = delete;

  // Reads "actions"; a refusal (a bad form, an unknown event or type, a file twice in one list, a
  // file outside the data folders) refuses the description.
  bool Load(const char* descName, const resLock& lock);
  // False for an empty path, a file already in that list or arguments that name no list.
  bool AddFile(s32 bank, s64 event, s32 type, const char* path);
  bool AddFile(s32 bank, s64 event, s32 type, const resFileId& file);
  // False only without a map. A type without a list of its own reads the default list of its bank
  // and event.
  bool GetView(s32 bank, s64 event, s32 type, ActionsView* out) const;
  // Empties this map and copies every list of the source.
  void Assign(const CActionsDesc& source);
  // Every typed list of both banks (default lists are not written); true also without a map.
  bool Save(res::CEditResRef& dictionary) const;

  // Null when the arguments name no list or the list was never made.
  const TFileList* FindList(s32 bank, s64 event, s32 type) const;

 private:
  bool EnsureMap();
  // Appends without looking for the file in the list; Load checks every list once at its end.
  bool AppendFile(s32 bank, s64 event, s32 type, const resFileId& file);
  bool HasRepeatedFile() const;
  TFileList* MakeList(s32 bank, s64 event, s32 type);
  bool LoadBank(s32 bank, const resLock& value);
  bool LoadEventValue(s32 bank, s64 event, const resLock& value);
  bool LoadListValue(s32 bank, s64 event, s32 type, const resLock& value);

  TActionMap* mMap = nullptr;
};

}  // namespace qoz::game
