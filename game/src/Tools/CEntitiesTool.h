#pragma once
// The in-game level editor's controller. It keeps an editable copy of the current level's entities
// (CEditableEntity) sorted into named layers of the editor tools' entity registry (gut's EntityAPI),
// follows the level as it loads, creates and destroys entities, switches the game between play and
// editor mode (debug camera, transform controllers, key table), and carries out the operations that
// change the level: creating an entity of an archetype under a screen point, duplicating,
// destroying, moving a stored description and saving the level's entities file.
//
// It never makes or destroys level entities itself: it sends the level's entity manager its
// messages on the level's channel, and its editable copies follow the manager's announcements.
// One instance per process, made on first use; the application destroys it at its end.
#include "Entities/CPositionDesc.h"
#include "Game/WeakPtr.h"
#include "qot/input/TInputEvent.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "qot/ui/IDragListener.h"
#include "Tools/EntityEditorGUI.h"
#include "res/resFileId.h"

namespace qoz {
class EntityAPI;
class EntityManager;
class CControllersModule;
}  // namespace qoz

namespace qoz::game {

class CEntity;
class CLevel;
struct TMsgLevelStatusChanged;
struct TMsgEntityCreated;
struct TMsgDestroyEntity;

class CEntitiesTool : public CWeakRefTarget {
 public:
  using NS = qot::HashStringNS;

  static constexpr const char* kMenuItem = "TarvockSmsh::CEntitiesTool::Menu";
  // Entity, layer and archetype names typed in the tools: identifier characters only, and short
  // enough to fit the entity manager's 32-byte name fields whole, so the editable copy and the
  // level's entity keep one name.
  static constexpr u32 kMaxNameLength = 31;
  // The layer that an entity without a group joins, and the one an empty level gets.
  static constexpr const char* kDefaultLayer = "Default";
  static constexpr const char* kEmptyLevelLayer = "default";

  // Keys of the editor's table (the input system's key codes).
  enum EKey : s32 {
    kKeyRight = 1,
    kKeyLeft = 2,
    kKeyFront = 3,
    kKeyBack = 4,
    kKeyTop = 5,
    kKeyBottom = 6,
    kKeyDelete = 25,
    kKeyTranslate = 45,
    kKeyRotate = 46,
    kKeyApplyRotation = 50,
    kKeyFreeCamera = 56,
    kKeyResetModes = 61,
    kKeyCentre = 62,
    kKeyToggle = 63,
    kKeyArcBall = 64,
    kKeySnap = 65,
    kKeyTranslateLocal = 68,
  };

  class CDragListener : public qot::ui::IDragListener {
   public:
    explicit CDragListener(CEntitiesTool* tool) : mTool(tool) {}
    // The registry's one notification: a table that a drag-enter has marked (drag case 1) is a drop,
    // at the screen's centre as the registry carries no point; any other is a drag over.
    void OnDragEvent(CPropTable& event) override;
    // A drag of the editor's own archetype list is accepted (drag case 1, effect 4).
    void OnDragOver(CPropTable& event);
    // Every dragged archetype name opens the create dialog at the drop point.
    void OnDrop(CPropTable& event, u32 x, u32 y);
    void OnDrop(CPropTable& event);

   private:
    CEntitiesTool* mTool;
  };

  // The instance, made (and started) on the first call.
  static CEntitiesTool* GetInstance();
  static CEntitiesTool* GetExisting();
  static bool Exists();
  static void DestroyInstance();

  CEntitiesTool();
  ~CEntitiesTool();
  CEntitiesTool(const CEntitiesTool&) = delete;
  CEntitiesTool& operator=(const CEntitiesTool&) = delete;

  bool Init();
  void Shutdown();

  // Editor mode needs a level: without one a message box says so and nothing changes.
  void SetEditorMode(bool on);
  bool IsEditorMode() const { return mEditorMode; }
  CLevel* GetLevel() const;
  // The layers; null once the application's end has destroyed them.
  EntityAPI* GetEntityAPI() const;
  const NS& GetName() const { return mName; }
  CDragListener* GetDragListener() const { return mDragListener; }
  // The controllers game module while it is there and not removed; null otherwise.
  CControllersModule* FindControllers() const;
  // The editor's window.
  EntityEditorGUI& GetEditorGUI() { return mGUI; }
  // The transform controller that key 61 and the release of 65 bring back (0 for none).
  u32 GetRememberedController() const { return mRememberedController; }

  // An editable copy of an entity that has a motor or a placement, in the layer its description's
  // group names (made when missing).
  void AddEditableEntity(CEntity* entity);
  void ClearLayers();

  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnDestroyEntity(const TMsgDestroyEntity* msg);
  void OnInputEvent(const qot::input::TInputEvent& event);

  // ---- the operations ----
  // Asks for the layer and the entity name; 0 when cancelled, else CreateEntity's answer.
  int ShowCreateEntityDialog(const NS& archetype, const CPropTable& params);
  int CreateEntityWithPrompt(const NS& archetype, const NS& layer, const CPropTable& params);
  // 1 once the create messages are sent; 0 (with a message box) for a duplicated, invalid or empty
  // entity name, an invalid archetype or layer name, or a layer that cannot be made; 0 without a
  // level. The entity stands where the ray through "ScreenCoords" (the screen's centre when absent)
  // meets the navigation mesh, at the origin when it meets nothing.
  int CreateEntity(const NS& archetype, const NS& layer, const NS& entityName, const CPropTable& params);
  // A copy of the entity under a new name (out), at the entity's motor placement.
  void DuplicateEntity(CEntity* entity, NS& outName);
  void DestroyEntity(CEntity* entity);
  void SetLevelEntityDescPosition(const char* name, const CPositionDesc& placement);
  // The entity manager's save; 0 without a level or manager.
  int SaveLevelEntities(const resFileId& file);
  // base + "_N" (or the stem of a base ending in "_N" with N + 1), the first such name no entity
  // of the level has. Digits too long for an int stay in the stem.
  void MakeDuplicateName(char* out, u32 capacity, const char* base) const;
  // A free entity name for an archetype: the archetype's own, else its first free duplicate name.
  NS MakeUniqueEntityName(const NS& archetype) const;

  // Identifier characters only (letters, digits, '_'), 1 to kMaxNameLength of them.
  static bool IsValidName(const char* name);
  // Whether an editable entity of that name is in some layer (names compare without case).
  bool HasEditableEntity(const char* name) const;

 private:
  void RegisterLevelHandlers(CLevel* level);
  void UnregisterLevelHandlers(CLevel* level);
  void NotifyEntityList();
  void NotifyLayerList();
  bool ComputePlacement(const CPropTable& params, CPositionDesc& out) const;
  bool SendCreateMessages(const NS& archetype, const NS& layer, const NS& entityName, const CPositionDesc& placement);
  void DeleteSelection();
  void RememberAndActivate(CControllersModule* controllers, u32 type);
  void SetTransformMode(CControllersModule* controllers, u32 type, int mode);
  static void ShowError(const char* text);

  EntityEditorGUI mGUI;
  NS mName;
  WeakPtr<CLevel> mLevel;
  bool mEditorMode = false;
  u32 mRememberedController = 0;
  EntityAPI* mEntityAPI = nullptr;
  CDragListener* mDragListener = nullptr;
  bool mInputRegistered = false;
};

}  // namespace qoz::game
