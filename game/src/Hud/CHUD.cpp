#include "Hud/CHUD.h"

#include <strings.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "App/AppMessages.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Entities/CEntity.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/CHUDCarpet.h"
#include "Hud/CHUDElement.h"
#include "Hud/CHUDLayoutProvider.h"
#include "Hud/CTouchCamera.h"
#include "Hud/CTouchControl.h"
#include "Level/NetMessages.h"
#include "gut/CGameApp.h"
#include "qot/debug/assert.h"
#include "gut/CSettings.h"
#include "gut/GuiServices.h"
#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;
using V2 = GVec2<float>;

CTouchControl* AsTouch(CHUDElement* element) {
  return element && element->GetCategory() == 1 ? static_cast<CTouchControl*>(element) : nullptr;
}


// The entry of the variant, else "default".
resLock Variant(const resLock& dictionary, const NS& variant) {
  const resLock found = dictionary.DictFind(variant);
  return found.IsValid() ? found : dictionary.DictFind("default");
}

CSettings* Settings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

const char* ControlMethodMask(float method) {
  switch (std::isfinite(method) ? s32(method) : -1) {
    case 0: return "Control_A";
    case 1: return "Control_B";
    case 3: return "Joystick";
    default: return "Control_C";
  }
}

CHUDLayoutProvider* LayoutProvider() {
  gui::CGameDataManager* manager = qoz::GetGameDataManager();
  gui::IGameDataProvider* provider = manager ? manager->FindProvider(NS("HUDDataProvider")) : nullptr;
  return dynamic_cast<CHUDLayoutProvider*>(provider);
}

}  // namespace

class CHUD::PrivateData : public CWeakRefTarget {
 public:
  // A HUD has tens of elements; these bound what a damaged resource can make the HUD hold.
  static constexpr u32 kMaxElements = 1024;
  static constexpr u32 kMaxLayoutEntries = 2048;
  static constexpr u32 kMaxMasks = 256;

  struct TLayout {
    V2 mPosition;
    CHUDElement* mElement = nullptr;
    u32 mIndex = 0;  // of the element in the element array
  };
  struct TLayoutMask {
    NS mName;
    dtl::vector<u32> mBits;  // by element index
  };

  explicit PrivateData(CChannel* level) : mLevel(level) {}

  ~PrivateData() {
    SavePlayerSettings();
    if (CChannel* level = mLevel.Get()) level->RemoveAllCallbacks(this);
    if (CChannel* controls = mControls.Get()) controls->RemoveAllCallbacks(this);
    for (u32 i = 0; i < kHUDDisplayModeCount; ++i) mLists[i].clear();
    mOpening.clear();
    mWorking.clear();
    mDefault.clear();
    for (CHUDElement* element : mElements) cfg::DestroyObject(0, element);
    mElements.clear();
    mCarpet.Shutdown();
    mMasks.clear();
  }

