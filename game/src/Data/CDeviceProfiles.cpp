#include "Data/CDeviceProfiles.h"

#include "Data/DataFiles.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gui/guiAPI.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/tick/Screen.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "sal/crt.h"
#include "sal/device.h"
#include "sal/paths.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kTriggerName("TARVOCK_LoadDeviceProfiles");
const qot::HashStringConst kProfileStats("PROFILE_STATS");
constexpr const char* kDocumentName = "device_profiles.bin";

IDeviceProfilesHost gPlatformHost;
IDeviceProfilesHost* gHost = nullptr;

IDeviceProfilesHost& Host() { return gHost ? *gHost : gPlatformHost; }

TDeviceFacts CurrentFacts() {
  TDeviceFacts facts;
  Host().GetDeviceFacts(facts);
  if (!facts.mModel) facts.mModel = "";
  return facts;
}

void FreeTexts(TDeviceProfile::TTexts& texts) {
  for (char* t : texts) qot::mem::Free(t, nullptr);
  texts.clear();
}

TDeviceProfile* NewProfile() { return cfg::CreateObject<TDeviceProfile>(0); }
void DeleteProfile(TDeviceProfile* p) { cfg::DestroyObject(0, p); }

// Takes n cells from the load's budget; false once it is spent.
bool Charge(u32& budget, u32 n) {
  if (n > budget) {
    budget = 0;
    return false;
  }
  budget -= n;
  return true;
}

bool ReadTags(const resLock& profile, const char* key, TDeviceProfile::TTexts& out, u32& budget) {
  const resLock tags = profile.DictFind(key);
  if (tags.IsEmpty()) return true;
  if (!tags.cell->IsCellArray()) return false;
  if (!Charge(budget, tags.GetSize())) return false;
  for (u32 i = 0; i < tags.GetSize(); ++i) {
    const char* text = ResReadString(tags.Item(i), nullptr);
    if (text) out.push_back(CopyText(text));
  }
  return true;
}

// The cells a stats document makes its loader read.
bool ChargeStats(const resLock& stats, u32& budget) {
  if (stats.GetType() != res::TYPE_DICT) return true;
  if (!Charge(budget, stats.GetSize())) return false;
  for (u32 i = 0; i < stats.GetSize(); ++i)
    if (!Charge(budget, stats.DictVal(i).GetSize())) return false;
  return true;
}

const char* FamilyName(const TDeviceFacts& f) {
  switch (f.mFormFactor) {
    case 0:
      if (f.mGeneration <= 0) return "iPhone3GS";
      return f.mGeneration == 1 ? "iPhone_retina" : "iPhone4S";
    case 2:
      return f.mGeneration < 4 ? "iPhone5" : "iPhone5S";
    case 1:
      if (f.mScale2) {
        if (f.mGeneration >= 4) return "iPadAir";
        return f.mGeneration == 3 ? "iPad4" : "iPad3";
      }
      if (f.mDpi == 163) return "iPad_mini";
      return f.mGeneration >= 2 ? "iPad2" : "iPad";
    default:
      return "iPhone_retina";
  }
}

}  // namespace

// ---- classification ----

EPixelDensity GetPixelDensityClass(s32 dpi) {
  if (dpi < 1) return PIXEL_DENSITY_NONE;
  if (dpi <= 140) return PIXEL_DENSITY_LDPI;
  if (dpi <= 180) return PIXEL_DENSITY_MDPI;
  if (dpi <= 260) return PIXEL_DENSITY_HDPI;
  return PIXEL_DENSITY_XHDPI;
}

EScreenSize GetScreenSizeClass(s32 dpi, s32 width, s32 height) {
  if (dpi < 1 || width < 1 || height < 1) return SCREEN_SIZE_NONE;
  const s64 w = s64(width) * 160 / dpi;
  const s64 h = s64(height) * 160 / dpi;
  // Past the largest class the product is not needed (and may not fit).
  if (w != 0 && h > 691199 / w) return SCREEN_SIZE_XLARGE;
  const s64 a = w * h;
  if (a >= 307200) return SCREEN_SIZE_LARGE;
  if (a > 150399) return SCREEN_SIZE_NORMAL;
  return SCREEN_SIZE_SMALL;
}

