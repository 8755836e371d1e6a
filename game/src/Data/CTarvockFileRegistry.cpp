#include "Data/CTarvockFileRegistry.h"

#include "qot/io/CFileId.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr const char* kQzb = "data/qzb";
constexpr const char* kBin = "bin";
constexpr const char* kSrcQzb = "../../../games/TarvockSmash/datasource/qzb";
constexpr const char* kSrcLevels = "../../../games/TarvockSmash/datasource/levels";
constexpr const char* kSrcEntities = "../../../games/TarvockSmash/datasource/levels/entities";
constexpr const char* kSrcAnimations = "../../../games/TarvockSmash/datasource/animations";
constexpr const char* kSrcNavCache = "../../../games/TarvockSmash/datasource/navcache";
constexpr const char* kSrcExt = "qzb";

struct TEntry {
  const char* mFolder;
  const char* mName;
  const char* mExtension;
  const char* mSourceFolder;
  const char* mSourceName;
  const char* mSourceExtension;
};

// Index order; the stored files and the readers that look entries up by number depend on it.
constexpr TEntry kEntries[CTarvockFileRegistry::kFileCount] = {
    {kQzb, "entities_table", kBin, kSrcQzb, "entities_table", kSrcExt},
    {kQzb, "stats_templates", kBin, kSrcQzb, "stats_templates", kSrcExt},
    {kQzb, "game.states", kBin, kSrcQzb, "game.states", kSrcExt},
    {kQzb, "hud_ipad", kBin, kSrcQzb, "", kSrcExt},
    {kQzb, "hud_ipad_payout", kBin, kSrcQzb, "", kSrcExt},
    {kQzb, "skills", kBin, kSrcQzb, "skills", kSrcExt},
    {kQzb, "skill_grid", kBin, kSrcQzb, "skill_grid", kSrcExt},
    {"data/levels", "", kBin, kSrcLevels, "", kSrcExt},
    {"data/levels/entities", "", kBin, kSrcEntities, "", kSrcExt},
    {"data/levels", "locations", kBin, kSrcLevels, "locations", kSrcExt},
    {"data/animations", "animation_sets", kBin, kSrcAnimations, "animation_sets", kSrcExt},
    {kQzb, "awards", kBin, kSrcQzb, "awards", kSrcExt},
    {kQzb, "sound_config", kBin, kSrcQzb, "sound_config", kSrcExt},
    {kQzb, "player_progression", kBin, kSrcQzb, "player_progression", kSrcExt},
    {kQzb, "default_profiles", kBin, kSrcQzb, "default_profiles", kSrcExt},
    {kQzb, "bot_configurator", kBin, kSrcQzb, "bot_configurator", kSrcExt},
    {kQzb, "entities_table", kBin, kSrcQzb, "entities_table", kSrcExt},
    {kQzb, "game_params", kBin, kSrcQzb, "game_params", kSrcExt},
    {kQzb, "languages_list", kBin, kSrcQzb, "languages_list", kSrcExt},
    {kQzb, "nav_cache", kBin, kSrcNavCache, "", kSrcExt},
    {kQzb, "missions", kBin, kSrcQzb, "missions", kSrcExt},
    // The source file has always been spelt this way.
    {kQzb, "achievements", kBin, kSrcQzb, "achievemens", kSrcExt},
    {kQzb, "metrics.config", kBin, kSrcQzb, "metrics.config", kSrcExt},
    {kQzb, "tutorials.config", kBin, kSrcQzb, "tutorials.config", kSrcExt},
    {kQzb, "buy_suggestions", kBin, kSrcQzb, "buy_suggestions", kSrcExt},
    {"save", "friends", "dat", "save", "friends", "dat"},
    {kQzb, "IAP", kBin, kSrcQzb, "IAP", kSrcExt},
    {kQzb, "dirtywords", kBin, kSrcQzb, "dirtywords", kSrcExt},
    {kQzb, "notifications.config", kBin, kSrcQzb, "notifications.config", kSrcExt},
    {kQzb, "online_settings", kBin, kSrcQzb, "online_settings", kSrcExt},
};

void SetEntry(resFileId& out, const char* folder, const char* name, const char* extension) {
  qot::io::CFileId id;
  id.SetPath(folder, true);
  id.SetName(qot::io::CFileId::TString(name));
  id.SetExtension(qot::io::CFileId::TString(extension));
  out.SetFileId(id);
}

void Rename(resFileId& entry, const char* name) {
  qot::io::CFileId id = entry.GetFileId();
  id.SetName(qot::io::CFileId::TString(name ? name : ""));
  entry.SetFileId(id);
}

bool IsPlainName(const char* name) {
  if (!name) return true;
  return !sal::StrChr(name, '/') && !sal::StrChr(name, '\\') && !sal::StrStr(name, "..");
}

bool CopyOut(const resFileId* table, u32 index, resFileId* out) {
  if (!table || !out || index >= CTarvockFileRegistry::kFileCount) return false;
  const resFileId& entry = table[index];
  resFileId fresh;
  fresh.SetFolderId(entry.GetFolderId());
  fresh.SetNameId(entry.GetNameId());
  fresh.SetExtensionId(entry.GetExtensionId());
  *out = fresh;
  return true;
}

}  // namespace

CTarvockFileRegistry* CTarvockFileRegistry::Get() {
  CSingleton<CTarvockFileRegistry>::Create();
  return CSingleton<CTarvockFileRegistry>::Get();
}

CTarvockFileRegistry::CTarvockFileRegistry() {
  mRelease = cfg::CreateObjects<resFileId>(0, kFileCount);
  mSource = cfg::CreateObjects<resFileId>(0, kFileCount);
  if (!mRelease || !mSource) {
    cfg::DestroyObjects(0, mRelease);
    cfg::DestroyObjects(0, mSource);
    mRelease = mSource = nullptr;
    return;
  }
  for (u32 i = 0; i < kFileCount; ++i) {
    const TEntry& e = kEntries[i];
    SetEntry(mRelease[i], e.mFolder, e.mName, e.mExtension);
    SetEntry(mSource[i], e.mSourceFolder, e.mSourceName, e.mSourceExtension);
  }
}

CTarvockFileRegistry::~CTarvockFileRegistry() {
  cfg::DestroyObjects(0, mRelease);
  cfg::DestroyObjects(0, mSource);
  mRelease = nullptr;
  mSource = nullptr;
}

bool CTarvockFileRegistry::GetFile(u32 index, resFileId* out) const { return CopyOut(mRelease, index, out); }

bool CTarvockFileRegistry::GetSourceFile(u32 index, resFileId* out) const { return CopyOut(mSource, index, out); }

bool CTarvockFileRegistry::SetFileName(u32 index, const char* name) { return SetFileNames(index, name, name); }

bool CTarvockFileRegistry::SetFileNames(u32 index, const char* releaseName, const char* sourceName) {
  if (!mRelease || index >= kFileCount) return false;
  if (!IsPlainName(releaseName) || !IsPlainName(sourceName)) return false;
  Rename(mRelease[index], releaseName);
  Rename(mSource[index], sourceName);
  return true;
}

qot::HashStringNS CTarvockFileRegistry::GetFileName(u32 index) const {
  if (!mRelease || index >= kFileCount) return qot::HashStringNS();
  const resFileId& entry = mRelease[index];
  if (entry.GetExtensionId().IsEmpty()) return entry.GetNameId();
  return entry.GetNameId() + "." + entry.GetExtensionId();
}

}  // namespace qoz::game
