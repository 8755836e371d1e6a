#include "Modules/Shop/TScreenshotData.h"

#include "Modules/Profile/CProfilesGameModule.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileTypes.h"
#include "Shop/CShopInventory.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CGui.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "qot/hash/HexHash.h"
#include "qot/hash/md5.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/screenshot.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/file.h"

namespace qoz::game {

namespace {

// Outputs in name order.
enum EOutput : u32 { kHead = 0, kBody, kLegs, kWeapon, kArmor, kOutputCount };

constexpr u32 kWeaponBit = 1u << SLOT_TYPE_WEAPON;
constexpr u32 kHeadBit = 1u << SLOT_TYPE_HEAD;
constexpr u32 kBodyBit = 1u << SLOT_TYPE_BODY;
constexpr u32 kLegsBit = 1u << SLOT_TYPE_LEGS;
constexpr u32 kPathSize = 1024;

// An empty list still offers one choice: its slot left bare.
s32 Choices(const dtl::vector<u32>& list) { return list.empty() ? 1 : s32(list.size()); }

s32 ItemAt(const dtl::vector<u32>& list, s32 index) {
  return index >= 0 && u32(index) < list.size() ? s32(list[u32(index)]) : -1;
}

const CGameParams::TScreenshotParams* Params() {
  const CGameParams* params = CGameParams::Get();
  return params ? &params->GetScreenshotParams() : nullptr;
}

// Every missing folder of the path, parents first.
void MakeFolders(const char* folder) {
  char path[kPathSize];
  if (!folder || !sal::StrCopy(path, s32(sizeof path), folder)) return;
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    if (!sal::PathExists(path)) sal::MakeDir(path);
    *p = '/';
  }
  if (!sal::PathExists(path)) sal::MakeDir(path);
}

// "<folder>/<name>" (just the name for an empty folder); false when it does not fit.
bool JoinPath(char (&out)[kPathSize], const char* folder, const char* name) {
  const bool bare = !folder || !*folder;
  const s32 n = sal::SPrintf(out, s32(sizeof out), "%s%s%s", bare ? "" : folder, bare ? "" : "/", name);
  return n > 0 && u32(n) < sizeof out;
}

}  // namespace

TScreenshotData::TScreenshotData() {
  const CGameParams::TScreenshotParams* params = Params();
  const CShopInventory* shop = CShopInventory::Get();
  FillItems(SLOT_TYPE_HEAD, BODY_TYPE_MALE, params, shop, mHeads);
  FillItems(SLOT_TYPE_BODY, BODY_TYPE_MALE, params, shop, mBodies);
  FillItems(SLOT_TYPE_LEGS, BODY_TYPE_MALE, params, shop, mLegs);
  FillItems(SLOT_TYPE_WEAPON, BODY_TYPE_MALE, params, shop, mWeapons);
  FillItems(SLOT_TYPE_ARMOR, BODY_TYPE_MALE, params, shop, mArmors);

  mProfile = cfg::CreateObject<CPlayerProfile>(0, cfg::TMemoryMonitorInfo(), "ScreenshotProfile");
  if (mProfile) {
    mProfile->SetBodyType(BODY_TYPE_MALE);
    if (CProfilesGameModule* profiles = CProfilesGameModule::GetInstance())
      profiles->SetPlayerProfile(ScreenshotPlayerId(), mProfile);
  }
  mArmorIndex = params && params->mArmorSetsOnly ? 0 : -1;

  // Three bytes a pixel of the whole resolution hold any crop of it.
  const u64 bytes = params ? u64(params->mResolution[0]) * params->mResolution[1] * 3 : 0;
  if (bytes > 0 && bytes <= kMaxPixelBytes) {
    mPixels = static_cast<u8*>(qot::mem::Alloc(u32(bytes), 0, nullptr));
    mPixelBytes = mPixels ? u32(bytes) : 0;
  }
}

TScreenshotData::~TScreenshotData() {
  if (CProfilesGameModule* profiles = CProfilesGameModule::GetInstance()) {
    // Only our own registration goes: another batch may have taken the id since.
    if (profiles->FindPlayerProfile(ScreenshotPlayerId()) == mProfile) profiles->UnregisterPlayerProfile(ScreenshotPlayerId());
  }
  EndLog();
  qot::mem::Free(mPixels, nullptr);
  mPixels = nullptr;
  for (char* name : mFailed) qot::mem::Free(name, nullptr);
  mFailed.clear();
  cfg::DestroyObject(0, mProfile);
  mProfile = nullptr;
}