EPixelDensity ParsePixelDensity(const char* name) {
  static const char* const kNames[] = {"ldpi", "mdpi", "hdpi", "xhdpi"};
  for (s32 i = 0; i < 4; ++i)
    if (name && sal::StrICmp(name, kNames[i]) == 0) return EPixelDensity(i);
  return PIXEL_DENSITY_NONE;
}

EScreenSize ParseScreenSize(const char* name) {
  static const char* const kNames[] = {"small", "normal", "large", "xlarge"};
  for (s32 i = 0; i < 4; ++i)
    if (name && sal::StrICmp(name, kNames[i]) == 0) return EScreenSize(i);
  return SCREEN_SIZE_NONE;
}

// ---- the host ----

void IDeviceProfilesHost::GetDeviceFacts(TDeviceFacts& out) {
  const char* model = nullptr;
  u32 length = 0;
  sal::GetMachineModel(model, length);
  out.mModel = model ? model : "";
  out.mFormFactor = sal::GetDeviceFormFactor();
  out.mGeneration = sal::GetDeviceGeneration();
  out.mDpi = sal::GetDeviceDpi();
  out.mScale2 = sal::IsRetinaScreen();
  out.mSurfaceWidth = qot::GetSurfaceWidth();
  out.mSurfaceHeight = qot::GetSurfaceHeight();
}

resLock IDeviceProfilesHost::GetConfigValue(const char* key) {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetConfigRoot().DictFind(key) : resLock();
}

bool IDeviceProfilesHost::RegisterTrigger(const qot::HashStringNS& name, const TTriggerBody& body) {
  CGameStates* states = GetGameStatesService();
  if (!states) return false;
  states->RegisterTrigger(name, gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(body)));
  return true;
}

void IDeviceProfilesHost::UnregisterTrigger(const qot::HashStringNS& name) {
  if (CGameStates* states = GetGameStatesService()) states->UnregisterTrigger(name);
}

// The layouts' configurations named by the tags apply from now on (the first list given stays the
// base one).
void IDeviceProfilesHost::SetGuiReferenceResolution(u32 width, u32 height, const TGuiTagList& tags) {
  const guiAPI gui = guiAPI::Get();
  if (!guiAPI::IsAvailable()) return;
  gui.SetScreenConfiguration(s32(width > 0x7FFFFFFFu ? 0x7FFFFFFFu : width), s32(height > 0x7FFFFFFFu ? 0x7FFFFFFFu : height),
                             tags);
}

void SetDeviceProfilesHost(IDeviceProfilesHost* host) { gHost = host; }
IDeviceProfilesHost* GetDeviceProfilesHost() { return &Host(); }

qot::io::CFileId GetDownloadFolder() {
  qot::io::CFileId folder;
  folder.SetPath(sal::GetCachePath(), true);
  return folder;
}

// ---- one profile ----

TDeviceProfile::TDeviceProfile() : mStats(cfg::CreateObject<CStatsTable>(0, cfg::TMemoryMonitorInfo(), kProfileStats.c_str())) {}

TDeviceProfile::~TDeviceProfile() {
  FreeTexts(mProfileTags);
  FreeTexts(mGuiTags);
  ClearRenderProfiles();
  cfg::DestroyObject(0, mStats);
}

void TDeviceProfile::ClearRenderProfiles() {
  for (auto& density : mRenderProfiles) {
    for (auto& size : *density.second) DeleteProfile(size.second);
    cfg::DestroyObject(0, density.second);
  }
  mRenderProfiles.clear();
}

void TDeviceProfile::Clear() {
  mReferenceResolution = GVec2<float>(0.0f, 0.0f);
  mScreenDpi = 0.0f;
  mAutoLODFactor = 0.0f;
  cfg::DestroyObject(0, mStats);
  mStats = cfg::CreateObject<CStatsTable>(0, cfg::TMemoryMonitorInfo(), kProfileStats.c_str());
  mPerformanceIndex = -1;
  FreeTexts(mProfileTags);
  FreeTexts(mGuiTags);
  ClearRenderProfiles();
  mLoaded = false;
}

