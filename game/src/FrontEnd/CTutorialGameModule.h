#pragma once
// The tutorials ("TutorialModule"): which are completed (kept) and which are shown now (not kept),
// whether one may show (minimum level, prerequisites, game mode, exclusivity), completion by
// purchases, tutorials added by live events, and the slide sequences of the tutorial screens (one
// CTutorialProvider each).
//
// The configuration, data/qzb/tutorials.config (entry 23 of the game's file table, or a
// TMsgAddTutorials), holds "slides_tutorials" (sequence name -> slide sequence, CTutorialProvider.h)
// and "tutorials_completed_on_buy" (shop item name -> tutorial ids).
//
// The GUI asks the data provider "TutorialModule": [TutorialModule CheckTutorialVisible <id>
// { .min_level .prerequisites .exclusive }] makes the tutorial visible when it may show (1), and
// [TutorialModule IsTutorialVisible <id>] only tells. The states ask through triggers that answer by
// raised actions: "TARVOCK_CheckTutorialCompleted" { tutorial min_level game_mode } ->
// "TARVOCK_<id>_completed", "_NOT_completed", "_RequirementsFailed" or "_ERROR";
// "TARVOCK_CheckTutorialVisible" -> "TARVOCK_<id>_visible" or "_NOT_visible";
// "TARVOCK_SetTutorialCompleted" and "TARVOCK_SetTutorialVisible" { tutorial set }; "TARVOCK_ResetAllTutorials";
// "TARVOCK_NextSlide" and "TARVOCK_PreviousSlide" { tutorial: a sequence } scroll the GUI control
// "Tutorial" by its item width.
//
// Completion is kept in the GUI's save store ({ .completed [ ... ] } under "TutorialModule") and,
// once the online profile is ready, in the user profile's data slot 1.
#include "FrontEnd/CTutorialProvider.h"
#include "Game/WeakPtr.h"
#include "gui/guiAPI.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/map.h"
#include "res/CRes.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

struct TMsgAddTutorials;
struct TMsgBuyResponse;
struct TMsgOnlineProfileStatusChanged;
struct TMsgRefTimeUpdated;
struct TMsgSetTutorialCompleted;

class CTutorialGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "TutorialModule";
  // The configuration can come by content download.
  static constexpr u32 kMaxSequences = 64;
  static constexpr u32 kMaxBuyRules = 1024;
  static constexpr u32 kMaxTutorialsPerItem = 64;
  // Ids kept in the completed and visible lists, and prerequisites one request reads.
  static constexpr u32 kMaxTutorials = 4096;
  static constexpr u32 kMaxPrerequisites = 64;

  // What a visibility query asks.
  struct TTutorial {
    qot::HashStringNS mName;
    u32 mMinLevel = 0;
    dtl::vector<qot::HashStringNS> mPrerequisites;
    bool mExclusive = false;
  };

  class TData final : public gui::IGameDataProvider {
   public:
    TData();
    ~TData() override;

    // data/qzb/tutorials.config, when it is there.
    void LoadConfigurationFile();
    // A configuration tree (the file's, or a live event's); false only for an empty lock.
    bool LoadConfiguration(const resLock& configuration);
    // Appends the state's "completed" ids, duplicates and all; false for an empty lock.
    bool UnSerialize(const resLock& state);
    void SetTutorialCompleted(const qot::HashStringNS& tutorial, bool completed);
    void Save();

    // ---- the GUI's data provider ----
    qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
    bool IsPersistent() override { return mPersistent; }
    void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
    void UnbindQuery(gui::CGameDataQuery* query) override;
    float GetFloat(const gui::CGameDataQuery& query) override;
    // The save store's load and save: the saved entry is held as it is until the online profile
    // answers; while it is held, a save writes it back unchanged.
    bool Load(const resLock& entry) override { return LoadState(entry); }
    void Save(res::CEditResRef& dictionary) override { SaveState(dictionary); }
    bool LoadState(const resLock& entry);
    void SaveState(res::CEditResRef& dictionary);

    bool IsCompleted(const qot::HashStringNS& tutorial) const;
    bool IsVisible(const qot::HashStringNS& tutorial) const;
    float CheckVisible(const TTutorial& request);
    resLock HeldRoot();
    void Stamp() { Touch(); }

    dtl::map<qot::HashStringNS, CTutorialProvider*> mProviders;
    dtl::vector<qot::HashStringNS> mCompleted;
    dtl::vector<qot::HashStringNS> mVisible;
    guiControl mTutorialControl;
    dtl::map<qot::HashStringNS, dtl::vector<qot::HashStringNS>> mCompletedOnBuy;
    res::CRes mHeld;
    bool mPersistent = true;
  };

  CTutorialGameModule();
  ~CTutorialGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CTutorialGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  TData* GetData() const { return mData; }

  // ---- triggers ----
  void OnCheckTutorialCompleted(const CPropTable& arguments);
  void OnSetTutorialCompleted(const CPropTable& arguments);
  void OnResetAllTutorials();
  void OnCheckTutorialVisible(const CPropTable& arguments);
  void OnSetTutorialVisible(const CPropTable& arguments);
  void OnNextSlide(const CPropTable& arguments);
  void OnPreviousSlide(const CPropTable& arguments);

  // ---- messages on "Application" ----
  void OnBuyResponse(const TMsgBuyResponse* msg);
  void OnOnlineProfileStatusChanged(const TMsgOnlineProfileStatusChanged* msg);
  void OnAddTutorials(const TMsgAddTutorials* msg);
  void OnSetTutorialCompletedMsg(const TMsgSetTutorialCompleted* msg);
  void OnRefTimeUpdated(const TMsgRefTimeUpdated* msg);

 private:
  void ScrollSlides(const CPropTable& arguments, bool next);
  // The hand-over to the online profile (statuses 1 and 3).
  void TakeProfileStatus(s32 status);

  TData* mData = nullptr;
  bool mTriggers = false;
  // The online profile service is not built: its first answer would be that it is unavailable.
  bool mProfileStatusAssumed = false;
};

}  // namespace qoz::game
