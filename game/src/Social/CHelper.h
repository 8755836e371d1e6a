#pragma once
// The social core's shared helper: which of the gut community module's configured communities are
// Game Center ("GCenter") and GlenwickLite ("glenwicklite"), the login state of each, and the small
// services every social object uses: loading a resource document, translating texts, building icon
// lists, and the login sequence's steps that configure and check the two communities.
//
// Community selectors: 1 means GlenwickLite, any other value Game Center. Login states are written by
// the login sequence: 0 not started, 1 logging in, 2 logged in, 3 not available or failed, 5 logging
// in again; the helper only stores them and tests for 2.
//
// The gut community module's list of communities comes with that module's own system: until it is
// built there is no community list to read, and the helper answers as for a missing module (indices
// -1, never logged in, the empty user id, configuration steps that do nothing).
#include "gfx/api/CGuiSprite.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz {
class CTranslate;
namespace res {
class CRes;
}
namespace gut {
class CCommunityModule;
}
}  // namespace qoz

namespace qoz::social {

class CHelper {
 public:
  enum ECommunity : s32 { kGameCenter = 0, kGlenwickLite = 1 };
  enum ELoginState : s32 { kNotStarted = 0, kLoggingIn = 1, kLoggedIn = 2, kUnavailable = 3, kLoggingInAgain = 5 };
  // The room TranslateFormat formats into, terminator included.
  static constexpr u32 kFormatBufferSize = 1024;
  using TIconList = dtl::vector<dtl::pair<qot::HashStringNS, gfxGuiSpriteDesc>>;

  // Created on first use; DestroyInstance frees it and the next GetInstance makes a new one.
  static CHelper* GetInstance();
  // Made and freed through GetInstance and DestroyInstance only.
  CHelper();
  ~CHelper();
  CHelper(const CHelper&) = delete;
  CHelper& operator=(const CHelper&) = delete;
  static void DestroyInstance();
  static bool Exists();

  // Finds the gut community module, takes the indices of its communities by type and raises
  // "DoStartCommnity_Done" (also without a module).
  void StartCommunities();
  // The application added the community module after the start (its second stage brings it): the
  // helper takes it and its communities' indices as the start would have, raising nothing. True when
  // a module is found.
  bool FindCommunities();
  // The indices from the configured communities' type names in order (a later community of a type
  // wins); what StartCommunities does with the module's list.
  void AssignCommunityIndices(const qot::HashStringNS* types, u32 count);
  // "DoIsAvailable_GCenter_No" / "_Yes", "DoIsAvailable_GlenwickLite_No" / "_Yes".
  void CheckGameCenter();
  void CheckGlenwickLite();
  // The login and new-account configuration: settings keys, then the "..._Done" action; nothing
  // without a community module.
  void ConfigGameCenterLogin();
  void ConfigGlenwickLiteLogin();
  void ConfigGlenwickLiteNewAccount();

  // The local user's id of that community; empty without a community module.
  qot::HashStringNS GetLocalUserId(s32 index) const;
  s32 GetLoginState(s32 community) const;
  s32 GetCommunityIndex(s32 community) const;
  void SetLoginState(s32 community, s32 state);
  bool IsLoggedIn(s32 community) const;
  bool HasCommunityModule() const { return Communities() != nullptr; }
  // The community module found by the last StartCommunities, while the module manager still holds it.
  gut::CCommunityModule* Communities() const;

  // The key's translation; the key's own text when it has none.
  const char* Translate(const qot::HashStringNS& key) const;
  // The translation used as a format with one integer: its first conversion gets the number, through
  // the GUI's bounded formatter (a translation never reaches the C library as a format); "%%" is one
  // percent sign, conversions after the first and those the formatter refuses show nothing. Written
  // into one buffer of kFormatBufferSize bytes (cut to fit) that the next call overwrites.
  const char* TranslateFormat(const qot::HashStringNS& key, s32 value);

  // Reads the file's binary resource when a mounted file system holds it; true only when the
  // resource then has data. The resource is emptied first, so a failure never leaves old data.
  static bool LoadResFile(const resFileId& file, res::CRes& resource);
  // One pair per element of the icon array: the full path "data/GUI/tex/Achievements/<icon id>" as an
  // id and its sprite from the GUI (CreateIconSprites) or an empty sprite (CreateIconList).
  static void CreateIconSprites(const resLock& icons, TIconList& out);
  static void CreateIconList(const resLock& icons, TIconList& out);

 private:
  s32 mGameCenterIndex = -1;
  s32 mGlenwickLiteIndex = -1;
  gut::CCommunityModule* mCommunities = nullptr;
  s32 mGameCenterLoginState = kNotStarted;
  s32 mGlenwickLiteLoginState = kNotStarted;
  char mFormatBuffer[kFormatBufferSize] = {};
  bool mReportedCommunities = false;
};

}  // namespace qoz::social
