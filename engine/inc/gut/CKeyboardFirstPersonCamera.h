#pragma once
// Flies the engine's active camera with keys: while a movement or turning key is held every update
// moves the camera along one of its own axes or turns it; the boost key multiplies both speeds.
#include "qot/input/TInputEvent.h"
#include "qot/types.h"

namespace qoz {

class CEngine;

class ICameraController {
 public:
  virtual ~ICameraController() = default;
  virtual bool Attach(CEngine* engine) = 0;
  virtual void Detach() = 0;
  virtual void Update(u32 ms) = 0;
  virtual int OnKey(const qot::input::TInputEvent& event) = 0;
  // Pointer input; no controller of this engine takes it.
  virtual int OnPointer(const qot::input::TInputEvent& event) = 0;
};

class CKeyboardFirstPersonCamera : public ICameraController {
 public:
  enum EKey : u32 {
    kMoveUp, kMoveDown, kMoveLeft, kMoveRight, kMoveBack, kMoveForward,
    kTurnYPos, kTurnYNeg, kTurnXPos, kTurnXNeg, kTurnZPos, kTurnZNeg,
    kBoost, kKeyCount
  };
  bool Attach(CEngine* engine) override;
  void Detach() override { mEngine = nullptr; }
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent& event) override;
  int OnPointer(const qot::input::TInputEvent&) override { return 0; }
  bool IsHeld(EKey key) const { return mKeys[key]; }
  CEngine* GetEngine() const { return mEngine; }

 private:
  CEngine* mEngine = nullptr;
  float mSpeed = 25.0f;
  float mTurnSpeed = 0.62831855f;
  float mBoost = 5.0f;
  bool mKeys[kKeyCount] = {};
};

}  // namespace qoz
