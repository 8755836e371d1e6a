#pragma once
// What the game may ask about the machine it runs on. Phone-only facts keep their phone meaning
// where a phone model is named ($QOZ_DEVICE_MODEL can name one), and take a desktop answer
// otherwise.
#include "sal/types.h"
#include "sal/connection.h"
#include "sal/sal_enums.h"

namespace qoz::sal {

enum EDeviceInfo : int {
  DEVICE_INFO_PLATFORM = 1,         // "Linux"
  DEVICE_INFO_MODEL = 4,            // the machine model
  DEVICE_INFO_LOCALIZED_MODEL = 9,  // the kind of device, e.g. "PC"
  DEVICE_INFO_OS_VERSION = 13,      // the kernel release
};

// The text for the kind, in a static 256-byte buffer overwritten by the next call; null for any
// other kind or a missing value.
const char* GetDeviceInfoString(int kind);
// The machine model, read once: $QOZ_DEVICE_MODEL, else the board's product name, else the
// processor architecture (at most 127 characters).
void GetMachineModel(const char*& text, u32& length);
// The kernel release, read once (at most 127 characters).
void GetOSVersion(const char*& text);
bool IsIPad2();
bool IsPadIdiom();
// A phone's doubled screen scale; desktop screens answer false.
bool IsRetinaScreen();
// The first preferred language as a tag such as "es-ES" or "en" ($LANGUAGE, $LC_ALL,
// $LC_MESSAGES, $LANG in that order; "en" for the C locale).
const char* GetPreferredLanguage();
inline const char* GetLanguage() { return GetPreferredLanguage(); }
// "Iphone-" followed by the host name, in a static 256-byte buffer.
const char* GetDeviceName();

// Screen class (0 for 3:2, 1 for 4:3, 2 for 16:9), hardware tier 0..4 and screen dots per inch.
struct TDeviceClass {
  s32 mScreenClass;
  s32 mTier;
  s32 mDpi;
};
// Classifies a phone or tablet model ("iPad2,5", "iPhone5,2", "iPod4,1") into io; other models
// leave tier and density as they are. A screen size whose long side over short side is within
// 0.05 of 3:2, 16:9 or 4:3 then decides the screen class; 0 x 0 leaves it.
void DetectDeviceClass(const char* model, u32 screenWidth, u32 screenHeight, TDeviceClass& io);
// The drawing surface size in pixels, told by the view; used by the classification.
void SetScreenSize(u32 width, u32 height);
// The classification of this machine, run on every query. A model outside the table is a
// desktop: tier 4 ($QOZ_DEVICE_TIER) and 96 dpi ($QOZ_SCREEN_DPI).
s32 GetScreenAspectClass();
s32 GetDeviceTier();
s32 GetScreenDpi();
inline s32 GetDeviceFormFactor() { return GetScreenAspectClass(); }
inline s32 GetDeviceGeneration() { return GetDeviceTier(); }
inline s32 GetDeviceDpi() { return GetScreenDpi(); }

// Byte counts, in this order.
struct TMemoryStatus {
  u64 mFree;
  u64 mUsed;
  u64 mTotal;     // free + used
  u64 mReserved;  // always 0
  u64 mResident;  // of this process
  u64 mVirtual;   // of this process
};
void GetMemoryStatus(TMemoryStatus& out);
// Bytes of the process's heap handed out and not yet freed (the C library's count); 0 when unknown.
u64 GetHeapBytesInUse();
// Free bytes available to the user on the file system holding the save folder; 0 on failure.
u64 GetFreeDiskSpace();
// The SSID of the wireless network the machine is on, or "".
const char* GetWifiSSID();
// No system music player is watched on this platform: false.
bool IsMusicPlayerPlaying();

// The device's unique id, kept in the file "UniqueId" (mode 0600) in the save folder: null when
// none is stored. Cached after the first successful read; SetUniqueId replaces the cache too.
const char* GetUniqueId();
// Stores up to 255 bytes of text; true on success.
bool SetUniqueId(const char* text);
// An id of this install of the game, apart from the unique id: 32 hex digits drawn from the
// system's random source the first time it is asked for and kept in the file "InstallId" (mode
// 0600) of the save folder. Null when none can be drawn or kept.
const char* GetInstallId();

}  // namespace qoz::sal