  // ---- loading ----
  void Load(const NS& variant, const resFileId& file) {
    mOpening.clear();
    resLock hud;
    // The HUD goes on without what cannot be read, but says what it was.
    const bool read = OpenResLock(hud, file);
    QOZ_ASSERT_MSG(read, "HUD resource \"%s\" cannot be read", file.GetFullPath());
    resLock base;
    const resFileId baseFile = hud.DictFind("base").AsFileId(resFileId());
    if (!baseFile.IsEmpty()) OpenResLock(base, baseFile);

    mCarpet.Load(hud);
    mParameters = hud.DictFind("parameters");
    if (!mParameters.IsValid()) mParameters = base.DictFind("parameters");

    const resLock main = Variant(hud.DictFind("Elements"), variant);
    const resLock baseList = Variant(base.DictFind("Elements"), variant);
    mElements.reserve(main.GetSize() + baseList.GetSize());

    CChannel* level = mLevel.Get();
    if (level) level->RegisterCallback<TMsgGetControlsChannel>(this, &PrivateData::OnGetControlsChannel);
    CChannelRegistry* registry = CChannelRegistry::Get();
    CChannel* application = registry ? registry->FindChannel("Application") : nullptr;
    CreateElements(main, false, application);
    CreateElements(baseList, true, application);
    if (level) level->RemoveCallback(this, &PrivateData::OnGetControlsChannel);

    resLock layout, baseLayout;
    const resFileId layoutFile = hud.DictFind("Layout").AsFileId(resFileId());
    if (!layoutFile.IsEmpty()) {
      const bool layoutRead = OpenResLock(layout, layoutFile);
      QOZ_ASSERT_MSG(layoutRead, "HUD layout \"%s\" cannot be read", layoutFile.GetFullPath());
    }
    // The game's data-file table names the HUD layout in use (its entry 4).
    if (!layoutFile.IsEmpty())
      if (CTarvockFileRegistry* files = CTarvockFileRegistry::Get()) files->SetFileName(4, layoutFile.GetNameId().GetText());
    const resFileId baseLayoutFile = base.DictFind("Layout").AsFileId(resFileId());
    if (!baseLayoutFile.IsEmpty()) OpenResLock(baseLayout, baseLayoutFile);
    const resLock mainPlaces = Variant(layout, variant);
    const resLock basePlaces = Variant(baseLayout, variant);
    mWorking.reserve(mainPlaces.GetSize() + basePlaces.GetSize());

    const V2 design = mCarpet.GetDrawer() ? mCarpet.GetDrawer()->GetReferenceResolution() : V2(1.0f, 1.0f);
    if (basePlaces.IsValid()) {
      V2 baseResolution = base.DictFind("resolution").AsVec2(design);
      if (!(baseResolution.x > 0.0f) || !(baseResolution.y > 0.0f) || !std::isfinite(baseResolution.x) ||
          !std::isfinite(baseResolution.y))
        baseResolution = design;
      LoadLayout(basePlaces, V2(design.x / baseResolution.x, design.y / baseResolution.y));
    }
    LoadLayout(mainPlaces, V2(1.0f, 1.0f));
    mDefault = mWorking;

    for (u32 mode = 0; mode < 2; ++mode) FillAll(mLists[mode]);

    resLock masks = hud.DictFind("Layout_Masks");
    if (masks.GetType() == res::TYPE_FILEID) {
      resLock opened;
      OpenResLock(opened, masks.GetFileId());
      masks = opened;
    }
    if (masks.GetType() == res::TYPE_DICT) ParseLayoutMasks(masks);

    CHUDLayoutProvider* provider = LayoutProvider();
    for (u32 i = 0; i < mWorking.size(); ++i) {
      CHUDElement* element = mWorking[i].mElement;
      if (!element) continue;
      V2 position = mWorking[i].mPosition;
      CTouchControl* touch = AsTouch(element);
      if (provider && provider->GetPosition(NS(element->GetName()), position) && touch) {
        V2 centre, extent;
        touch->GetBounds(centre, extent);
        // A control without an area cannot have been moved by the player: the layout stands.
        if ((position.x != mWorking[i].mPosition.x || position.y != mWorking[i].mPosition.y) && extent.x == 0.0f)
          position = mWorking[i].mPosition;
      }
      element->SetPosition(position);
      if (touch) {
        if (CChannel* controls = mControls.Get()) {
          controls->SendMessage(TMsgPublishControl{touch});
          if (touch->GetControlType() == CTouchControl::kMulti) touch->PublishControls(controls);
        }
      }
    }

    mCrouch = AsTouch(FindElement("crouch"));
    mCamera = AsTouch(FindElement("camera"));
    Reset();
    SetLayout(kHUDDisplayPause, NS("pause"));
  }

