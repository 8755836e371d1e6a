#pragma once
// The configuration of the next match while the player picks it in the menus: game mode, match mode,
// privacy, location, time limit, score limit, aim assist and bots. Other modules read and set it with
// the messages of MatchConfig/MatchConfigMessages.h on "Application", answered from construction on,
// whether or not the game states have the module active. The menus see it through three information
// providers ("GameModeProvider", "LocationProvider", "MapSlideIdxProvider") and six GUI data providers
// (the four option lists, "GameModeProvider" and "CurrentLocationProvider"); the game states ask it
// four checks, answered with named actions.
#include "Game/WeakPtr.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"

namespace qoz::game {

class CLocationDesc;
class CNetAdapter;
struct TMsgPartyStatusChanged;

class CMatchConfigModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "MatchConfigModule";
  // The result events of the script checks are formatted into buffers of this size.
  static constexpr u32 kEventNameSize = 64;
  static constexpr u32 kDescSize = 128;

  struct TData;

  // "MapSlideIdxProvider": one item per available location, "active" on the selected slide. The count
  // follows the locations as the location list's does: the module is made before the locations file
  // is read.
  class CSlideIndexProvider final : public gui::IInformationProvider {
   public:
    CSlideIndexProvider();
    s32 GetCount() override;
    void SetCurrentItem(s32 index) override { mCurrent = index; }
    float GetValue(const qot::HashStringNS& field) override;
    const char* GetText(const qot::HashStringNS& field) override { return field.c_str(); }
    void SetSelectedSlide(s32 slide) { mSelectedSlide = slide; }
    s32 GetSelectedSlide() const { return mSelectedSlide; }

   private:
    s32 mCurrent = 0;
    s32 mSelectedSlide = 0;
  };

  // "LocationProvider": one item per available location; the highlighted item is the configuration's
  // location.
  class CLocationProvider final : public gui::IInformationProvider {
   public:
    explicit CLocationProvider(TData* owner);
    ~CLocationProvider() override;
    s32 GetCount() override;
    void SetCurrentItem(s32 index) override;
    // The player picked the location: it becomes the configuration's, and the slides follow.
    void SetHighlightObject(s32 index) override;
    float GetValue(const qot::HashStringNS& field) override;
    const char* GetText(const qot::HashStringNS& field) override;
    // The highlight alone, as a refresh sets it from the configuration.
    void SetHighlight(s32 index) { mHighlighted = index; }
    CSlideIndexProvider* GetSlides() const { return mSlides; }

   private:
    const CLocationDesc* Current() const;

    TData* mOwner;
    CSlideIndexProvider* mSlides = nullptr;
    s32 mCurrent = 0;
    char mText[resFileId::kMaxFullPath + 1] = {};
  };

  // One option list of the menus' sliders ("time_limit_options" ...): bound as [name, key, option];
  // moving "selected_option" picks the option and sets it in the configuration.
  struct TOptionListProvider final : gui::IGameDataProvider {
    enum EField : u8 { kTimeLimit, kScoreLimit, kAimAssist, kBotCount };

    TOptionListProvider(const char* name, EField field, const char* const* options, u32 count, TMatchConfig* config);
    qot::HashStringNS GetName() override { return mName; }
    void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
    float GetFloat(const gui::CGameDataQuery& query) override;
    const char* GetString(const gui::CGameDataQuery& query) override;
    void SetFloat(const gui::CGameDataQuery& query, float value) override;
    // The slider moves without touching the configuration.
    void SetSliderValue(float value) { mValue = value; }
    // The option index a slider value picks: wrapped into the list, 0 for an empty list.
    s32 IndexOf(float value) const;

    qot::HashStringNS mName;
    EField mField;
    const char* const* mOptions;
    u32 mCount;
    TMatchConfig* mConfig;
    float mValue = 0.5f;
  };

