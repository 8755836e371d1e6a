#pragma once
// The screenshot batch: catalogue images of equipment. A profile of its own, "ScreenshotProfile"
// (male, registered with the profiles module under the screenshot player id while the batch lives),
// is dressed in every combination of head, body, legs and weapon items (the weapon changing
// fastest), then in every armor set with the items the set leaves free. For each combination the
// screenshot room is rendered to memory, cropped and written as "<hex hash>.tga", the hash being
// the MD5 of the lower-cased body type and item names; a text log lists what was written and what
// failed. The dressing room module drives it from the states' triggers.
//
// An empty item list counts as one choice, "none" (-1): its slot is simply left bare, where reading
// its first entry would read past the list.
#include "Data/CGameParams.h"
#include "qot/dtl/vector.h"
#include "qot/hash/THashValue.h"
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"
#include "sal/Handle.h"

namespace qoz::game {

class CPlayerProfile;
class CShopInventory;

struct TScreenshotData {
  static qotNetInt64 ScreenshotPlayerId() {
    qotNetInt64 id;
    id.mHigh = 0x8FFFFFFFu, id.mLow = 0xFFFFFF00u;
    return id;
  }
  // Item names taken into a combination's name and hash, and names of specific items read per
  // slot: catalogue data, possibly downloaded.
  static constexpr u32 kMaxItemName = 128;
  static constexpr u32 kMaxSpecificItems = 1024;
  // Room for the body type, five item names with their separators and two " -> <hash>" endings.
  static constexpr u32 kMaxName = 16 + 5 * (kMaxItemName + 1) + 2 * (4 + 32) + 1;
  // Failed shots named in the log; the rest are only counted.
  static constexpr u32 kMaxFailedNames = 4096;
  // The pixel buffer is never larger (the application's own screenshot bound).
  static constexpr u64 kMaxPixelBytes = 256ull * 1024 * 1024;

  TScreenshotData();
  ~TScreenshotData();
  TScreenshotData(const TScreenshotData&) = delete;
  TScreenshotData& operator=(const TScreenshotData&) = delete;

  // 1 when a next combination was prepared (the profile dressed in it), 0 when the batch is done.
  s32 PrepareNextScreenshot();
  // 1 when the image was rendered and written into the folder, 0 otherwise (the name then goes to
  // the failed list).
  s32 TakeScreenshot(const char* folder);
  // Opens "[YYYY-MM-DD][HH-MM-SS] <name>.txt" (UTC) in the folder, closing an open log first.
  void StartLog(const char* name, const char* folder);
  void EndLog();
  void Reset();
  // One step of the armor pass: 1 with the five item ids of the next combination, 0 when the pass
  // is over.
  s32 SetupArmorSet(s32& weapon, s32& legs, s32& body, s32& head, s32& armor);
  // The slot's catalogue items for the body type, or the parameters' specific items for it.
  static void FillItems(s32 slot, s32 bodyType, const CGameParams::TScreenshotParams* params,
                        const CShopInventory* inventory, dtl::vector<u32>& list);
  // The size written for a shot: the crop size, or the rest of the resolution from the crop origin
  // where a crop side is 0, bounded by what the render captures. False when nothing is captured.
  static bool GetShotSize(const CGameParams::TScreenshotParams& params, u32& width, u32& height);

  // The digest of a dressing: the MD5 of the lower-cased body type name, then of the lower-cased
  // names of the items (ids of the catalogue, -1 for none) of head, body, legs, weapon and armor,
  // each cut to kMaxItemName; an id the catalogue does not know is left out. Pictures of players
  // are named after it.
  static void HashOfDressing(s32 bodyType, const s32 (&items)[5], qot::THashValue<4>& out);

  const char* GetName() const { return mName; }
  const qot::THashValue<4>& GetHash() const { return mHash; }
  u32 GetFailedCount() const { return mFailedCount; }
  CPlayerProfile* GetProfile() const { return mProfile; }
  bool IsLogOpen() const { return !mLog.IsEmpty(); }

  dtl::vector<u32> mHeads, mBodies, mLegs, mWeapons, mArmors;
  CPlayerProfile* mProfile = nullptr;
  s32 mHeadIndex = 0;
  s32 mBodyIndex = 0;
  s32 mLegsIndex = 0;
  s32 mWeaponIndex = -1;
  s32 mArmorIndex = -1;
  qot::THashValue<4> mHash;
  char mName[kMaxName] = {};
  dtl::vector<char*> mFailed;
  u32 mFailedCount = 0;
  salHandle mLog;
  u8* mPixels = nullptr;
  u32 mPixelBytes = 0;

 private:
  void BuildNameAndHash(const s32 (&items)[5]);
  void WriteLog(const char* text);
  void AppendName(const char* text);
  bool ArmorSetsOnly() const;
};

}  // namespace qoz::game
