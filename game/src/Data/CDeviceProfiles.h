#pragma once
// Device profiles: the settings that depend on the device the game runs on (the GUI's design
// resolution, the HUD variant, a level-of-detail factor, profile and GUI tags, an effective screen
// density, a performance index and a "PROFILE_STATS" table that overrides game parameters), read from
// "device_profiles.bin". The document holds templates chosen by screen shape, hardware generation,
// screen density and size, and profiles named after devices; the chosen ones merge, in a fixed order,
// into the active profile the rest of the game reads.
//
// What the profiles need of the application (its configuration, the game-states triggers, the GUI,
// the device facts) goes through IDeviceProfilesHost. Its own answers are the real ones: the
// platform's device facts, the running application's configuration and game-states service (none
// without an application); the GUI's reference resolution waits for a GUI system that takes one.
// Tests install fakes.
#include "Data/CStatsTable.h"
#include "Game/CSingleton.h"
#include "numeric/GVec.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/io/CFileId.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

// Sent on the "Application" channel after the trigger reloaded the profiles and reset the GUI.
struct TMsgGUIReconfigured {};

enum EScreenSize : s32 {
  SCREEN_SIZE_SMALL = 0,
  SCREEN_SIZE_NORMAL = 1,
  SCREEN_SIZE_LARGE = 2,
  SCREEN_SIZE_XLARGE = 3,
  SCREEN_SIZE_NONE = 4,
};

enum EPixelDensity : s32 {
  PIXEL_DENSITY_LDPI = 0,
  PIXEL_DENSITY_MDPI = 1,
  PIXEL_DENSITY_HDPI = 2,
  PIXEL_DENSITY_XHDPI = 3,
  PIXEL_DENSITY_NONE = 4,
};

// Below 1 none; up to 140 ldpi, 180 mdpi, 260 hdpi, above xhdpi.
EPixelDensity GetPixelDensityClass(s32 dpi);
// The screen in 160-dpi units, a = (width x 160 / dpi) x (height x 160 / dpi): above 691199 xlarge,
// from 307200 large, above 150399 normal, else small; none when any argument is below 1.
EScreenSize GetScreenSizeClass(s32 dpi, s32 width, s32 height);
// Names compared without regard to case; any other name is none.
EPixelDensity ParsePixelDensity(const char* name);
EScreenSize ParseScreenSize(const char* name);

// The facts that choose a profile.
struct TDeviceFacts {
  const char* mModel = "";  // the machine model text
  s32 mFormFactor = 0;      // 0 a 3:2 screen, 1 4:3, 2 16:9
  s32 mGeneration = 0;      // hardware generation class 0..4
  s32 mDpi = 0;
  bool mScale2 = false;  // the screen has scale 2
  s32 mSurfaceWidth = 0;
  s32 mSurfaceHeight = 0;
};

using TGuiTagList = dtl::vector<qot::HashStringNS>;
using TTriggerBody = dtl::delegate<void(const CPropTable&)>;

class IDeviceProfilesHost {
 public:
  virtual ~IDeviceProfilesHost() = default;
  virtual void GetDeviceFacts(TDeviceFacts& out);
  // A top-level key of the application configuration; empty when absent or without an application.
  virtual resLock GetConfigValue(const char* key);
  // The game-states service's triggers; false when there is no service to hold one.
  virtual bool RegisterTrigger(const qot::HashStringNS& name, const TTriggerBody& body);
  virtual void UnregisterTrigger(const qot::HashStringNS& name);
  // The GUI's reference resolution and tags; nothing while there is no GUI.
  virtual void SetGuiReferenceResolution(u32 width, u32 height, const TGuiTagList& tags);
};
// Null puts back the host's own answers.
void SetDeviceProfilesHost(IDeviceProfilesHost* host);
IDeviceProfilesHost* GetDeviceProfilesHost();

// The downloaded-content folder: the platform's caches folder.
qot::io::CFileId GetDownloadFolder();

struct TDeviceProfile {
  using TTexts = dtl::vector<char*>;
  using TBySize = dtl::map<s32, TDeviceProfile*>;
  using TRenderProfiles = dtl::map<s32, TBySize*>;

  // Profiles nested in "render" load at most this deep; deeper "render" keys are not read.
  static constexpr u32 kMaxRenderDepth = 4;

  qot::HashStringNS mName;
  GVec2<float> mReferenceResolution{0.0f, 0.0f};
  float mScreenDpi = 0.0f;
  qot::HashStringNS mHud;
  s32 mPerformanceIndex = -1;
  float mAutoLODFactor = 0.0f;
  CStatsTable* mStats = nullptr;  // "PROFILE_STATS", owned
  TTexts mProfileTags;
  TTexts mGuiTags;
  bool mLoaded = false;
  TRenderProfiles mRenderProfiles;

  TDeviceProfile();
  ~TDeviceProfile();
  TDeviceProfile(const TDeviceProfile&) = delete;
  TDeviceProfile& operator=(const TDeviceProfile&) = delete;

  // Everything back to the initial values but the name and the hud.
  void Clear();
  // Reads a profile dictionary over the current values. budget counts the cells a load of one
  // document may still read: references inside a document can make one dictionary stand in many
  // places, so the work of a load is held to the document's size.
  bool Load(const resLock& lock, const TDeviceFacts& facts, u32& budget, u32 depth = 0);
  // Takes what the other profile sets (null: nothing).
  void Merge(const TDeviceProfile* other);
  TDeviceProfile* GetRenderProfile(const TDeviceFacts& facts) const;
  // Frees the target's texts and copies the source's.
  static void SetTags(TTexts& target, const TTexts& source);

 private:
  void ClearRenderProfiles();
};

class CDeviceProfiles {
 public:
  struct TData {
    TDeviceProfile mActive;
    dtl::map<qot::HashStringNS, TDeviceProfile*> mNamed;
    dtl::vector<TDeviceProfile*> mAspectRatioTemplates;
    dtl::map<s32, TDeviceProfile*> mPerformanceTemplates;

    // Registers the trigger "TARVOCK_LoadDeviceProfiles"; the destructor removes it.
    TData();
    ~TData();
    TData(const TData&) = delete;
    TData& operator=(const TData&) = delete;

    bool LoadProfile(const resLock& document, const qot::HashStringNS& profileName);
    void ClearProfiles();
    TDeviceProfile* GetDisplayProfile(const TDeviceFacts& facts) const;
    void OnTriggerLoadDeviceProfile(const CPropTable& arguments);

    bool mTriggerRegistered = false;
  };

  // Fetches the singleton, creating it first when needed.
  static CDeviceProfiles* Get();

  CDeviceProfiles() = default;
  ~CDeviceProfiles();
  CDeviceProfiles(const CDeviceProfiles&) = delete;
  CDeviceProfiles& operator=(const CDeviceProfiles&) = delete;

  // "device_profiles.bin" from the downloaded-content folder, else from "data/qzb".
  bool Load();
  void Unload();
  bool IsLoaded() const { return mData != nullptr; }

  float GetParam(u32 statId, float def) const;
  // 0 before Load, whatever the default.
  float GetParamByName(const char* statName, float def) const;
  const char* GetProfileName() const;
  GVec2<float> GetReferenceResolution() const;
  qot::HashStringNS GetHud() const;
  float GetScreenDpi() const;
  s32 GetPerformanceIndex() const;
  // Clear the list and fill it with the profile's texts, which stay the profile's.
  void GetProfileTags(dtl::vector<const char*>& out) const;
  void GetGuiTags(dtl::vector<const char*>& out) const;
  float GetDeviceDpi() const;

  TData* GetData() const { return mData; }

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game