bool TScreenshotData::ArmorSetsOnly() const {
  const CGameParams::TScreenshotParams* params = Params();
  return params && params->mArmorSetsOnly;
}

void TScreenshotData::FillItems(s32 slot, s32 bodyType, const CGameParams::TScreenshotParams* params,
                                const CShopInventory* inventory, dtl::vector<u32>& list) {
  list.clear();
  if (!inventory || slot < 0 || u32(slot) >= kEquipmentSlotCount) return;
  if (const dtl::vector<qot::HashStringNS>* names = params ? params->mSpecificItems[slot] : nullptr) {
    const u32 count = names->size() < kMaxSpecificItems ? names->size() : kMaxSpecificItems;
    for (u32 i = 0; i < count; ++i)
      if (const CShopDesc* item = inventory->FindItemByName((*names)[i])) list.push_back(item->GetId());
    return;
  }
  inventory->GetItemsOfSlot(bodyType, slot, &list, true, -1, -1, false, false, nullptr);
}

s32 TScreenshotData::PrepareNextScreenshot() {
  s32 out[kOutputCount] = {-1, -1, -1, -1, -1};
  bool prepared = false;
  if (mArmorIndex < 0) {
    const bool anything = !mHeads.empty() || !mBodies.empty() || !mLegs.empty() || !mWeapons.empty();
    bool over = !anything;
    if (anything && ++mWeaponIndex >= Choices(mWeapons)) {
      mWeaponIndex = 0;
      if (++mLegsIndex >= Choices(mLegs)) {
        mLegsIndex = 0;
        if (++mBodyIndex >= Choices(mBodies)) {
          mBodyIndex = 0;
          over = ++mHeadIndex >= Choices(mHeads);
        }
      }
    }
    if (!over) {
      out[kWeapon] = ItemAt(mWeapons, mWeaponIndex);
      out[kLegs] = ItemAt(mLegs, mLegsIndex);
      out[kBody] = ItemAt(mBodies, mBodyIndex);
      out[kHead] = ItemAt(mHeads, mHeadIndex);
      prepared = true;
    } else if (mArmors.empty()) {
      // The pass does not start again by itself: the digits stand past their lists now.
      mArmorIndex = 0;
      return 0;
    }
  }
  if (!prepared) {
    if (mArmors.empty()) return 0;
    if (mArmorIndex == -1) {
      mHeadIndex = mBodyIndex = mLegsIndex = 0;
      mWeaponIndex = -1;
      mArmorIndex = 0;
    }
    if (!SetupArmorSet(out[kWeapon], out[kLegs], out[kBody], out[kHead], out[kArmor])) return 0;
  }

  if (mProfile) {
    mProfile->ClearEquipment();
    const s32 slots[kOutputCount] = {SLOT_TYPE_HEAD, SLOT_TYPE_BODY, SLOT_TYPE_LEGS, SLOT_TYPE_WEAPON, SLOT_TYPE_ARMOR};
    for (u32 o : {kWeapon, kHead, kBody, kLegs, kArmor})
      if (out[o] != -1) mProfile->SetPreview(slots[o], out[o]);
  }
  mName[0] = 0;
  BuildNameAndHash(out);
  return 1;
}

s32 TScreenshotData::SetupArmorSet(s32& weapon, s32& legs, s32& body, s32& head, s32& armor) {
  if (mArmors.empty() || mArmorIndex < 0 || u32(mArmorIndex) >= mArmors.size()) return 0;
  // The set's mask is read before the digits move, so the first combination of the next set still
  // leaves out what the set before covered.
  const CShopInventory* shop = CShopInventory::Get();
  const CShopDesc* set = shop ? shop->FindItemById(mArmors[u32(mArmorIndex)]) : nullptr;
  const u32 mask = set ? set->GetOverriddenSlots() : 0xFFFFFFFFu;
  const auto isFree = [mask](u32 bit) { return (mask & bit) == 0; };

  ++mWeaponIndex;
  if (!(isFree(kWeaponBit) && mWeaponIndex < Choices(mWeapons))) {
    mWeaponIndex = 0;
    ++mLegsIndex;
    if (!(isFree(kLegsBit) && mLegsIndex < Choices(mLegs))) {
      mLegsIndex = 0;
      ++mBodyIndex;
      if (!(isFree(kBodyBit) && mBodyIndex < Choices(mBodies))) {
        mBodyIndex = 0;
        ++mHeadIndex;
        if (!(isFree(kHeadBit) && mHeadIndex < Choices(mHeads))) {
          mHeadIndex = 0;
          if (u32(++mArmorIndex) >= mArmors.size()) return 0;
        }
      }
    }
  }
  weapon = isFree(kWeaponBit) ? ItemAt(mWeapons, mWeaponIndex) : -1;
  legs = isFree(kLegsBit) ? ItemAt(mLegs, mLegsIndex) : -1;
  body = isFree(kBodyBit) ? ItemAt(mBodies, mBodyIndex) : -1;
  head = isFree(kHeadBit) ? ItemAt(mHeads, mHeadIndex) : -1;
  armor = s32(mArmors[u32(mArmorIndex)]);
  return 1;
}

