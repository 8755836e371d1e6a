// The entity editor window's events as the remote desktop tool sends them: layer and entity actions
// by any name, drag tables (sender, target name, drag case, dragged items naming archetypes or
// entities), node double-clicks and the answers typed into its dialogs. Whatever arrives, no object
// the editor no longer holds is reached, every layer made has an identifier of at most 31
// characters, layer names stay unique, and no entity is lost or doubled by a move.
//
// Input: a first byte choosing the event, a second its drag case, then NUL-separated texts: the
// action or node name, the target layer, the dialog's answer, then dragged items ("#<n>" names the
// n-th entity of the selected layer, anything else an archetype).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Entities/CEntityDescLibrary.h"
#include "FuzzArchetypes.h"
#include "FuzzGameDocument.h"
#include "FuzzLevel.h"
#include "FuzzOneFileSystem.h"
#include "Game/CChannel.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/LevelMessages.h"
#include "Tools/CEntitiesTool.h"
#include "Tools/EntityEditorGUI.h"
#include "gut/EntityManager.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/DragEvents.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "res/ResModule.h"

using namespace qoz;
using namespace qoz::game;

namespace {

using NS = qot::HashStringNS;
namespace bp = qot::bindingparams;


// Answers every dialog with the fuzzed text.
class CAnswering : public IExposer {
 public:
  std::string answer;
  int ShowMsgBox(const NS&, const NS&, int, int) override { return 0; }
  bool QueryUserValue(CPropTable& request, const NS&) override {
    if (answer == "-") return false;
    if (request.Size() > 0 && request.GetValue<NS>(0)) {
      *request.GetValueW<NS>(0) = NS(answer.c_str());
    } else {
      request.AddUnique<NS>(NS("Value"), NS(answer.c_str()), true);
    }
    return true;
  }
  void RegisterImage(unsigned int, unsigned int, const GVec4<unsigned char>*, const NS&) override {}
  void UnRegisterImage(const NS&) override {}
  void Attach(const qotBB_Attach&) override {}
  void Detach(const NS&) override {}
  void RefreshAttach(const NS&, const CPropTable&, int) override {}
  void SendAttachCmd(const NS&, const CPropTable&) override {}
  void RefreshBinding(const qotBindedObj&) override {}
  void RefreshBindingsType(u32) override {}
  void DeleteBindedObj(const qotBindedObj&) override {}
  void DeleteBindedObj(const void*) override {}
  void FocusAttachedControl(const NS&) override {}
  void StartLoadingLock(const qotBB&) override {}
  void StopLoadingLock() override {}
  void BeginLayoutEdit() override {}
  void EndLayoutEdit() override {}
  bool IsInsideLayoutEdit() override { return false; }
  qotBindedObj GetFileSystemRoot() override { return qotBindedObj(); }
  void SetFileSystemRoot(const qotBindedObj&) override {}
  NS GetExposerName() override { return NS(); }
};

struct TReader {
  const uint8_t* data;
  size_t size;
  size_t at = 2;
  bool More() const { return at < size; }
  std::string Text() {
    std::string out;
    while (at < size && data[at] != 0) out.push_back(char(data[at++]));
    if (at < size) ++at;
    return out;
  }
};

u32 CountEntities(const EntityAPI& layers) {
  u32 n = 0;
  for (u32 i = 0; i < layers.GetManagerCount(); ++i) n += layers.GetManager(i)->GetEntityCount();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzres::ReadyGameRuntime() || size < 2) return 0;
  if (!qoz::fuzz::LoadCrateArchetype()) std::abort();
  CLevelDesc* levelDesc = fuzzres::EmptyLevelDesc();
  if (!levelDesc) return 0;
  TReader in{data, size};
  const std::string name = in.Text(), target = in.Text();
  CAnswering exposer;
  exposer.answer = in.Text();
  std::vector<std::string> dragged;
  while (in.More() && dragged.size() < 8) dragged.push_back(in.Text());

  qot::CreateExposeCore();
  qot::ExposeRegister(NS("fuzz"), &exposer);
  {
    CChannel application("Application");
    CLevel level;
    if (level.Init(qotNetInt64(1LL), levelDesc, nullptr)) {
      CEntitiesTool* tool = CEntitiesTool::GetInstance();
      EntityAPI* layers = tool ? tool->GetEntityAPI() : nullptr;
      if (tool && layers) {
        application.SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), &level});
        EntityEditorGUI& gui = tool->GetEditorGUI();
        const dtl::CRefPtr<EntityManager> props = layers->CreateManager(NS("props"));
        layers->CreateManager(NS("empty"));
        for (const char* entity : {"a", "b", "c"})
          props->AddEntity(dtl::CRefPtr<Entity>(cfg::CreateObject<Entity>(0, cfg::TMemoryMonitorInfo(), NS(entity))));
        if (data[1] & 0x80) qot::GetSelection(NS(EntityEditorGUI::kLayerSelection), false).Select(
            qotBindedObj(EntityManager::GetClassType(), props.get(), props.get(), props.get()));
        const u32 entities = CountEntities(*layers);