  // "GameModeProvider" for the GUI's bindings: "GameMode" is the configuration's game mode.
  struct TGameModeDataProvider final : gui::IGameDataProvider {
    explicit TGameModeDataProvider(const TMatchConfig* config) : mConfig(config) {}
    qot::HashStringNS GetName() override { return qot::HashStringNS("GameModeProvider"); }
    float GetFloat(const gui::CGameDataQuery& query) override;
    const TMatchConfig* mConfig;
  };

  // "CurrentLocationProvider": the loading screen and the description of the chosen location.
  struct TCurrentLocationProvider final : gui::IGameDataProvider {
    explicit TCurrentLocationProvider(const TMatchConfig* config) : mConfig(config) {}
    qot::HashStringNS GetName() override { return qot::HashStringNS("CurrentLocationProvider"); }
    const char* GetString(const gui::CGameDataQuery& query) override;
    void MarkChanged() { Touch(); }
    const TMatchConfig* mConfig;
    // The loading screen's path, kept until the next query: the GUI reads the answer after it.
    char mLoadingScreen[260] = {};
  };

  // The module's data, and the "GameModeProvider" information provider: one item per match mode the
  // game mode offers.
  struct TData final : gui::IInformationProvider {
    TData();
    ~TData() override;
    s32 GetCount() override { return s32(mModes.size()); }
    void SetCurrentItem(s32 index) override { mCurrent = index; }
    // The player picked item i: its match mode becomes the configuration's.
    void SetHighlightObject(s32 index) override;
    float GetValue(const qot::HashStringNS& field) override;
    const char* GetText(const qot::HashStringNS& field) override;
    s32 CurrentMode() const { return u32(mCurrent) < mModes.size() ? s32(mModes[u32(mCurrent)]) : -1; }
    // The GUI data providers, in registration order.
    static constexpr u32 kDataProviderCount = 6;
    void GetDataProviders(gui::IGameDataProvider* (&out)[kDataProviderCount]) {
      gui::IGameDataProvider* all[] = {&mTimeLimits, &mScoreLimits, &mAimAssist, &mBotCounts, &mGameMode, &mCurrentLocation};
      for (u32 i = 0; i < kDataProviderCount; ++i) out[i] = all[i];
    }

    TMatchConfig mConfig;
    dtl::vector<s32> mModes;  // EMatchMode, available in the current game mode
    s32 mCurrent = 0;
    CLocationProvider* mLocations = nullptr;
    TOptionListProvider mTimeLimits;
    TOptionListProvider mScoreLimits;
    TOptionListProvider mAimAssist;
    TOptionListProvider mBotCounts;
    TGameModeDataProvider mGameMode{&mConfig};
    TCurrentLocationProvider mCurrentLocation{&mConfig};
  };

  CMatchConfigModule();
  ~CMatchConfigModule() override;

  // Settles the configuration for the game mode (bots, location), then refreshes.
  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CMatchConfigModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The chosen location's index (the loading screens show it); -1 without data.
  s32 GetLocation() const { return mData ? mData->mConfig.mLocation : -1; }
  // Rebuilds the match modes of the game mode (an unavailable match mode gives way to the first
  // available one) and brings every provider in line with the configuration.
  void Refresh();
  TData* GetData() const { return mData; }

  // The game states' checks.
  void CheckCurrentGameMode();
  void CheckCurrentMatchMode();
  void CheckLevelIsUnlocked();
  void CheckLevelDataIsReady();

  void OnQueryMatchConfig(const TMsgQueryMatchConfig* msg);
  void OnSetMatchConfig(const TMsgSetMatchConfig* msg);
  void OnSetGameMode(const TMsgSetGameMode* msg);
  void OnSetMatchPrivacy(const TMsgSetMatchPrivacy* msg);
  void OnPartyStatusChanged(const TMsgPartyStatusChanged* msg);

 private:
  // The check's event: the prefix and the mode's name, or "_ERR" while a field it needs is unset.
  void RaiseModeCheck(const char* prefix, const char* name);

  TData* mData = nullptr;
  WeakPtr<CNetAdapter> mPartyAdapter;  // whose channel the party handler was registered on
};

}  // namespace qoz::game