  // ---- names ----
  // Every lookup by name goes through a sorted index of the interned names (interned without regard
  // to case, so one name is one key); the first element of a name wins.
  struct TNameIndex {
    const char* mKey;
    u32 mElement;
  };
  static const char* KeyOf(const NS& name) { return name.IsEmpty() ? nullptr : name.GetText(); }
  static NS NameOf(const resLock& cell) {
    return cell.GetType() == res::TYPE_STRING ? NS(cell.GetString()) : cell.AsId(NS());
  }
  u32 LowerBound(const char* key) const {
    u32 lo = 0, hi = mNames.size();
    while (lo < hi) {
      const u32 mid = (lo + hi) / 2;
      if (std::less<const char*>()(mNames[mid].mKey, key)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  s32 FindIndex(const NS& name) const {
    const char* key = KeyOf(name);
    if (!key) return -1;
    const u32 at = LowerBound(key);
    return at < mNames.size() && mNames[at].mKey == key ? s32(mNames[at].mElement) : -1;
  }
  CHUDElement* FindElement(const NS& name) const {
    const s32 index = FindIndex(name);
    return index < 0 ? nullptr : mElements[u32(index)];
  }
  CHUDElement* FindElement(const char* name) const { return name ? FindElement(NS(name)) : nullptr; }
  // Answers whether the name had no element yet.
  bool IndexName(const NS& name, u32 element) {
    const char* key = KeyOf(name);
    if (!key) return true;
    const u32 at = LowerBound(key);
    if (at < mNames.size() && mNames[at].mKey == key) return false;
    mNames.insert(mNames.begin() + at, TNameIndex{key, element});
    return true;
  }

  void CreateElements(const resLock& list, bool fromBase, CChannel* application) {
    if (list.GetType() != res::TYPE_DICT) return;
    for (u32 i = 0; i < list.GetSize() && mElements.size() < kMaxElements; ++i) {
      const resLock key = list.DictKey(i);
      const NS name = NameOf(key);
      if (fromBase && FindIndex(name) >= 0) continue;
      CHUDElement* element = CreateHUDElement(name.IsEmpty() ? "" : name.GetText(), list.DictVal(i), mLevel.Get(),
                                              mParameters, mCarpet.GetDrawer(), application);
      if (!element) continue;
      if (!mElements.push_back(element)) {
        cfg::DestroyObject(0, element);
        continue;
      }
      IndexName(name, mElements.size() - 1);
    }
    // Each element's name leads to the first element of that name.
    mFirstOfName.resize(mElements.size());
    for (u32 e = 0; e < mElements.size(); ++e) {
      const s32 first = FindIndex(NS(mElements[e]->GetName()));
      mFirstOfName[e] = first < 0 ? e : u32(first);
    }
  }

  void LoadLayout(const resLock& places, const V2& scale) {
    if (places.GetType() != res::TYPE_DICT) return;
    if (mEntryOf.size() != mElements.size()) {
      mEntryOf.resize(mElements.size());
      for (s32& e : mEntryOf) e = -1;
    }
    for (u32 i = 0; i < places.GetSize(); ++i) {
      const s32 index = FindIndex(NameOf(places.DictKey(i)));
      TLayout* entry = index >= 0 && mEntryOf[u32(index)] >= 0 ? &mWorking[u32(mEntryOf[u32(index)])] : nullptr;
      if (!entry) {
        if (mWorking.size() >= kMaxLayoutEntries) continue;
        TLayout fresh;
        fresh.mElement = index >= 0 ? mElements[u32(index)] : nullptr;
        fresh.mIndex = index >= 0 ? u32(index) : 0;
        if (!mWorking.push_back(fresh)) continue;
        if (index >= 0) mEntryOf[u32(index)] = s32(mWorking.size() - 1);
        entry = &mWorking.back();
      }
      const V2 p = places.DictVal(i).AsVec2(V2(0.0f, 0.0f));
      entry->mPosition = V2(p.x * scale.x, p.y * scale.y);
      // A position that is not a number, or overflows once scaled, places at the origin.
      if (!std::isfinite(entry->mPosition.x) || !std::isfinite(entry->mPosition.y)) entry->mPosition = V2(0.0f, 0.0f);
    }
  }

  // ---- masks: one bit per element ----
  u32 MaskWords() const { return (mElements.size() + 31) / 32; }
  static bool Bit(const dtl::vector<u32>& bits, u32 i) { return i / 32 < bits.size() && (bits[i / 32] >> (i % 32)) & 1u; }
  static void SetBit(dtl::vector<u32>& bits, u32 i, bool on) {
    if (i / 32 >= bits.size()) return;
    if (on) bits[i / 32] |= 1u << (i % 32);
    else bits[i / 32] &= ~(1u << (i % 32));
  }

  void ParseLayoutMasks(const resLock& masks) {
    // "Hide All" takes the elements the layout places.
    dtl::vector<u32> placed;
    placed.resize(MaskWords());
    for (u32& w : placed) w = 0;
    for (const TLayout& l : mWorking)
      if (l.mElement) SetBit(placed, l.mIndex, true);
    for (u32 i = 0; i < masks.GetSize() && mMasks.size() < kMaxMasks; ++i) {
      const resLock value = masks.DictVal(i);
      if (value.GetType() != res::TYPE_DICT) continue;
      TLayoutMask mask;
      mask.mName = NameOf(masks.DictKey(i));
      mask.mBits.resize(MaskWords());
      for (u32& w : mask.mBits) w = 0;
      ParseLayout(mask, value, placed);
      if (!mMasks.push_back(mask)) return;
    }
  }

  void ParseLayout(TLayoutMask& mask, const resLock& value, const dtl::vector<u32>& placed) {
    for (u32 i = 0; i < value.GetSize(); ++i) {
      const NS action = value.DictKey(i).AsId(NS());
      const bool hide = action == NS("Hide");
      if (!hide && action != NS("Show")) continue;
      const resLock what = value.DictVal(i);
      if (what.GetType() == res::TYPE_ID && what.GetId() == NS("All")) {
        for (u32 w = 0; w < mask.mBits.size(); ++w) mask.mBits[w] = hide ? (mask.mBits[w] | placed[w]) : 0u;
      } else if (what.GetType() == res::TYPE_ARRAY) {
        for (u32 j = 0; j < what.GetSize(); ++j) {
          const s32 index = FindIndex(NameOf(what.Item(j)));
          if (index >= 0) SetBit(mask.mBits, u32(index), hide);
        }
      }
    }
  }

  const TLayoutMask* FindMask(const NS& name) const {
    for (const TLayoutMask& m : mMasks)
      if (m.mName == name) return &m;
    return nullptr;
  }

  void FillAll(dtl::vector<u32>& list) {
    ++mListChanges;
    list.clear();
    for (u32 i = 0; i < mWorking.size(); ++i)
      if (mWorking[i].mElement) list.push_back(i);
  }

  void SetLayout(EHUDDisplayMode mode, const NS& name) {
    const TLayoutMask* mask = FindMask(name);
    if (!mask || u32(mode) >= kHUDDisplayModeCount) return;
    // Hidden by name: an element whose name is the name of any element in the mask.
    dtl::vector<u32> hiddenNames;
    hiddenNames.resize(MaskWords());
    for (u32& w : hiddenNames) w = 0;
    for (u32 e = 0; e < mElements.size(); ++e)
      if (Bit(mask->mBits, e)) SetBit(hiddenNames, mFirstOfName[e], true);
    dtl::vector<u32>& list = mLists[mode];
    ++mListChanges;
    list.clear();
    for (u32 i = 0; i < mWorking.size(); ++i) {
      const TLayout& entry = mWorking[i];
      if (entry.mElement && !Bit(hiddenNames, mFirstOfName[entry.mIndex])) list.push_back(i);
    }
  }

  void ApplyLayoutMask(EHUDDisplayMode mode, const NS& name) {
    const TLayoutMask* mask = FindMask(name);
    if (!mask || u32(mode) >= kHUDDisplayModeCount) return;
    dtl::vector<u32>& list = mLists[mode];
    ++mListChanges;
    u32 kept = 0;
    for (u32 i = 0; i < list.size(); ++i)
      if (!Bit(mask->mBits, mWorking[list[i]].mIndex)) list[kept++] = list[i];
    list.resize(kept);
  }

  void SetCameraFromSettings(CSettings* settings) {
    // The element named "Camera" may be of another kind: only the touch camera turns.
    if (mCamera->GetControlType() != CTouchControl::kCamera) return;
    auto* camera = static_cast<CTouchCamera*>(mCamera);
    camera->SetInvertVertical(settings->GetFloat(NS("invert_y_axis")) > 0.0f);
    camera->SetSensitivity(settings->GetFloat(NS("sensitivity")));
  }

  void UpdateFromSettings() {
    FillAll(mLists[kHUDDisplayInGame]);
    if (CSettings* settings = Settings()) {
      ApplyLayoutMask(kHUDDisplayInGame, NS(ControlMethodMask(settings->GetFloat(NS("control_method")))));
      if (mCamera) SetCameraFromSettings(settings);
    }
  }

  void Reset() {
    UpdateFromSettings();
    dtl::vector<u32>& list = mLists[kHUDDisplayInGame];
    for (u32 i = 0; i < list.size(); ++i) {
      CHUDElement* element = mWorking[list[i]].mElement;
      if (CTouchControl* touch = AsTouch(element)) touch->Cancel();
      element->Reset();
    }
  }

  void SavePlayerSettings() {
    CHUDLayoutProvider* provider = LayoutProvider();
    if (!provider) return;
    for (CHUDElement* e : mElements) provider->SetPosition(NS(e->GetName()), e->GetPosition());
  }

  // A pass over a mode's list, which the elements visited may change meanwhile (a control offered a
  // touch, or an element updated, can switch the layout): every entry listed when the pass began is
  // visited at most once, one taken off the list meanwhile is not visited any more, and one put on it
  // waits for the next pass. The visit answers true to end the pass.
  template <class F>
  void Walk(u32 mode, bool lastFirst, F&& visit) {
    const dtl::vector<u32> listed = mLists[mode];
    dtl::vector<u8> still;  // by working entry, once the list has changed
    u32 changes = mListChanges;
    for (u32 n = 0; n < listed.size(); ++n) {
      const u32 entry = listed[lastFirst ? listed.size() - 1 - n : n];
      if (mListChanges != changes) {
        changes = mListChanges;
        still.resize(mWorking.size());
        for (u8& s : still) s = 0;
        for (u32 i : mLists[mode]) still[i] = 1;
      }
      if (!still.empty() && !still[entry]) continue;
      if (visit(mWorking[entry].mElement)) return;
    }
  }

  void DrawControls(u32 elapsed, bool postUpdate) {
    const EHUDDisplayMode mode = mMode;
    Walk(mode == kHUDDisplayPause ? kHUDDisplayPause : kHUDDisplayInGame, false, [&](CHUDElement* element) {
      CTouchControl* touch = AsTouch(element);
      const bool takesPart = mode == kHUDDisplayEditor ? touch != nullptr : element->IsVisible();
      if (!takesPart) return false;
      element->FadeStep(elapsed);
      if (postUpdate) element->PostUpdate(elapsed);
      else element->Update(elapsed);
      if (!element->IsAlive()) {
        if (touch) touch->SetActive(false);
        else element->SetVisible(false);
      }
      return false;
    });
  }

  void CancelAll() {
    const dtl::vector<u32>& list = mLists[kHUDDisplayInGame];
    for (u32 i = 0; i < list.size(); ++i)
      if (CTouchControl* touch = AsTouch(mWorking[list[i]].mElement)) touch->Cancel();
  }

  void RegisterControls() {
    CChannel* c = mControls.Get();
    if (!c) return;
    c->RegisterCallback<TMsgMouseEvent>(this, &PrivateData::OnMouseEvent);
    c->RegisterCallback<TMsgFindControl>(this, &PrivateData::OnFindControl);
    c->RegisterCallback<TMsgFindControlInLayout>(this, &PrivateData::OnFindControlInLayout);
    c->RegisterCallback<TMsgHUDSetDefaultLayout>(this, &PrivateData::OnSetDefaultLayout);
    c->RegisterCallback<TMsgHUDSetControlMethod>(this, &PrivateData::OnSetControlMethod);
    c->RegisterCallback<TMsgHUDJoysticControlStyle>(this, &PrivateData::OnJoysticControlStyle);
    c->RegisterCallback<TMsgHUDSettingsControlStyle>(this, &PrivateData::OnSettingsControlStyle);
    c->RegisterCallback<TMsgEnumHUDControls>(this, &PrivateData::OnEnumHUDControls);
    c->RegisterCallback<TMsgHUDControlAreaMoved>(this, &PrivateData::OnHUDControlAreaMoved);
    c->RegisterCallback<TMsgHUDSetLayout>(this, &PrivateData::OnHUDSetLayout);
    c->RegisterCallback<TMsgCancelHUDControls>(this, &PrivateData::OnCancelControls);
    c->RegisterCallback<TMsgHUDGetElementName>(this, &PrivateData::OnGetElementName);
    c->RegisterCallback<TMsgSetHUDDisplayMode>(this, &PrivateData::OnSetDisplayMode);
    c->RegisterCallback<TMsgHUDDiscardControlAreaChanges>(this, &PrivateData::OnDiscardControlAreaChanges);
  }

  // ---- level channel ----
  void OnPostUpdate(const TMsgOnPostUpdateHUD* msg) { DrawControls(u32(msg->mValue), true); }
  void OnRender(const TMsgRenderHUD* msg) {
    mCarpet.BeginFrame();
    DrawControls(msg->mValue, false);
  }
  void OnEntityCreated(const TMsgEntityCreated* msg) {
    CEntity* entity = msg->mEntity;
    if (!entity || entity->GetType() != ENTITY_TYPE_PLAYER) return;
    mPlayerId = entity->mId;
    Reset();
    // The same entity announced again keeps one registration.
    entity->mChannel.RemoveCallback(this, &PrivateData::OnCrouchChanged);
    entity->mChannel.RegisterCallback<TMsgEntityCrouchChanged>(this, &PrivateData::OnCrouchChanged);
  }
  void OnCrouchChanged(const TMsgEntityCrouchChanged* msg) {
    if (!mCrouch) return;
    if (CChannel* channel = mCrouch->GetControlsChannel())
      channel->SendMessage(TMsgTouchButtonFeedback{mCrouch, msg->mCrouching ? 2 : 0});
  }
  void OnPlayerDead(const TMsgPlayerKilled* msg) {
    if (msg->mVictimEntityId != mPlayerId) return;
    Reset();
    SetLayout(kHUDDisplayInGame, NS("death"));
  }
  void OnPause(const TMsgPauseGame* msg) {
    if (msg->mPaused) {
      CancelAll();
    } else if (CSettings* settings = Settings()) {
      if (mCamera) SetCameraFromSettings(settings);
    }
  }
  void OnCancelControls(const TMsgCancelHUDControls*) { CancelAll(); }
  void OnShowElement(const TMsgShowElement* msg) {
    CHUDElement* element = FindElement(msg->mName);
    if (!element) return;
    element->SetShown(msg->mShow);
    if (!msg->mShow) return;
    if (CTouchControl* touch = AsTouch(element)) touch->SetActive(true);
    else element->SetVisible(true);
  }
  void OnSetControlsChannel(const TMsgSetControlsChannel* msg) { mControls = msg->mChannel; }
  void OnGetControlsChannel(const TMsgGetControlsChannel* msg) {
    const_cast<TMsgGetControlsChannel*>(msg)->mChannel = mControls.Get();
  }

  // ---- controls channel ----
  V2 Scale() const { return mCarpet.GetDrawer() ? mCarpet.GetDrawer()->GetScale() : V2(1.0f, 1.0f); }

  // A design resolution far above the screen's takes a pixel's design units past any int.
  static s32 DesignUnits(s32 pixels, float scale) {
    const double units = double(float(pixels) / scale);
    if (std::isnan(units)) return 0;
    if (units <= -2147483648.0) return INT32_MIN;
    return units >= 2147483647.0 ? INT32_MAX : s32(units);
  }

  void OnMouseEvent(const TMsgMouseEvent* msg) {
    qot::input::TInputEventTouch event = msg->mEvent;
    const V2 scale = Scale();
    event.mX = DesignUnits(event.mX, scale.x);
    event.mY = DesignUnits(event.mY, scale.y);
    if (mMode != kHUDDisplayInGame) return;
    // The topmost (last listed) active control that takes the touch ends the walk.
    Walk(kHUDDisplayInGame, true, [&](CHUDElement* element) {
      CTouchControl* touch = AsTouch(element);
      return touch && touch->IsActive() && touch->OnTouch(event);
    });
  }
  void OnFindControl(const TMsgFindControl* msg) {
    if (CTouchControl* touch = AsTouch(FindElement(msg->mName)))
      const_cast<TMsgFindControl*>(msg)->mControl = touch;
  }
  void OnFindControlInLayout(const TMsgFindControlInLayout* msg) {
    if (!msg->mControl) return;
    const dtl::vector<u32>& list = mLists[u32(mMode) < kHUDDisplayModeCount ? mMode : 0];
    for (u32 i : list)
      if (mWorking[i].mElement == msg->mControl) const_cast<TMsgFindControlInLayout*>(msg)->mFound = true;
  }
  void OnSetDefaultLayout(const TMsgHUDSetDefaultLayout*) {
    for (u32 i = 0; i < mWorking.size() && i < mDefault.size(); ++i) {
      mWorking[i].mPosition = mDefault[i].mPosition;
      if (mWorking[i].mElement) mWorking[i].mElement->SetPosition(mWorking[i].mPosition);
    }
  }
  void OnSetControlMethod(const TMsgHUDSetControlMethod*) { UpdateFromSettings(); }
  void OnJoysticControlStyle(const TMsgHUDJoysticControlStyle*) { ApplyLayoutMask(kHUDDisplayInGame, NS("Joystick")); }
  void OnSettingsControlStyle(const TMsgHUDSettingsControlStyle*) { UpdateFromSettings(); }
  void OnEnumHUDControls(const TMsgEnumHUDControls*, CChannel* from) {
    if (!from) return;
    const V2 scale = Scale();
    const dtl::vector<u32>& list = mLists[kHUDDisplayInGame];
    for (u32 i = 0; i < list.size(); ++i) {
      CTouchControl* touch = AsTouch(mWorking[list[i]].mElement);
      if (!touch) continue;
      V2 centre, extent;
      touch->GetBounds(centre, extent);
      if (extent.x > 0.0f && extent.y > 0.0f)
        from->SendMessage(TMsgHUDControlAreaInfo{touch->GetId(), centre.x * scale.x, centre.y * scale.y,
                                                 extent.x * scale.x, extent.y * scale.y});
    }
  }
  void OnHUDControlAreaMoved(const TMsgHUDControlAreaMoved* msg) {
    const V2 scale = Scale();
    for (CHUDElement* e : mElements) {
      CTouchControl* touch = AsTouch(e);
      if (!touch || touch->GetId() != msg->mElementId) continue;
      touch->SetPosition(V2(msg->mX / scale.x, msg->mY / scale.y));
      return;
    }
  }
  void OnHUDSetLayout(const TMsgHUDSetLayout* msg) {
    SetLayout(msg->mInCurrentMode ? mMode : kHUDDisplayInGame, msg->mMask);
  }
  void OnGetElementName(const TMsgHUDGetElementName* msg) {
    TMsgHUDGetElementName* out = const_cast<TMsgHUDGetElementName*>(msg);
    for (CHUDElement* e : mElements) {
      if (e->GetId() != msg->mElementId) continue;
      out->mName = NS(e->GetName());
      out->mFound = true;
    }
  }
  void OnSetDisplayMode(const TMsgSetHUDDisplayMode* msg) {
    if (u32(msg->mMode) >= kHUDDisplayModeCount) return;
    if (msg->mMode == kHUDDisplayEditor && mMode != kHUDDisplayEditor) {
      // Where the controls stood when the editor opened, for a discard of the player's moves.
      mOpening.clear();
      for (CHUDElement* e : mElements)
        if (CTouchControl* touch = AsTouch(e)) mOpening.push_back(TOpening{touch, touch->GetPosition()});
    }
    mMode = msg->mMode;
    if (mMode == kHUDDisplayInGame) SavePlayerSettings();
  }
  void OnDiscardControlAreaChanges(const TMsgHUDDiscardControlAreaChanges*) {
    for (const TOpening& opening : mOpening) opening.mControl->SetPosition(opening.mPosition);
  }

  struct TOpening {
    CTouchControl* mControl;  // one of mElements, which live as long as this record
    V2 mPosition;
  };

  WeakPtr<CChannel> mLevel;
  WeakPtr<CChannel> mControls;
  dtl::vector<TOpening> mOpening;
  dtl::vector<TLayout> mWorking;
  dtl::vector<TLayout> mDefault;
  dtl::vector<u32> mLists[kHUDDisplayModeCount];  // indexes into the working layout
  dtl::vector<TLayoutMask> mMasks;
  dtl::vector<CHUDElement*> mElements;
  dtl::vector<TNameIndex> mNames;  // sorted by key
  dtl::vector<u32> mFirstOfName;   // by element index
  dtl::vector<s32> mEntryOf;       // by element index: its working entry, -1 when none
  CHUDCarpet mCarpet;
  resLock mParameters;
  EHUDDisplayMode mMode = kHUDDisplayInGame;
  CTouchControl* mCrouch = nullptr;
  CTouchControl* mCamera = nullptr;
  s32 mPlayerId = -1;
  u32 mListChanges = 0;  // grows with every change of a display list
};

CHUD::CHUD(CChannel* level) : mData(cfg::CreateObject<PrivateData>(0, {}, level)) {
  if (!mData || !level) return;
  level->RegisterCallback<TMsgOnPostUpdateHUD>(mData, &PrivateData::OnPostUpdate);
  level->RegisterCallback<TMsgRenderHUD>(mData, &PrivateData::OnRender);
  level->RegisterCallback<TMsgEntityCreated>(mData, &PrivateData::OnEntityCreated);
  level->RegisterCallback<TMsgPlayerKilled>(mData, &PrivateData::OnPlayerDead);
  level->RegisterCallback<TMsgPauseGame>(mData, &PrivateData::OnPause);
  level->RegisterCallback<TMsgCancelHUDControls>(mData, &PrivateData::OnCancelControls);
  level->RegisterCallback<TMsgShowElement>(mData, &PrivateData::OnShowElement);
  level->RegisterCallback<TMsgSetControlsChannel>(mData, &PrivateData::OnSetControlsChannel);
}

CHUD::~CHUD() { cfg::DestroyObject(0, mData); }

bool CHUD::Load(const qot::HashStringNS& variant, const resFileId& file) {
  if (file.IsEmpty() || !mData) return false;
  mData->Load(variant, file);
  mData->RegisterControls();
  return true;
}

EHUDDisplayMode CHUD::GetDisplayMode() const { return mData ? mData->mMode : kHUDDisplayInGame; }
u32 CHUD::GetElementCount() const { return mData ? mData->mElements.size() : 0; }
CHUDElement* CHUD::GetElement(u32 index) const {
  return mData && index < mData->mElements.size() ? mData->mElements[index] : nullptr;
}
CHUDElement* CHUD::FindElement(const char* name) const { return mData ? mData->FindElement(name) : nullptr; }
u32 CHUD::GetDisplayCount(EHUDDisplayMode mode) const {
  return mData && u32(mode) < kHUDDisplayModeCount ? mData->mLists[mode].size() : 0;
}
CHUDElement* CHUD::GetDisplayElement(EHUDDisplayMode mode, u32 index) const {
  if (!mData || u32(mode) >= kHUDDisplayModeCount || index >= mData->mLists[mode].size()) return nullptr;
  return mData->mWorking[mData->mLists[mode][index]].mElement;
}
CHUDCarpet* CHUD::GetCarpet() const { return mData ? &mData->mCarpet : nullptr; }
s32 CHUD::GetPlayerId() const { return mData ? mData->mPlayerId : -1; }

}  // namespace qoz::game
