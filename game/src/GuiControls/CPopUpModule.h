#pragma once
// The game module "popup_module": opens and closes pop-up layouts for the game states and for other
// modules, in the order shown (the last is the top). Per pop-up it keeps what the escape key raises,
// the accept and cancel actions it publishes to the pop-up layouts through the GUI data provider
// "popup_provider", and whether it closes when the game states enter another state. The windows
// themselves are the GUI's pop-up stack (gui/CPopup.h).
//
// Pop-up files come from state arguments and from TMsgShowPopup tables that other modules fill from
// downloaded configurations: only layouts under "data/gui/" are opened, anything else is refused with
// a report.
#include "Game/WeakPtr.h"
#include "gut/CStateGraph.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "res/resFileId.h"

namespace qoz::game {

class CChannel;
struct TMsgShowPopup;
struct TMsgHidePopup;

class CPopUpModule final : public IGameModule {
 public:
  static constexpr const char* kName = "popup_module";
  static constexpr const char* kProviderName = "popup_provider";
  // The folder every pop-up layout lives in.
  static constexpr const char* kPopupFolder = "data/gui/";

  struct TPopup {
    resFileId mFile;
    bool mCloseOnStateChange = false;
    qot::HashStringNS mEscapeAction;
    qot::HashStringNS mAcceptAction;
    qot::HashStringNS mCancelAction;
  };
  // The defaults a binding to the provider carries.
  struct TPopupActions {
    qot::HashStringNS mAccept;
    qot::HashStringNS mCancel;
  };

  struct TData;
  // "popup_provider": the current pop-up's accept and cancel actions, else the binding's defaults.
  class CProvider final : public gui::IGameDataProvider {
   public:
    explicit CProvider(TData& data) : mData(data) {}
    qot::HashStringNS GetName() override { return qot::HashStringNS(kProviderName); }
    void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
    void UnbindQuery(gui::CGameDataQuery* query) override;
    const char* GetString(const gui::CGameDataQuery& query) override;
    void Stamp() { Touch(); }

   private:
    TData& mData;
  };

  struct TData : CWeakRefTarget {
    TData() : mProvider(*this) {}
    dtl::vector<TPopup> mPopups;
    qot::HashStringNS mLastState;
    CProvider mProvider;
    s32 mCurrent = -1;  // the pop-up whose actions the provider publishes
    WeakPtr<CChannel> mAppChannel;

    // Script functions and messages.
    void ShowPopup(const CPropTable& arguments);
    void HidePopup(const CPropTable& arguments);
    void HideAllPopups(const CPropTable& arguments);
    void CheckPopup(const CPropTable& arguments);
    void OnShowPopup(const TMsgShowPopup* msg);
    void OnHidePopup(const TMsgHidePopup* msg);
    void OnStatesEvent(GameStates::EEventType kind, const qot::HashStringNS& name);

    s32 Find(const resFileId& file) const;
    // Closes the pop-up through the GUI and forgets it; the last held one becomes current.
    void Remove(u32 index);
    void SetCurrent(s32 index);
    const TPopup* Current() const { return mCurrent >= 0 && u32(mCurrent) < mPopups.size() ? &mPopups[u32(mCurrent)] : nullptr; }
  };

  CPopUpModule();
  ~CPopUpModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  int OnKey(const qot::input::TInputEvent& event) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CPopUpModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  u32 GetPopupCount() const { return mData ? mData->mPopups.size() : 0; }
  const TPopup* GetPopup(u32 i) const { return mData && i < mData->mPopups.size() ? &mData->mPopups[i] : nullptr; }
  const TPopup* GetCurrentPopup() const { return mData ? mData->Current() : nullptr; }
  // Closes the top pop-up; false when none is held.
  bool CloseTopPopup();
  CProvider* GetProvider() const { return mData ? &mData->mProvider : nullptr; }
  TData* GetData() const { return mData; }

  // Whether a pop-up file may be opened: a resource path inside kPopupFolder.
  static bool IsPopupLayout(const resFileId& file);

 private:
  TData* mData = nullptr;
  bool mStarted = false;
};

}  // namespace qoz::game
