#include "GuiControls/CPopUpModule.h"

#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "GuiControls/GuiControlMessages.h"
#include "gui/CAssetManager.h"
#include "gui/guiAPI.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;

constexpr s32 kEscapeKey = 24;

struct TScriptFunction {
  const char* mName;
  void (CPopUpModule::TData::*mBody)(const CPropTable&);
};
constexpr TScriptFunction kScriptFunctions[] = {
    {"ShowPopup", &CPopUpModule::TData::ShowPopup},
    {"HidePopup", &CPopUpModule::TData::HidePopup},
    {"HideAllPopups", &CPopUpModule::TData::HideAllPopups},
    {"CheckPopup", &CPopUpModule::TData::CheckPopup},
};

resFileId ReadFile(const CPropTable& arguments) { return GetPropFileId(NS("file"), arguments, resFileId()); }
NS ReadName(const CPropTable& arguments, const char* key) { return GetPropHashString(NS(key), arguments, NS()); }

void Raise(const NS& action) {
  if (action.IsEmpty()) return;
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(action);
}

}  // namespace

bool CPopUpModule::IsPopupLayout(const resFileId& file) {
  if (file.IsEmpty() || !gui::IsResourcePath(file)) return false;
  char path[resFileId::kMaxFullPath + 1];
  if (!file.CopyFullPath(path, sizeof path)) return false;
  const u32 length = sal::StrLen(kPopupFolder);
  return sal::StrLen(path) > length && sal::StrICmp(path, kPopupFolder, s32(length)) == 0;
}

// ---- the provider ----

void CPopUpModule::CProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  IGameDataProvider::BindQuery(query, description);
  if (!query || description.GetType() != res::TYPE_ARRAY || description.GetSize() != 3) return;
  const NS fallback = description.Item(2u).AsId(NS());
  if (fallback.IsEmpty()) return;
  TPopupActions* defaults = cfg::CreateObject<TPopupActions>(0);
  if (!defaults) return;
  if (query->mKey == NS("on_accept_action")) defaults->mAccept = fallback;
  else if (query->mKey == NS("on_cancel_action")) defaults->mCancel = fallback;
  query->mData = reinterpret_cast<uintptr_t>(defaults);
}

void CPopUpModule::CProvider::UnbindQuery(gui::CGameDataQuery* query) {
  if (!query) return;
  cfg::DestroyObject(0, reinterpret_cast<TPopupActions*>(query->mData));
  query->mData = 0;
}

const char* CPopUpModule::CProvider::GetString(const gui::CGameDataQuery& query) {
  const TPopup* current = mData.Current();
  if (!current) return "";
  const TPopupActions* defaults = reinterpret_cast<const TPopupActions*>(query.mData);
  if (query.mKey == NS("on_accept_action")) {
    if (!current->mAcceptAction.IsEmpty()) return current->mAcceptAction.c_str();
    return defaults ? defaults->mAccept.c_str() : "";
  }
  if (query.mKey == NS("on_cancel_action")) {
    if (!current->mCancelAction.IsEmpty()) return current->mCancelAction.c_str();
    return defaults ? defaults->mCancel.c_str() : "";
  }
  return "";
}

// ---- the module's data ----

s32 CPopUpModule::TData::Find(const resFileId& file) const {
  for (u32 i = 0; i < mPopups.size(); ++i)
    if (mPopups[i].mFile == file) return s32(i);
  return -1;
}

void CPopUpModule::TData::SetCurrent(s32 index) {
  if (index == mCurrent) return;
  mCurrent = index;
  mProvider.Stamp();
}

void CPopUpModule::TData::Remove(u32 index) {
  if (index >= mPopups.size()) return;
  guiAPI::Get().ClosePopup(mPopups[index].mFile);
  mPopups.erase(mPopups.begin() + index);
  // The index may now name another pop-up: the provider is told even when the number stays.
  mCurrent = -1;
  SetCurrent(s32(mPopups.size()) - 1);
  mProvider.Stamp();
}

void CPopUpModule::TData::ShowPopup(const CPropTable& arguments) {
  const resFileId file = ReadFile(arguments);
  if (file.IsEmpty()) return;
  if (!IsPopupLayout(file)) {
    char path[resFileId::kMaxFullPath + 1] = {};
    file.CopyFullPath(path, sizeof path);
    QOZ_ASSERT_MSG(false, "popup_module: \"%s\" is not a layout under %s: refused", path, kPopupFolder);
    return;
  }
  s32 index = Find(file);
  const bool added = index < 0;
  if (added) {
    TPopup popup;
    popup.mFile = file;
    mPopups.push_back(popup);
    index = s32(mPopups.size()) - 1;
  }
  TPopup& popup = mPopups[u32(index)];
  const TPopup before = popup;
  popup.mCloseOnStateChange = GetPropBool(NS("close_on_state_change"), arguments, false);
  popup.mEscapeAction = ReadName(arguments, "on_keyboard_ESC");
  popup.mAcceptAction = ReadName(arguments, "on_accept_action");
  popup.mCancelAction = ReadName(arguments, "on_cancel_action");
  const bool sameCurrent = index == mCurrent;
  SetCurrent(index);
  // New options of the pop-up already shown must reach its layout's bindings too.
  if (sameCurrent && (before.mAcceptAction != popup.mAcceptAction || before.mCancelAction != popup.mCancelAction))
    mProvider.Stamp();
  if (added) guiAPI::Get().OpenPopup(file);
}

