#pragma once
// The device-identity steps of the start-up flow ("UniqueId"), each a trigger of the states:
//   "CheckUniqueId"      "UNIQUEID_YES" when the keychain holds a unique id, "UNIQUEID_NO" otherwise
//   "RequestUniqueId"    asks the online profile service: POST "/register"V"/<user>/<user>" with the
//                        profile file's "user_id", else GET "/register"V; "UNIQUEID_RECEIVED" or
//                        "UNIQUEID_ERROR" when it answers ({"_id": the unique id})
//   "FixSettings"        keeps the id in the keychain and writes "save/settings.dat" and
//                        "save/profile.dat" again under it: "SETTINGS_OK" or "SETTINGS_ERROR"
//   "CheckProfileExist"  "PROFILE_EXIST_OK" when "save/profile.dat" exists, "PROFILE_EXIST_KO"
// The service's address is "ProfileOnlineSettings" of the online settings.
#include "gut/online/CRestProfileModule.h"
#include "qot/strings/HashString.h"
#include "res/CRes.h"

namespace qoz::game {

class CUniqueIdModule final : public CRestProfileModule {
 public:
  static constexpr const char* kName = "UniqueId";
  static constexpr const char* kSettingsFile = "save/settings.dat";

  CUniqueIdModule();
  ~CUniqueIdModule() override;

  int Init() override;
  void End() override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CUniqueIdModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  void OnRestRegisterId(res::CEditResRef& response, bool error, s32) override { OnAnswer(response, error); }
  void OnRestGetRegister(res::CEditResRef& response, bool error, s32) override { OnAnswer(response, error); }

  // The service's address as Init reads it; a plain-HTTP address of another machine is refused.
  void ConfigureServer(const char* url, u16 port, const char* serverVersion);

  void OnCheckUniqueId();
  void OnRequestUniqueId();
  void OnFixSettings();
  void OnCheckProfileExist();

  const qot::HashStringCS& GetUniqueId() const { return mUniqueId; }
  bool IsRequestPending() const { return mPending; }

 private:
  void OnAnswer(res::CEditResRef& response, bool error);
  // The record as it was read, with this device's identity in place of the one it held.
  bool Rewrite(res::CRes& record, const qot::io::CFileId& file);

  qot::HashStringCS mUniqueId;
  res::CRes mSettings;
  res::CRes mProfile;
  bool mConfigured = false;
  bool mPending = false;
  bool mTriggers = false;
};

}  // namespace qoz::game