void TScreenshotData::AppendName(const char* text) {
  // What does not fit is cut: the name is bounded, repeated shots or not.
  const u32 room = sizeof mName - 1 - sal::StrLen(mName);
  if (room > 0) sal::StrCat(mName, s32(sizeof mName), text, s32(room));
}

namespace {
// The catalogue's name of the item, cut to the bound; null for none.
const char* BoundedItemName(s32 id, char (&bounded)[TScreenshotData::kMaxItemName + 1]) {
  const CShopInventory* shop = CShopInventory::Get();
  const CShopDesc* item = id == -1 || !shop ? nullptr : shop->FindItemById(u32(id));
  if (!item || !item->GetName()) return nullptr;
  sal::StrCopy(bounded, s32(sizeof bounded), item->GetName(), s32(TScreenshotData::kMaxItemName));
  bounded[TScreenshotData::kMaxItemName] = 0;
  return bounded;
}
const char* DressingBodyType(s32 bodyType) {
  const char* name = BodyTypeName(bodyType);
  return name ? name : "";
}
}  // namespace

void TScreenshotData::HashOfDressing(s32 bodyType, const s32 (&items)[5], qot::THashValue<4>& out) {
  const char* body = DressingBodyType(bodyType);
  qot::MD5 md5;
  md5.UpdateText(body, sal::StrLen(body), true);
  char bounded[kMaxItemName + 1];
  for (s32 id : items)
    if (const char* name = BoundedItemName(id, bounded)) md5.UpdateText(name, sal::StrLen(name), true);
  md5.Final(out);
}

void TScreenshotData::BuildNameAndHash(const s32 (&items)[5]) {
  const s32 bodyType = mProfile ? mProfile->GetBodyType() : BODY_TYPE_MALE;
  AppendName(DressingBodyType(bodyType));
  char bounded[kMaxItemName + 1];
  for (s32 id : items) {
    const char* name = BoundedItemName(id, bounded);
    if (!name) continue;
    AppendName("_");
    AppendName(name);
  }
  HashOfDressing(bodyType, items, mHash);
}

bool TScreenshotData::GetShotSize(const CGameParams::TScreenshotParams& params, u32& width, u32& height) {
  width = height = 0;
  return CEngine::GetCaptureSize(params.mResolution[0], params.mResolution[1], params.mCropOrigin[0],
                                 params.mCropOrigin[1], params.mCropSize[0], params.mCropSize[1],
                                 CEngine::kFormatRGB, 0xFFFFFFFFu, width, height);
}

namespace {

// A catalogue image shows the room and its character only: while it is drawn, every 2D object of a
// layer other than the engine's scene layer (a banner still moving, an indicator, debug drawing) is
// kept from drawing, and drawn again afterwards.
class TSceneOnlyDraw {
 public:
  explicit TSceneOnlyDraw(const CEngine& engine) {
    const gfxGui gui = gfx::CAPI::GetGui();
    const gfx::CGuiLayer* scene = engine.GetSceneLayer().Get();
    for (u32 i = 0; i < gui.GetLayerCount(); ++i) {
      const gfx::CGuiLayer* layer = gui.GetLayer(i).Get();
      if (!layer || layer == scene) continue;
      for (u32 j = 0; j < layer->GetObjectCount(); ++j) {
        gfx::CGuiObj* object = layer->GetObject(j);
        if (!object || !object->mVisible) continue;
        object->mVisible = 0;
        mHidden.push_back(gfx::CGuiObj::TRef(object));
      }
    }
  }
  ~TSceneOnlyDraw() {
    for (const gfx::CGuiObj::TRef& object : mHidden) object->mVisible = 1;
  }
  TSceneOnlyDraw(const TSceneOnlyDraw&) = delete;
  TSceneOnlyDraw& operator=(const TSceneOnlyDraw&) = delete;

 private:
  dtl::vector<gfx::CGuiObj::TRef> mHidden;
};

}  // namespace