bool TDeviceProfile::Load(const resLock& lock, const TDeviceFacts& facts, u32& budget, u32 depth) {
  mLoaded = false;
  if (lock.IsEmpty() || !Charge(budget, 1 + lock.GetSize())) return false;
  mReferenceResolution = lock.DictFind("reference_resolution").AsVec2(mReferenceResolution);
  const resLock hud = lock.DictFind("hud");
  if (hud.IsValid()) mHud = ResReadHashString(hud, mHud);
  mAutoLODFactor = ResReadFloat(lock.DictFind("AutoLOD_Factor"), mAutoLODFactor);
  if (!ReadTags(lock, "profile_tags", mProfileTags, budget)) return false;
  if (!ReadTags(lock, "gui_tags", mGuiTags, budget)) return false;

  const resLock stats = lock.DictFind("stats");
  if (stats.IsValid()) {
    if (!ChargeStats(stats, budget)) return false;
    if (mStats) mStats->Load(stats);
  }

  // A surface without width gives no density to scale by.
  mScreenDpi = 0.0f;
  if (mReferenceResolution.x != 0.0f && facts.mSurfaceWidth != 0)
    mScreenDpi = float(facts.mDpi) * (mReferenceResolution.x / float(facts.mSurfaceWidth));

  const resLock render = lock.DictFind("render");
  if (depth < kMaxRenderDepth && render.GetType() == res::TYPE_DICT && render.GetSize() > 0) {
    if (!Charge(budget, render.GetSize())) return false;
    for (u32 d = 0; d < render.GetSize(); ++d) {
      const s32 density = ParsePixelDensity(ResReadString(render.DictKey(d), nullptr));
      const resLock sizes = render.DictVal(d);
      if (sizes.GetType() != res::TYPE_DICT) continue;
      for (u32 s = 0; s < sizes.GetSize(); ++s) {
        const s32 size = ParseScreenSize(ResReadString(sizes.DictKey(s), nullptr));
        TDeviceProfile* profile = NewProfile();
        if (!profile) continue;
        profile->Load(sizes.DictVal(s), facts, budget, depth + 1);
        TBySize** bySize = mRenderProfiles.get(density);
        if (!bySize) {
          TBySize* fresh = cfg::CreateObject<TBySize>(0);
          if (!fresh || !mRenderProfiles.insert(density, fresh).second) {
            cfg::DestroyObject(0, fresh);
            DeleteProfile(profile);
            continue;
          }
          bySize = mRenderProfiles.get(density);
        }
        if (TDeviceProfile** old = (*bySize)->get(size)) {
          DeleteProfile(*old);
          *old = profile;
        } else if (!(*bySize)->insert(size, profile).second) {
          DeleteProfile(profile);
        }
      }
      if (budget == 0) return false;
    }
  }
  mLoaded = true;
  return true;
}

void TDeviceProfile::SetTags(TTexts& target, const TTexts& source) {
  FreeTexts(target);
  for (const char* t : source) target.push_back(CopyText(t));
}

void TDeviceProfile::Merge(const TDeviceProfile* other) {
  if (!other) return;
  if (!other->mName.IsEmpty()) mName = other->mName;
  if (other->mReferenceResolution.x > 0.0f && other->mReferenceResolution.y > 0.0f)
    mReferenceResolution = other->mReferenceResolution;
  if (other->mScreenDpi > 0.0f) mScreenDpi = other->mScreenDpi;
  if (!other->mHud.IsEmpty()) mHud = other->mHud;
  if (other->mAutoLODFactor > 0.0f) mAutoLODFactor = other->mAutoLODFactor;
  if (mStats && other->mStats && !other->mStats->IsEmpty()) mStats->AddStats(*other->mStats);
  if (!other->mProfileTags.empty()) SetTags(mProfileTags, other->mProfileTags);
  if (!other->mGuiTags.empty()) SetTags(mGuiTags, other->mGuiTags);
}

TDeviceProfile* TDeviceProfile::GetRenderProfile(const TDeviceFacts& facts) const {
  const s32 density = GetPixelDensityClass(facts.mDpi);
  const s32 size = GetScreenSizeClass(facts.mDpi, facts.mSurfaceWidth, facts.mSurfaceHeight);
  TBySize* const* bySize = mRenderProfiles.get(density);
  if (!bySize) return nullptr;
  TDeviceProfile* const* found = (*bySize)->get(size);
  return found ? *found : nullptr;
}

// ---- the profiles ----

CDeviceProfiles::TData::TData() {
  mTriggerRegistered =
      Host().RegisterTrigger(kTriggerName.Get(), TTriggerBody(this, &TData::OnTriggerLoadDeviceProfile));
}

