#pragma once
// The skills screen ("SkillsModule"): where the screen was entered from and the action that leaves
// it, the skill the player selected on the skill grid shown to layouts ("SkillDetailsProvider":
// whether one is selected ("has_skill"), its state on the grid, texts and prices;
// "UnlockSkillProvider": the price of unlocking it early), the shop's question for the selected
// item, a refresh after that skill is bought, and the skills atlas kept loaded while the module is
// active.
//
// Triggers: "TARVOCK_Enter_Skills" { back dest } keeps "back" and raises "dest" (both given);
// "TARVOCK_BackFromSkills" raises the kept action once.
#include "Game/WeakPtr.h"
#include "GuiControls/CSkillGridView.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/strings/HashString.h"

namespace qoz {
class CGameStates;
class CPropTable;
}  // namespace qoz

namespace qoz::game {

class CSkill;
struct TMsgBuyResponse;
struct TMsgGetSelectedItem;

// The selected skill's numbers and texts; the skill grid view sets what it shows.
class CSkillDetailsProvider final : public CSkillSelectionProvider {
 public:
  static constexpr const char* kName = "SkillDetailsProvider";

  void SetSkill(const CSkill* skill, s32 nodeIndex) override;
  const CSkill* GetSkill() const { return mSkill; }
  s32 GetNodeIndex() const { return mNodeIndex; }

  s32 GetCount() override { return 1; }
  float GetValue(const TKey& key) override;
  const char* GetText(const TKey& key) override;

 private:
  const CSkill* mSkill = nullptr;
  s32 mNodeIndex = -1;
  char mText[128] = {};
};

// The price and icon of unlocking the skill on show ahead of its level; bound as
// [UnlockSkillProvider <key>].
class CUnlockSkillProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "UnlockSkillProvider";

  explicit CUnlockSkillProvider(const CSkillDetailsProvider* details) : mDetails(details) {}
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  const char* GetString(const gui::CGameDataQuery& query) override;
  // The game clock's milliseconds, at least one step on.
  void Stamp() { Touch(); }

 private:
  const CSkillDetailsProvider* mDetails;
  char mText[32] = {};
};

class CSkillsGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "SkillsModule";
  static constexpr const char* kAtlasFile = "data/skillsatlas.tex";
  static constexpr const char* kAtlasName = "SKILLSAtlas";

  struct TData {
    TData() : mUnlock(&mDetails) {}
    CGameStates* mStates = nullptr;
    qot::HashStringNS mBackAction;
    CSkillDetailsProvider mDetails;
    CUnlockSkillProvider mUnlock;
  };

  CSkillsGameModule();
  ~CSkillsGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CSkillsGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  TData* GetData() const { return mData; }

  void OnEnterSkills(const CPropTable& arguments);
  void OnBackFromSkills();
  void OnGetSelectedItem(const TMsgGetSelectedItem* msg);
  void OnBuyResponse(const TMsgBuyResponse* msg);

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game
