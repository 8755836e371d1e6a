#include "Missions/CObjectiveCondition.h"

#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Missions/CObjectiveConditionInfo.h"
#include "Missions/CObjectiveConditionCounting.h"
#include "Missions/CObjectiveConditionKills.h"
#include "Missions/CObjectiveConditionMatch.h"
#include "Missions/CObjectiveConditionStates.h"
#include "Missions/ObjectiveMessages.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"

namespace qoz::game {

namespace {

// The game's own runtime class of each condition type, in the order of EObjectiveConditionType.
constexpr TObjectiveConditionMaker kOwnMakers[kObjectiveConditionTypeCount] = {
    &MakeKillsCondition,    &MakePickupsCondition,         &MakeStatCondition,         &MakeDeathCondition,
    &MakeTimeCondition,     &MakeBuyCondition,             &MakeRunCondition,          &MakeAwardCondition,
    &MakeResultsCondition,  &MakeShootPressedCondition,    &MakePlayerUndamagedCondition,
    &MakeEquipmentCondition, &MakeMissionEventCondition,   &MakeReloadCondition};
TObjectiveConditionMaker gReplacedMakers[kObjectiveConditionTypeCount] = {};

}  // namespace

bool CObjectiveCondition::Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) {
  mDescription = description;
  mObjectiveChannel = objectiveChannel;
  return description && objectiveChannel;
}

void CObjectiveCondition::Reset() {
  mSatisfied = false;
  ReportFailure();
  OnReset();
  Report(TMsgObjectiveConditionEvent::kProgress);
}

bool CObjectiveCondition::LoadProgress(const resLock& node) { return node.IsValid(); }

bool CObjectiveCondition::SaveProgress(res::CEditResRef& node) { return !node.IsEmpty(); }

bool CObjectiveCondition::GetProgress(s32*, s32*) const { return false; }

void CObjectiveCondition::OnStartMatch(const TMsgStartMatch&, CChannel*) {}

void CObjectiveCondition::OnPlayerCreated(CEntity*) {}

bool CObjectiveCondition::SaveValue(res::CEditResRef& node, const char* key, s32 value) {
  if (node.IsEmpty()) return false;
  node.AddPair(qot::HashStringNS(key), value);
  return true;
}

bool CObjectiveCondition::SaveValue(res::CEditResRef& node, const char* key, float value) {
  if (node.IsEmpty()) return false;
  node.AddPair(qot::HashStringNS(key), value);
  return true;
}

void CObjectiveCondition::SetSatisfied(bool satisfied) {
  mSatisfied = satisfied;
  if (satisfied) Report(TMsgObjectiveConditionEvent::kSatisfied);
  else ReportFailure();
}

void CObjectiveCondition::NotifyProgress() { Report(TMsgObjectiveConditionEvent::kProgress); }

CChannel* CObjectiveCondition::GetApplicationChannel() { return CChannelRegistry::Get()->FindChannel("Application"); }

void CObjectiveCondition::Report(s32 kind) {
  if (mObjectiveChannel) mObjectiveChannel->SendMessage(TMsgObjectiveConditionEvent{kind, mDescription});
}

void CObjectiveCondition::ReportFailure() {
  // The objective answers a failure by resetting every condition, this one included: its own reset
  // must not report the failure again while this report runs.
  if (!mDescription || !mDescription->IsResetAllOnFail() || mReportingFailure) return;
  mReportingFailure = true;
  Report(TMsgObjectiveConditionEvent::kFailed);
  mReportingFailure = false;
}

CObjectiveCondition* CreateObjectiveCondition(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) {
  if (!description) return nullptr;
  const s32 type = description->GetType();
  if (type < 0 || u32(type) >= kObjectiveConditionTypeCount) return nullptr;
  const TObjectiveConditionMaker maker = gReplacedMakers[type] ? gReplacedMakers[type] : kOwnMakers[type];
  CObjectiveCondition* condition = maker ? maker() : nullptr;
  if (condition && !condition->Init(description, objectiveChannel)) {
    DestroyObjectiveCondition(condition);
    return nullptr;
  }
  return condition;
}

void DestroyObjectiveCondition(CObjectiveCondition* condition) { cfg::DestroyObject(0, condition); }

TObjectiveConditionMaker SetObjectiveConditionMaker(s32 type, TObjectiveConditionMaker maker) {
  if (type < 0 || u32(type) >= kObjectiveConditionTypeCount) return nullptr;
  const TObjectiveConditionMaker previous = gReplacedMakers[type];
  gReplacedMakers[type] = maker;
  return previous;
}

}  // namespace qoz::game
