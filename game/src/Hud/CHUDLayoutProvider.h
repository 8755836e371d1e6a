#pragma once
// "HUDDataProvider": the positions the player gave the HUD's controls, kept in the profile save as
// { element name -> [x, y] }. No GUI control binds to it.
#include "gut/GuiServices.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CHUDLayoutProvider final : public gui::IGameDataProvider {
 public:
  // A saved dictionary holds at most this many entries (a save file is outside input).
  static constexpr u32 kMaxEntries = 4096;

  struct Pair {
    qot::HashStringNS mName;
    float mX = 0.0f;
    float mY = 0.0f;
  };

  qot::HashStringNS GetName() override { return qot::HashStringNS("HUDDataProvider"); }
  bool IsPersistent() override { return true; }
  bool Load(const resLock& dictionary) override;
  void Save(res::CEditResRef& dictionary) override;
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override {
    (void)query;
    (void)description;
  }

  // False (out unchanged) when no entry has that name.
  bool GetPosition(const qot::HashStringNS& name, GVec2<float>& out) const;
  // Creates the entry when missing; the change time moves when it is created or changes.
  void SetPosition(const qot::HashStringNS& name, const GVec2<float>& position);
  u32 GetEntryCount() const { return mEntries.size(); }

 private:
  Pair* Find(const qot::HashStringNS& name);
  // The entry of that name, else a new one at (0, 0) (null when there is no room).
  Pair* CreateEntry(const qot::HashStringNS& name, bool& created);

  dtl::vector<Pair> mEntries;
};

}  // namespace qoz::game
