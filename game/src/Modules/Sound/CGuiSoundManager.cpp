#include "Modules/Sound/CGuiSoundManager.h"

#include <algorithm>

#include "Modules/Sound/SoundMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::gui {

namespace {

const qot::HashStringConst kSounds("sounds");
const qot::HashStringConst kPressed("mouse_pressed");
const qot::HashStringConst kReleased("mouse_released");
const qot::HashStringConst kActions("actions");
const qot::HashStringConst kName("name");
const qot::HashStringConst kFile("file");
const qot::HashStringConst kGroup("gui_effects");

game::CChannel* SoundChannel() { return game::CChannelRegistry::Get()->FindChannel("SoundManager"); }

}  // namespace

CGuiSoundManager::~CGuiSoundManager() { Stop(); }

void CGuiSoundManager::Start() {
  if (mStarted) return;
  const guiAPI gui = guiAPI::Get();
  if (!gui.IsValid()) return;
  gui.AddListener(guiAPI::TListener(this, &CGuiSoundManager::OnGuiEvent));
  mListening = gui;
  mStarted = true;
}

void CGuiSoundManager::Stop() {
  // Only the GUI it listens to is told; a GUI that stopped since took its listeners with it.
  if (mStarted && guiAPI::Get().GetSystem() == mListening.GetSystem())
    mListening.RemoveListener(guiAPI::TListener(this, &CGuiSoundManager::OnGuiEvent));
  mListening = guiAPI();
  mStarted = false;
  while (!mControls.empty()) Forget(mControls.size() - 1);
}

void CGuiSoundManager::Forget(u32 at) {
  TEntry* entry = mControls[at];
  mControls.erase(mControls.begin() + at);
  cfg::DestroyObject(0, entry);
}

void CGuiSoundManager::OnGuiEvent(u32 kind, const qot::HashStringNS& name, const dtl::any& data) {
  const guiEventInfo* info = data.get<guiEventInfo>();
  switch (kind) {
    case 0:
      if (info) PlayForControl(name, info->mControl);
      else PlayByName(name);
      break;
    case 1:
    case 2: {
      const qot::HashStringNS& event = kind == 1 ? kPressed.Get() : kReleased.Get();
      if (info) PlayForControl(event, info->mControl);
      else PlayByName(event);
      break;
    }
    case 3:
      if (info) LoadControlSounds(*info);
      break;
    case 4:
      if (info) RemoveControl(info->mControl);
      break;
    default:
      break;
  }
}

u32 CGuiSoundManager::LowerBound(const guiControl& control) const {
  TEntry* const* first = mControls.begin();
  return u32(std::lower_bound(first, first + mControls.size(), control,
                              [](const TEntry* e, const guiControl& c) { return e->mControl < c; }) -
             first);
}

const CGuiSoundManager::SGuiControlSoundInfo* CGuiSoundManager::FindControl(const guiControl& control) const {
  const u32 at = LowerBound(control);
  return at < mControls.size() && mControls[at]->mControl == control ? &mControls[at]->mInfo : nullptr;
}

void CGuiSoundManager::AddSound(const guiControl& control, const qot::HashStringNS& name, const resFileId& sound) {
  const u32 at = LowerBound(control);
  if (at == mControls.size() || mControls[at]->mControl != control) {
    TEntry* entry = cfg::CreateObject<TEntry>(0);
    if (!entry) return;
    entry->mControl = control;
    if (!mControls.insert(mControls.begin() + at, entry)) {
      cfg::DestroyObject(0, entry);
      return;
    }
  }
  auto& sounds = mControls[at]->mInfo.mSounds;
  if (sounds.size() >= kMaxSoundsPerControl) return;
  sounds.push_back(dtl::pair<qot::HashStringNS, resFileId>(name, sound));
}

void CGuiSoundManager::LoadControlSounds(const guiEventInfo& info) {
  const resLock sounds = info.mRes.DictFind(kSounds.Get());
  if (!sounds.IsValid()) return;
  const resLock pressed = sounds.DictFind(kPressed.Get());
  if (pressed.IsValid()) AddSound(info.mControl, kPressed.Get(), pressed.AsFileId(resFileId()));
  const resLock released = sounds.DictFind(kReleased.Get());
  if (released.IsValid()) AddSound(info.mControl, kReleased.Get(), released.AsFileId(resFileId()));
  const resLock actions = sounds.DictFind(kActions.Get());
  if (actions.GetType() != res::TYPE_ARRAY || actions.GetElemSize() != 0) return;
  const u32 count = actions.GetSize() < kMaxSoundsPerControl ? actions.GetSize() : kMaxSoundsPerControl;
  for (u32 i = 0; i < count; ++i) {
    const resLock action = actions.Item(i);
    const resLock name = action.DictFind(kName.Get());
    const resLock file = action.DictFind(kFile.Get());
    if (!name.IsValid() || !file.IsValid()) continue;
    AddSound(info.mControl, name.AsId(qot::HashStringNS()), file.AsFileId(resFileId()));
  }
}

void CGuiSoundManager::RemoveControl(const guiControl& control) {
  game::CChannel* channel = SoundChannel();
  if (!channel) return;
  const u32 at = LowerBound(control);
  if (at == mControls.size() || mControls[at]->mControl != control) return;
  // Taken out before the messages go: a handler may reach back into the manager.
  const SGuiControlSoundInfo info = mControls[at]->mInfo;
  Forget(at);
  for (u32 i = 0; i < info.mSounds.size(); ++i) channel->SendMessage(game::TMsgRemoveSound{info.mSounds[i].second});
}

void CGuiSoundManager::PlayForControl(const qot::HashStringNS& name, const guiControl& control) {
  const SGuiControlSoundInfo* info = FindControl(control);
  if (!info) return;
  // A copy: playing may load a sound, and a handler may change the control's list meanwhile.
  const SGuiControlSoundInfo sounds = *info;
  for (u32 i = 0; i < sounds.mSounds.size(); ++i)
    if (sounds.mSounds[i].first == name) PlaySound(sounds.mSounds[i].second);
}

void CGuiSoundManager::PlayByName(const qot::HashStringNS& name) {
  for (u32 i = 0; i < mControls.size(); ++i) {
    const auto& sounds = mControls[i]->mInfo.mSounds;
    for (u32 j = 0; j < sounds.size(); ++j) {
      if (sounds[j].first != name) continue;
      const resFileId sound = sounds[j].second;
      PlaySound(sound);
      return;
    }
  }
}

void CGuiSoundManager::PlaySound(const resFileId& sound) {
  if (game::CChannel* channel = SoundChannel()) channel->SendMessage(game::TMsgPlaySound{sound, kGroup.Get(), 0.0f, nullptr});
}

}  // namespace qoz::gui