CDeviceProfiles::TData::~TData() {
  if (mTriggerRegistered) Host().UnregisterTrigger(kTriggerName.Get());
  ClearProfiles();
}

void CDeviceProfiles::TData::ClearProfiles() {
  for (auto& named : mNamed) DeleteProfile(named.second);
  mNamed.clear();
  for (TDeviceProfile* p : mAspectRatioTemplates) DeleteProfile(p);
  mAspectRatioTemplates.clear();
  for (auto& perf : mPerformanceTemplates) DeleteProfile(perf.second);
  mPerformanceTemplates.clear();
  mActive.Clear();
}

TDeviceProfile* CDeviceProfiles::TData::GetDisplayProfile(const TDeviceFacts& facts) const {
  const u32 count = mAspectRatioTemplates.size();
  const s32 byForm[] = {1, 2, 0};  // 3:2 serves entry 1, 4:3 entry 2, 16:9 entry 0
  if (facts.mFormFactor >= 0 && facts.mFormFactor <= 2) {
    const u32 entry = u32(byForm[facts.mFormFactor]);
    if (entry < count) return mAspectRatioTemplates[entry];
  }
  if (count == 0) return nullptr;
  // Without a surface height there is no ratio to be near to.
  if (facts.mSurfaceHeight == 0) return mAspectRatioTemplates[0];
  const float surface = float(facts.mSurfaceWidth) / float(facts.mSurfaceHeight);
  TDeviceProfile* best = nullptr;
  float bestDistance = 0.0f;
  for (TDeviceProfile* t : mAspectRatioTemplates) {
    if (t->mReferenceResolution.y == 0.0f) continue;
    const float ratio = t->mReferenceResolution.x / t->mReferenceResolution.y;
    const float distance = ratio > surface ? ratio - surface : surface - ratio;
    if (!best || distance < bestDistance) {
      best = t;
      bestDistance = distance;
    }
  }
  return best;
}

bool CDeviceProfiles::TData::LoadProfile(const resLock& document, const qot::HashStringNS&) {
  ClearProfiles();
  const TDeviceFacts facts = CurrentFacts();
  if (document.GetType() == res::TYPE_DICT) {
    u32 budget = document.res->GetCellCount() + 1;
    const resLock templates = document.DictFind("templates");
    const resLock aspect = templates.DictFind("aspect_ratio");
    if (aspect.IsValid() && aspect.cell->IsCellArray()) {
      for (u32 i = 0; i < aspect.GetSize(); ++i) {
        TDeviceProfile* p = NewProfile();
        if (p && p->Load(aspect.Item(i), facts, budget) && mAspectRatioTemplates.push_back(p)) continue;
        DeleteProfile(p);
      }
    }
    const resLock performance = templates.DictFind("performance");
    if (performance.GetType() == res::TYPE_DICT) {
      for (u32 i = 0; i < performance.GetSize(); ++i) {
        TDeviceProfile* p = NewProfile();
        if (p && p->Load(performance.DictVal(i), facts, budget) && mPerformanceTemplates.insert(s32(i), p).second)
          continue;
        DeleteProfile(p);
      }
    }
    for (u32 i = 0; i < document.GetSize(); ++i) {
      const qot::HashStringNS name = ResReadHashString(document.DictKey(i), qot::HashStringNS());
      TDeviceProfile* p = NewProfile();
      if (!p || !p->Load(document.DictVal(i), facts, budget)) {
        DeleteProfile(p);
        continue;
      }
      p->mName = name;
      if (TDeviceProfile** old = mNamed.get(name)) {
        DeleteProfile(*old);
        *old = p;
      } else if (!mNamed.insert(name, p).second) {
        DeleteProfile(p);
      }
    }
  }

  qot::HashStringNS device(facts.mModel);
  if (!mNamed.get(device)) device = FamilyName(facts);

  mActive.Merge(GetDisplayProfile(facts));
  TDeviceProfile* performance = nullptr;
  if (TDeviceProfile** p = mPerformanceTemplates.get(facts.mGeneration)) performance = *p;
  else if (!mPerformanceTemplates.empty()) performance = mPerformanceTemplates.begin()->second;
  if (performance) {
    mActive.Merge(performance);
    mActive.Merge(performance->GetRenderProfile(facts));
  }
  if (TDeviceProfile** named = mNamed.get(device)) mActive.Merge(*named);
  mActive.mPerformanceIndex = facts.mGeneration;
  return true;
}

