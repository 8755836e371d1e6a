// Provider files may come with downloaded content: whatever a document holds (a binary resource or
// its text form), every entry of its "providers" built into both data-driven providers, and every
// element, field and key queried (weighted picks, maxima, values borrowed from a registered provider),
// must stay in bounds.
#include <cstdint>
#include <cstdlib>

#include "Data/GameMath.h"
#include "FrontEnd/DataDrivenProviders.h"
#include "FuzzGameDocument.h"
#include "gut/CGameDataQuery.h"
#include "res/CRes.h"
#include "res/EType.h"

using namespace qoz;
using namespace qoz::game;

namespace {

// A GUI that only holds the game-data manager borrowed values are read through.
class TDataOnlyGui : public gut::IGuiSystem {
 public:
  TDataOnlyGui() {
    mLender.SetFloat(qot::HashStringNS("gold"), 7.0f);
    mLender.SetString(qot::HashStringNS("nick"), "quill");
    mManager.RegisterProvider(&mLender);
  }
  void UpdateScheduled(u32) override {}
  void RenderScheduled(u32) override {}
  bool ProcessInput(qot::input::TInputEvent&) override { return false; }
  void AddListener(const TListener&) override {}
  void RemoveListener(const TListener&) override {}
  bool SetLayouts(const dtl::vector<qot::io::CFileId>&, u32) override { return true; }
  void SetLayerPosition(const qot::HashStringNS&, s32) override {}
  void RegisterVirtualUIs(const resLock&) override {}
  bool IsVirtualUI(const qot::io::CFileId&) override { return false; }
  bool HasLayer(const qot::HashStringNS&) override { return false; }
  gui::CGameDataManager* GetGameDataManager() override { return &mManager; }

 private:
  gui::CGameDataManager mManager;
  gui::CKeyValueProvider mLender{qot::HashStringNS("Lender"), false};
};

// Every current element, one before the first and one past the last included, asked for the empty key.
void QueryEveryElement(TDataDrivenInformationProvider& info) {
  const s32 count = info.GetCount();
  for (s32 i = -1; i <= count && i < 64; ++i) {
    info.SetCurrentItem(i);
    info.GetValue(qot::HashStringNS());
    info.GetMaxValue(qot::HashStringNS());
    if (!info.GetText(qot::HashStringNS())) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  static TDataOnlyGui* sGui = [] {
    auto* gui = new TDataOnlyGui();
    gut::SetGuiSystem(gui);
    return gui;
  }();
  (void)sGui;
  SeedRandom(1);
  const resLock root(&resource);
  const resLock providers = root.DictFind("providers");
  const u32 entries = providers.GetElemSize() == 0 && providers.GetSize() < 64 ? providers.GetSize() : 64;
  for (u32 e = 0; e < entries; ++e) {
    const resLock entry = providers.Item(e);
    const qot::HashStringNS name = entry.DictFind("name").AsId(qot::HashStringNS());

    TDataDrivenInformationProvider info(name, entry.DictFind("information_display"));
    QueryEveryElement(info);
    const resLock elements = entry.DictFind("information_display").DictFind("elements");
    const s32 count = info.GetCount();
    for (s32 i = 0; i < count && i < 64; ++i) {
      info.SetCurrentItem(i);
      const resLock element = elements.Item(u32(i));
      const u32 fields = element.GetType() == res::TYPE_DICT && element.GetSize() < 64 ? element.GetSize() : 64;
      for (u32 f = 0; f < fields; ++f) {
        const qot::HashStringNS key = element.DictKey(f).AsId(qot::HashStringNS());
        info.GetValue(key);
        info.GetMaxValue(key);
        const char* text = info.GetText(key);
        if (!text) abort();
      }
    }

    const resLock section = entry.DictFind("data_provider");
    TDataDrivenGameProvider game(name, section);
    const u32 keys = section.GetType() == res::TYPE_DICT && section.GetSize() < 64 ? section.GetSize() : 64;
    gui::CGameDataQuery query;
    query.mProvider = &game;
    for (u32 k = 0; k < keys; ++k) {
      query.mKey = section.DictKey(k).AsId(qot::HashStringNS());
      for (int pick = 0; pick < 3; ++pick)
        if (!query.GetString()) abort();
      query.GetFloat();
      query.GetBool();
      query.GetColor();
    }
    query.mProvider = nullptr;
    game.LoadData(section);
  }
  return 0;
}
