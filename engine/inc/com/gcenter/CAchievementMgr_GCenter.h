#pragma once
// The Game Center achievement service: "RequestAchievements" (the game's achievement descriptions,
// also kept as the service's list, each with the 1-by-1 stand-in image), "RequestAchievementProgress"
// (the local player's progress) and "ReportAchivementProgress" (one achievement's new percentage,
// passed on as given).
#include "com/comRecords.h"
#include "com/gcenter/CGCenterService.h"

namespace qoz::com {

enum EAchievementMgrProcess_GCenter : s32 {
  eAchievementProcess_RequestAchievements = 0,
  eAchievementProcess_RequestAchievementProgress = 1,
  eAchievementProcess_ReportAchivementProgress = 2,
};

class CAchievementMgr_GCenter : public CGCenterService<CAchievementMgr, EAchievementMgrProcess_GCenter> {
 public:
  const dtl::vector<comAchievement>* GetAchievements() const override { return &mAchievements; }
  comAchievement FindAchievement(const qot::HashStringNS& id) const;
  comImage GetFirstImage() const { return mFirstImage; }
  comImage GetSecondImage() const { return mSecondImage; }

  comQuery SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                     const comQuery::TResultDelegate& delegate) override;

 protected:
  const char* GetLogName() const override { return "CAchievementMgr_GCenter"; }
  const TNamedProcess* GetNames(u32& count) const override;
  CQueryExec_GCenter* CreateExec() override;
  void OnFinished(const comQuery& query) override;

 private:
  dtl::vector<comAchievement> mAchievements;
  comImage mFirstImage;
  comImage mSecondImage;
};

class CQueryExec_Achievement_GCenter : public CQueryExec_GCenter {
 public:
  res::CEditResRef GetDescriptionsCursor() const { return mDescriptions; }
  res::CEditResRef GetProgressCursor() const { return mProgress; }
  void End() override;

 protected:
  bool Start(const qot::HashStringNS& name, const resLock& params) override;

 private:
  res::CEditResRef mDescriptions;
  res::CEditResRef mProgress;
};

// The local player's progress records of a "LoadAchievements" answer, appended to the list in
// order; false when one cannot be written or its percentage is not a finite number (the answer is
// then refused whole).
bool AddProgressFromAnswer(const resLock& answer, res::CEditResRef list);

class Achievement_GameCenterManager : public CGCenterPlatform {
 public:
  void loadAchievements();
  void loadMyAchievements();
  void reportAchievement(const char* identifier, float percentComplete);

 protected:
  void OnAnswer(s32 op, const TGKError& error, const resLock& answer) override;

 private:
  CQueryExec_Achievement_GCenter* Exec() const { return static_cast<CQueryExec_Achievement_GCenter*>(mQueryExec); }
};

}  // namespace qoz::com