void CDeviceProfiles::TData::OnTriggerLoadDeviceProfile(const CPropTable&) {
  qot::io::CFileId fileId = GetDownloadFolder();
  fileId.SetFileName(kDocumentName);
  const resFileId file(fileId);

  res::CRes downloaded;
  resLock document;
  IGameDataFileLoader* loader = GetGameDataFileLoader();
  if (loader && loader->LoadFile(file, 0, downloaded)) document = resLock(&downloaded);
  if (document.IsEmpty()) OpenResLock(document, file);
  if (document.IsValid()) LoadProfile(document, mActive.mName);
  document = resLock();

  const GVec2<float> reference = mActive.mReferenceResolution;
  qot::SetVirtualScreenSize(ClampFloatToInt(reference.x), ClampFloatToInt(reference.y));
  TGuiTagList tags;
  tags.push_back(qot::HashStringNS("iPad"));
  Host().SetGuiReferenceResolution(1024, 768, tags);
  tags.clear();
  for (const char* t : mActive.mGuiTags) tags.push_back(qot::HashStringNS(t ? t : ""));
  Host().SetGuiReferenceResolution(ClampFloatToUInt(reference.x), ClampFloatToUInt(reference.y), tags);

  if (CChannelRegistry* registry = CChannelRegistry::Get())
    if (CChannel* application = registry->FindChannel("Application")) application->SendMessage(TMsgGUIReconfigured{});
}

CDeviceProfiles* CDeviceProfiles::Get() {
  CSingleton<CDeviceProfiles>::Create();
  return CSingleton<CDeviceProfiles>::Get();
}

CDeviceProfiles::~CDeviceProfiles() { Unload(); }

bool CDeviceProfiles::Load() {
  if (!mData) mData = cfg::CreateObject<TData>(0);
  if (!mData) return false;
  qot::io::CFileId downloaded = GetDownloadFolder();
  downloaded.SetFileName(kDocumentName);
  resLock document;
  if (!OpenResLock(document, resFileId(downloaded))) OpenResLock(document, resFileId("data/qzb/device_profiles.bin"));
  // Read as it always was; which profile to take is decided by the device alone.
  const qot::HashStringNS development = ResReadHashString(Host().GetConfigValue("development_profile"), "iPad");
  return mData->LoadProfile(document, development);
}

void CDeviceProfiles::Unload() {
  if (!mData) return;
  mData->ClearProfiles();
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

float CDeviceProfiles::GetParam(u32 statId, float def) const {
  if (!mData || !mData->mActive.mStats) return def;
  return mData->mActive.mStats->GetStat(statId, def);
}

float CDeviceProfiles::GetParamByName(const char* statName, float def) const {
  if (!mData) return 0.0f;
  return GetParam(GetStatId(statName), def);
}

const char* CDeviceProfiles::GetProfileName() const { return mData ? mData->mActive.mName.c_str() : ""; }

GVec2<float> CDeviceProfiles::GetReferenceResolution() const {
  return mData ? mData->mActive.mReferenceResolution : GVec2<float>(0.0f, 0.0f);
}

qot::HashStringNS CDeviceProfiles::GetHud() const { return mData ? mData->mActive.mHud : qot::HashStringNS(); }

float CDeviceProfiles::GetScreenDpi() const { return mData ? mData->mActive.mScreenDpi : 0.0f; }

s32 CDeviceProfiles::GetPerformanceIndex() const { return mData ? mData->mActive.mPerformanceIndex : -1; }

void CDeviceProfiles::GetProfileTags(dtl::vector<const char*>& out) const {
  out.clear();
  if (!mData) return;
  for (const char* t : mData->mActive.mProfileTags) out.push_back(t);
}

void CDeviceProfiles::GetGuiTags(dtl::vector<const char*>& out) const {
  if (!mData) return;
  out.clear();
  for (const char* t : mData->mActive.mGuiTags) out.push_back(t);
}

float CDeviceProfiles::GetDeviceDpi() const { return float(CurrentFacts().mDpi); }

}  // namespace qoz::game
