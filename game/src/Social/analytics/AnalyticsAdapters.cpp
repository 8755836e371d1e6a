#include "Social/analytics/AnalyticsAdapters.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Game/CSingleton.h"
#include "qot/io/CFileName.h"
#include "qot/mem/CreateObjects.h"
#include "res/EditRes.h"
#include "sal/crt.h"
#include "sal/device.h"
#include "sal/file.h"
#include "sal/paths.h"

namespace qoz::social {
namespace {

using TText = dtl::basic_string<char>;

flurry::CLibFlurry* gFlurry = nullptr;
apsalar::CLibApsalar* gApsalar = nullptr;
disk::CLibDisk* gDisk = nullptr;
bool gDiskBatch = false;
std::terminate_handler gPreviousTerminate = nullptr;

// The platform's machine model, as the device reports it (a copy of the size it gives).
TText MachineModel() {
  const char* text = nullptr;
  u32 length = 0;
  sal::GetMachineModel(text, length);
  return text ? TText(text, length) : TText();
}

// Runs on whatever thread gave up: the record is left in the client's outbox, nothing more.
void OnUncaught() {
  if (gFlurry) gFlurry->GetClient().LogError("Uncaught", "Crash!");
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}

// Key, value, key, value... as a JSON object; a last text without a partner is left out.
TText PairsJson(const TAnalyticsTexts& texts) {
  TText out = "{";
  for (u32 i = 0; i + 1 < texts.size(); i += 2) {
    if (i) out += ',';
    analytics::CAnalyticsClient::AppendJsonString(out, texts[i].c_str());
    out += ':';
    analytics::CAnalyticsClient::AppendJsonString(out, texts[i + 1].c_str());
  }
  out += '}';
  return out;
}

}  // namespace

// ---- Flurry ----

namespace flurry {

CLibFlurry* CLibFlurry::GetInstance() {
  if (!gFlurry) gFlurry = cfg::CreateObject<CLibFlurry>(0);
  return gFlurry;
}

bool CLibFlurry::Exists() { return gFlurry != nullptr; }

CLibFlurry::~CLibFlurry() = default;

void CLibFlurry::DestroyInstance() {
  if (!gFlurry) return;
  gFlurry->mUserId.clear();
  gFlurry->mLocationManager = false;
  if (std::get_terminate() == &OnUncaught) std::set_terminate(gPreviousTerminate);
  cfg::DestroyObject(0, gFlurry);
  gFlurry = nullptr;
}

void CLibFlurry::Init(const char* apiKey, bool logDevice, bool trackLocation, bool sendOnClose, bool sendOnPause) {
  if (std::get_terminate() != &OnUncaught) gPreviousTerminate = std::set_terminate(&OnUncaught);
  // The kit's debug log is on and its session does not continue across a pause (0 s).
  mClient.Start(apiKey, mUserId.empty() ? nullptr : mUserId.c_str(), true);
  const TText model = MachineModel();
  mClient.SetDevice(model.c_str());
  if (trackLocation && !mLocationManager) mLocationManager = true;
  mSendOnClose = sendOnClose;
  mSendOnPause = sendOnPause;
  if (logDevice) {
    TAnalyticsTexts texts;
    texts.push_back(TText("Device"));
    texts.push_back(model);
    LogEvent(false, false, "Device", texts);
  }
}

void CLibFlurry::LogEvent(bool timed, bool withLocation, const char* name, const TAnalyticsTexts& texts) {
  double location[4] = {0.0, 0.0, 0.0, 0.0};
  const bool located = mLocationManager && withLocation;
  // Timed: parameters from two texts on; not timed the same, fewer than two texts go by name alone.
  const TText params = texts.size() > 1 ? PairsJson(texts) : TText("{}");
  mClient.LogEvent(name, timed, params.c_str(), located ? location : nullptr);
}

void CLibFlurry::SetUserId(const char* userId) {
  mUserId = userId ? userId : "";
  mClient.SetUserId(mUserId.c_str());
}

}  // namespace flurry

// ---- Omniata ----

COmniata* COmniata::GetInstance() {
  game::CSingleton<COmniata>::Create();
  return game::CSingleton<COmniata>::Get();
}

bool COmniata::Exists() { return game::CSingleton<COmniata>::Exists(); }

void COmniata::Init(const char* apiKey, bool debug) {
  if (!apiKey || !*apiKey) return;
  const char* unique = sal::GetUniqueId();
  mClient.Start(apiKey, unique && *unique ? unique : "unknownUniqueIdentifier", debug);
  const TText model = MachineModel();
  mClient.SetDevice(model.c_str());
}

void COmniata::SetUserId(const char* userId) {
  if (userId) mClient.SetUserId(userId);
}

bool COmniata::ParametersJson(res::EditRes* parameters, TText& out) {
  if (!parameters) return false;
  const res::CEditResRef root = parameters->GetRoot();
  if (root.IsEmpty() || root.GetType() != res::TYPE_DICT) return false;
  out = "{";
  bool first = true;
  const u32 count = root.GetSize();
  for (u32 i = 0; i < count; ++i) {
    const res::CEditResRef key = root.DictKey(i).ResolveRef();
    const res::CEditResRef value = root.Item(i).ResolveRef();
    const char* name = key.GetType() == res::TYPE_ID ? key.AsId(res::EditRes::TId()).c_str() : key.AsString(nullptr);
    if (!name) continue;
    TText text;
    char number[64];
    switch (value.GetType()) {
      case res::TYPE_UINT: sal::SPrintf(number, s32(sizeof(number)), "%u", value.AsUInt(0)); text = number; break;
      case res::TYPE_INT: sal::SPrintf(number, s32(sizeof(number)), "%d", value.AsInt(0)); text = number; break;
      case res::TYPE_FLOAT: {
        const float f = value.AsFloat(0.0f);
        // JSON has no infinities or NaN: such a number is left out like any other unsendable value.
        if (!(f == f) || f > 3.4e38f || f < -3.4e38f) continue;
        sal::SPrintf(number, s32(sizeof(number)), "%.9g", double(f));
        text = number;
        break;
      }
      case res::TYPE_STRING: analytics::CAnalyticsClient::AppendJsonString(text, value.AsString("")); break;
      default: continue;
    }
    if (!first) out += ',';
    first = false;
    analytics::CAnalyticsClient::AppendJsonString(out, name);
    out += ':';
    out += text;
  }
  out += '}';
  return true;
}

void COmniata::TrackEvent(const char* name, res::EditRes* parameters) {
  TText params;
  if (!ParametersJson(parameters, params)) return;
  mClient.LogEvent(name, false, params.c_str());
}

// ---- Apsalar ----

namespace apsalar {

CLibApsalar* CLibApsalar::GetInstance() {
  if (!gApsalar) gApsalar = cfg::CreateObject<CLibApsalar>(0);
  return gApsalar;
}

void CLibApsalar::DestroyInstance() {
  cfg::DestroyObject(0, gApsalar);
  gApsalar = nullptr;
}

}  // namespace apsalar

// ---- Disk ----

namespace disk {

CLibDisk* CLibDisk::GetInstance() {
  if (!gDisk) gDisk = cfg::CreateObject<CLibDisk>(0);
  return gDisk;
}

void CLibDisk::DestroyInstance() {
  cfg::DestroyObject(0, gDisk);
  gDisk = nullptr;
}

CLibDisk::~CLibDisk() { Close(); }

void CLibDisk::Close() {
  if (mOpen) sal::FileClose(mFile);
  mOpen = false;
}

void CLibDisk::BeginBatch() { gDiskBatch = true; }

void CLibDisk::EndBatch() {
  gDiskBatch = false;
  if (gDisk) gDisk->Close();
}

void CLibDisk::Init(const char* fileName, bool logDevice) {
  Close();
  // The name comes from the community document: only a plain name stays inside the save folder.
  if (fileName && *fileName && !qot::io::CFileName::IsPlain(fileName, 255)) {
    std::fprintf(stderr, "analytics disk log: \"%s\" is not a plain file name: nothing is logged\n", fileName);
    fileName = "";
  }
  mFileName = fileName ? fileName : "";
  if (logDevice) {
    TAnalyticsTexts texts;
    texts.push_back(TText("Device"));
    texts.push_back(TText("Local"));
    LogEvent(false, false, "Device", texts, dtl::vector<float>());
  }
}

TText CLibDisk::FormatRecord(bool timed, bool withLocation, const char* name, const TAnalyticsTexts& texts,
                             const dtl::vector<float>& values) {
  TText record = "Event: ";
  record += name ? name : "";
  record += " [Timed? ";
  record += timed ? "Yes" : "No";
  record += ", Tracking location? ";
  record += withLocation ? "Yes" : "No";
  record += "]\nString parameters:\n";
  for (const TText& text : texts) {
    record += " - ";
    record += text;
    record += "\n";
  }
  record += "TReal parameters:\n";
  for (float value : values) {
    char buffer[256];
    sal::SPrintf(buffer, s32(sizeof(buffer)), "%f", double(value));
    record += " - ";
    record += buffer;
    record += "\n";
  }
  record += "\n";
  return record;
}

void CLibDisk::LogEvent(bool timed, bool withLocation, const char* name, const TAnalyticsTexts& texts,
                        const dtl::vector<float>& values) {
  if (mFileName.empty()) return;
  if (!mOpen) {
    const char* folder = sal::GetSavePath();
    TText path = folder ? folder : "";
    path += mFileName;
    // Appended when it exists, created when it does not; a log that cannot be opened drops the event.
    if (!sal::FileOpen(mFile, path.c_str(), sal::FILE_MODE_APPEND)) return;
    mOpen = true;
  }
  const TText record = FormatRecord(timed, withLocation, name, texts, values);
  sal::FileWrite(mFile, record.c_str(), s32(record.size()));
  if (!gDiskBatch) Close();
}

}  // namespace disk

// ---- The flush's hand-over ----

void HandMetricToAdapters(const TAnalyticsSelection& enabled, const char* name, bool timed, bool withLocation,
                          const TAnalyticsTexts& texts, const dtl::vector<float>& values, res::EditRes* parameters) {
  if (enabled.mFlurry && !texts.empty()) flurry::CLibFlurry::GetInstance()->LogEvent(timed, withLocation, name, texts);
  if (enabled.mOmniata && parameters && parameters->GetRoot().GetSize() > 0)
    COmniata::GetInstance()->TrackEvent(name, parameters);
  if (enabled.mApsalar) apsalar::CLibApsalar::GetInstance()->LogEvent();
  if (enabled.mDisk) disk::CLibDisk::GetInstance()->LogEvent(timed, withLocation, name, texts, values);
}

void PumpAnalytics(u32 elapsedMs) {
  if (gFlurry) gFlurry->GetClient().Pump(elapsedMs);
  if (COmniata::Exists()) COmniata::GetInstance()->GetClient().Pump(elapsedMs);
}

}  // namespace qoz::social