        // The drag table: sender (this window's list of either kind, or a stranger), case, target, items.
        CPropTable event;
        event.CreateBody();
        const u32 senderType = (data[1] & 0x40) ? dtl::TypeId<TEntityList>::Id() : dtl::TypeId<TArchetypesList>::Id();
        void* senderObject = (data[1] & 0x20) ? static_cast<void*>(&exposer) : static_cast<void*>(&gui);
        CPropTable sender;
        sender.CreateBody();
        sender.Add<qotBindedObj>(bp::Value<qotBindedObj>::Name(), qotBindedObj(senderType, nullptr, senderObject, senderObject));
        event.Add<qotBindedProperty>(NS("Sender"), qotBindedProperty(sender));
        event.Add<NS>(NS("TargetName"), NS(target.c_str()));
        if (data[1] & 0x10) qot::ui::SetDragCase(event, data[1] & 0x0F);
        dtl::vector<qotBindedProperty> items;
        for (const std::string& item : dragged) {
          CPropTable table;
          table.CreateBody();
          if (item.size() > 1 && item[0] == '#') {
            const u32 index = u32(std::atoi(item.c_str() + 1));
            Entity* entity = index < props->GetEntityCount() ? props->GetEntity(index).get() : nullptr;
            // An entity the editor never held is named by an address of the fuzzer's own.
            void* address = entity ? static_cast<void*>(entity) : static_cast<void*>(&exposer);
            table.Add<qotBindedObj>(bp::Value<qotBindedObj>::Name(),
                                    qotBindedObj(Entity::GetClassType(), nullptr, address, address));
          } else {
            table.Add<NS>(NS(item.c_str()), NS(item.c_str()));
          }
          items.push_back(qotBindedProperty(table));
        }
        event.Add<dtl::vector<qotBindedProperty>>(NS("Data"), items);

        const dtl::CRefPtr<EntityManager> targetLayer = layers->FindManager(NS(target.c_str()));
        switch (data[0] % 7) {
          case 0: gui.DoLayerAction(EntityManager::GetClassType(), event, props.get(), NS(name.c_str())); break;
          case 1:
            // A layer the editor let go of: nothing may reach it.
            gui.DoLayerAction(EntityManager::GetClassType(), event, &exposer, NS(name.c_str()));
            break;
          case 2: gui.DoEntityAction(Entity::GetClassType(), event, props->GetEntity(0).get(), NS(name.c_str())); break;
          case 3: gui.OnEntityListDragEnter(event); gui.OnEntityListDragDrop(event); break;
          case 4: gui.OnCreateLayerClicked(NS("CreateLayerBtn")); break;
          case 5: {
            CPropTable click;
            click.CreateBody();
            click.Add<NS>(NS("NodeName"), NS(name.c_str()));
            gui.OnArchetypeDoubleClick(click);
            break;
          }
          default:
            if (targetLayer) gui.DoLayerAction(EntityManager::GetClassType(), event, targetLayer.get(), NS("_OnDragEnter"));
            if (targetLayer) gui.DoLayerAction(EntityManager::GetClassType(), event, targetLayer.get(), NS("_OnDragDrop"));
            break;
        }
        // Names unique and identifiers; no entity lost or doubled by a move (removal and creation
        // go through the level, a frame away).
        for (u32 i = 0; i < layers->GetManagerCount(); ++i) {
          const NS& layer = layers->GetManager(i)->GetName();
          for (u32 j = i + 1; j < layers->GetManagerCount(); ++j)
            if (layers->GetManager(j)->GetName() == layer) std::abort();
          if (layer != NS("props") && layer != NS("empty") && !CEntitiesTool::IsValidName(layer.c_str())) std::abort();
        }
        if (CountEntities(*layers) != entities) std::abort();
      }
      CEntitiesTool::DestroyInstance();
    }
  }
  EntityAPI::Destroy();
  qot::ExposeUnregister(NS("fuzz"), &exposer);
  qot::DestroyExposeCore();
  return 0;
}
