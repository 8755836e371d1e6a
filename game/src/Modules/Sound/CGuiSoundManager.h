#pragma once
// The GUI controls' sounds. A control's layout entry may hold
//   .sounds { .mouse_pressed @"..." .mouse_released @"..." .actions [ { .name <action> .file @"..." } ] }
// The manager listens to the GUI: it remembers a control's sounds when the control is created, plays
// them on the sound module's channel "SoundManager" (tag "gui_effects") when the control is pressed,
// released or sends an action, and has the sound module drop them when the control is destroyed.
// An action sent without a control plays the first sound of that name among all controls.
//
// The sound game module owns it: constructed with the module's data, started at the end of the
// module's Init, stopped in its End.
#include "gui/guiAPI.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"

namespace qoz::gui {

class CGuiSoundManager {
 public:
  // A layout's control names at most this many sounds; the rest of its "actions" are not kept (a
  // layout can arrive by content download, and every press walks the control's list).
  static constexpr u32 kMaxSoundsPerControl = 64;

  struct SGuiControlSoundInfo {
    dtl::vector<dtl::pair<qot::HashStringNS, resFileId>> mSounds;
  };

  CGuiSoundManager() = default;
  // Leaves the GUI's listeners.
  ~CGuiSoundManager();
  CGuiSoundManager(const CGuiSoundManager&) = delete;
  CGuiSoundManager& operator=(const CGuiSoundManager&) = delete;

  // Listens to the GUI (when one runs).
  void Start();
  // Stops listening and forgets every control's sounds.
  void Stop();
  bool IsStarted() const { return mStarted; }

  // The GUI's listener: 0 an action, 1 a press, 2 a release, 3 a control created, 4 a control destroyed.
  void OnGuiEvent(u32 kind, const qot::HashStringNS& name, const dtl::any& data);

  void AddSound(const guiControl& control, const qot::HashStringNS& name, const resFileId& sound);
  void LoadControlSounds(const guiEventInfo& info);
  void RemoveControl(const guiControl& control);
  void PlayForControl(const qot::HashStringNS& name, const guiControl& control);
  void PlayByName(const qot::HashStringNS& name);
  void PlaySound(const resFileId& sound);

  u32 GetControlCount() const { return mControls.size(); }
  // Null when the control has no sounds.
  const SGuiControlSoundInfo* FindControl(const guiControl& control) const;

 private:
  struct TEntry {
    guiControl mControl;
    SGuiControlSoundInfo mInfo;
  };
  u32 LowerBound(const guiControl& control) const;
  void Forget(u32 at);

  // Ordered by the control handles; each entry on its own, so placing one moves pointers only.
  dtl::vector<TEntry*> mControls;
  guiAPI mListening;
  bool mStarted = false;
};

}  // namespace qoz::gui