s32 TScreenshotData::TakeScreenshot(const char* folder) {
  const CGameParams::TScreenshotParams* params = Params();
  u32 width = 0, height = 0;
  bool written = false;
  CGameApp* app = CGameApp::GetInstance();
  CEngine* engine = app ? app->GetEngine() : nullptr;
  if (params && mPixels && engine && GetShotSize(*params, width, height)) {
    u16 resolutionWidth = params->mResolution[0], resolutionHeight = params->mResolution[1];
    bool drawn = false;
    {
      const TSceneOnlyDraw sceneOnly(*engine);
      drawn = engine->RenderToBuffer(mPixels, mPixelBytes, resolutionWidth, resolutionHeight, params->mCropOrigin[0],
                                     params->mCropOrigin[1], u16(width), u16(height), CEngine::kFormatRGB);
    }
    char hex[33];
    qot::GetHexHash(mHash, hex);
    char file[64];
    sal::SPrintf(file, s32(sizeof file), "%s.tga", hex);
    char path[kPathSize];
    if (drawn && JoinPath(path, folder, file)) {
      if (folder && *folder) MakeFolders(folder);
      written = qot::SaveTGA(path, s32(width), s32(height), mPixels, 0, qot::ETgaFormat_RGB);
    }
  }
  if (written) {
    char hex[33];
    qot::GetHexHash(mHash, hex);
    AppendName(" -> ");
    AppendName(hex);
    WriteLog("    ");
    WriteLog(mName);
    WriteLog("\r\n");
    return 1;
  }
  ++mFailedCount;
  if (mFailed.size() < kMaxFailedNames) {
    const u32 length = sal::StrLen(mName) + 1;
    if (char* copy = static_cast<char*>(qot::mem::Alloc(length, 0, nullptr))) {
      sal::StrCopy(copy, s32(length), mName);
      mFailed.push_back(copy);
    }
  }
  return 0;
}

void TScreenshotData::WriteLog(const char* text) {
  if (!mLog.IsEmpty() && text) sal::FileWrite(mLog, text, s32(sal::StrLen(text)));
}

void TScreenshotData::StartLog(const char* name, const char* folder) {
  EndLog();
  // The name becomes part of a file name in the folder; one that reaches elsewhere is refused.
  if (!name || !*name || sal::StrChr(name, '/') || sal::StrChr(name, '\\') || sal::StrStr(name, "..")) return;
  const sal::TDateTime now = sal::GetUtcDateTime();
  char stamp[256];
  sal::SPrintf(stamp, s32(sizeof stamp), "[%04d-%02d-%02d][%02d-%02d-%02d]", s32(now.Year()), s32(now.Month()),
               s32(now.Day()), s32(now.Hour()), s32(now.Minute()), s32(now.Second()));
  char file[256];
  const s32 n = sal::SPrintf(file, s32(sizeof file), "%s %s.txt", stamp, name);
  char path[kPathSize];
  if (n <= 0 || u32(n) >= sizeof file || !JoinPath(path, folder, file)) return;
  if (folder && *folder) MakeFolders(folder);
  if (!sal::FileOpen(mLog, path, sal::FILE_MODE_WRITE)) return;
  char line[128];
  sal::SPrintf(line, s32(sizeof line), "SCREENSHOT PROCESS STARTED ON: %s", sal::GetLocalDateTimeString());
  WriteLog(line);
  WriteLog("\r\n");
  WriteLog("\r\n");
}

void TScreenshotData::EndLog() {
  if (mLog.IsEmpty()) return;
  WriteLog("\r\n");
  char line[128];
  sal::SPrintf(line, s32(sizeof line), "FAILED SCREENSHOTS: %d", s32(mFailedCount));
  WriteLog(line);
  WriteLog("\r\n");
  for (const char* name : mFailed) {
    WriteLog("    ");
    WriteLog(name);
    WriteLog("\r\n");
  }
  WriteLog("\r\n");
  sal::SPrintf(line, s32(sizeof line), "SCREENSHOT PROCESS ENDED ON: %s", sal::GetLocalDateTimeString());
  WriteLog(line);
  WriteLog("\r\n");
  sal::FileClose(mLog);
}

void TScreenshotData::Reset() {
  mHeadIndex = mBodyIndex = mLegsIndex = 0;
  mWeaponIndex = -1;
  mArmorIndex = -1;
  if (ArmorSetsOnly() && !mArmors.empty()) mArmorIndex = 0;
}

}  // namespace qoz::game