void CPopUpModule::TData::HidePopup(const CPropTable& arguments) {
  const resFileId file = ReadFile(arguments);
  if (file.IsEmpty()) return;
  const s32 index = Find(file);
  if (index >= 0) Remove(u32(index));
}

void CPopUpModule::TData::HideAllPopups(const CPropTable&) {
  if (mPopups.empty()) return;
  const guiAPI gui = guiAPI::Get();
  for (const TPopup& popup : mPopups) gui.ClosePopup(popup.mFile);
  mPopups.clear();
  mCurrent = -1;
  mProvider.Stamp();
}

void CPopUpModule::TData::CheckPopup(const CPropTable& arguments) {
  const resFileId file = ReadFile(arguments);
  if (file.IsEmpty()) return;
  const bool open = Find(file) >= 0 || guiAPI::Get().IsPopupOpen(file);
  Raise(ReadName(arguments, open ? "action_yes" : "action_no"));
}

void CPopUpModule::TData::OnShowPopup(const TMsgShowPopup* msg) {
  if (msg) ShowPopup(msg->mArguments);
}

void CPopUpModule::TData::OnHidePopup(const TMsgHidePopup* msg) {
  if (msg) HidePopup(msg->mArguments);
}

void CPopUpModule::TData::OnStatesEvent(GameStates::EEventType kind, const NS& name) {
  if (kind != GameStates::kStateEntered || name == mLastState) return;
  // Closed in the order shown; a removal only moves the later ones down.
  const guiAPI gui = guiAPI::Get();
  u32 kept = 0;
  for (u32 i = 0; i < mPopups.size(); ++i) {
    if (mPopups[i].mCloseOnStateChange) {
      gui.ClosePopup(mPopups[i].mFile);
      continue;
    }
    if (kept != i) mPopups[kept] = mPopups[i];
    ++kept;
  }
  const bool removed = kept != mPopups.size();
  mPopups.resize(kept);
  mLastState = name;
  if (removed) mCurrent = -1;
  SetCurrent(s32(mPopups.size()) - 1);
  if (removed) mProvider.Stamp();
}

// ---- the module ----

CPopUpModule::CPopUpModule() : mData(cfg::CreateObject<TData>(0)) {}

CPopUpModule::~CPopUpModule() {
  if (mStarted) End();
  cfg::DestroyObject(0, mData);
}

int CPopUpModule::Init() {
  if (!mData || mStarted) return mData ? 1 : 0;
  mStarted = true;
  if (CGameStates* states = GetGameStatesService()) {
    for (const TScriptFunction& f : kScriptFunctions)
      states->RegisterTrigger(NS(f.mName), gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(mData, f.mBody)));
    states->AddEventListener(gut::CStateGraph::TListener(mData, &TData::OnStatesEvent));
  }
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(&mData->mProvider);
  if (CChannel* app = CChannelRegistry::Get()->FindChannel("Application")) {
    app->RegisterCallback<TMsgShowPopup>(mData, &TData::OnShowPopup);
    app->RegisterCallback<TMsgHidePopup>(mData, &TData::OnHidePopup);
    mData->mAppChannel = app;
  }
  return 1;
}

void CPopUpModule::End() {
  if (!mData || !mStarted) return;
  mStarted = false;
  if (CGameStates* states = GetGameStatesService()) {
    for (const TScriptFunction& f : kScriptFunctions) states->UnregisterTrigger(NS(f.mName));
    states->RemoveEventListener(gut::CStateGraph::TListener(mData, &TData::OnStatesEvent));
  }
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(&mData->mProvider);
  if (CChannel* app = mData->mAppChannel.Get()) app->RemoveAllCallbacks(mData);
  mData->mAppChannel = nullptr;
}

int CPopUpModule::OnKey(const qot::input::TInputEvent& event) {
  if (!mData || event.mKind != qot::input::EInputEventKind_Button) return 0;
  const auto& key = static_cast<const qot::input::TInputEventButton&>(event);
  if (key.mAction != qot::input::EButtonAction_Pressed || key.mKey != kEscapeKey) return 0;
  for (u32 i = mData->mPopups.size(); i-- > 0;) {
    const NS action = mData->mPopups[i].mEscapeAction;
    if (action.IsEmpty()) continue;
    Raise(action);
    return 1;
  }
  return 0;
}

bool CPopUpModule::CloseTopPopup() {
  if (!mData || mData->mPopups.empty()) return false;
  mData->Remove(mData->mPopups.size() - 1);
  return true;
}

}  // namespace qoz::game
