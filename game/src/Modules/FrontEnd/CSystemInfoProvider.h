#pragma once
// "SystemInfoProvider": texts and numbers about the device and the build for GUI layouts (the
// support-information screen and the like): the application's version, the operating system's
// version, the device model, screen class and densities, the device id, the user's community ids and
// the versions of the loaded data (handed over by the script function "TARVOCK_SetDataVersions").
//
// Keys: "version_number", "ios_version" and "android_version" (the OS version), "device", "data_version",
// "gamecenter_id", "facebook_id", "weibo_id", "extra" (the screen's size and density classes, such as
// "normal,xhdpi"), "hw_id" (texts); "dpi", "reference_dpi", "performance_index" (numbers); "is_ios"
// (true; every other flag false). Any other key answers "" or 0.
#include "gut/GuiServices.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::game {

class CSystemInfoProvider final : public gui::IGameDataProvider {
 public:
  static constexpr u32 kTextSize = 256;
  static constexpr u32 kExtraSize = 128;

  // Takes the device texts and registers with the GUI's game-data manager (when there is one).
  explicit CSystemInfoProvider(const char* name);
  // Leaves the manager it registered with, when that is still the GUI's.
  ~CSystemInfoProvider() override;

  // The versions are the array's texts in order; anything else clears them.
  void SetDataVersions(const resLock& versions);
  u32 GetDataVersionCount() const;

  qot::HashStringNS GetName() override;
  void OnRegister(gui::CGameDataManager* manager) override { mManager = manager; }
  // [name, key, index]: the key, and the index when given (kept in the query's kind).
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  bool GetBool(const gui::CGameDataQuery& query) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  // Valid until the next query of the same key family.
  const char* GetString(const gui::CGameDataQuery& query) override;

  // The "extra" text of a surface at a density: the size class ("small,", "normal,", "large,",
  // "xlarge," or nothing) then the density class ("ldpi", "mdpi", "hdpi", "xhdpi" or nothing).
  static void FormatScreenClass(s32 dpi, s32 width, s32 height, char (&out)[kExtraSize]);
  // "short (build)", or the short version alone when the build version is missing or empty; false
  // (out empty) without a short version.
  static bool FormatVersion(const char* shortVersion, const char* buildVersion, char (&out)[kTextSize]);
  // The versions joined by "; ", cut where the buffer is full.
  static void JoinVersions(const dtl::vector<char*>& versions, char (&out)[kTextSize]);

  // The partner flag the front end keeps (false until it says otherwise): a partner's build does
  // not count the player in the "zintar" user stat.
  bool IsPartner() const { return mPartner; }
  void SetPartner(bool partner) { mPartner = partner; }

 private:
  struct TData;
  TData* mData = nullptr;
  gui::CGameDataManager* mManager = nullptr;
  bool mPartner = false;
};

}  // namespace qoz::game
