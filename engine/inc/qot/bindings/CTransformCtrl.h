#pragma once
// What the binding layer holds of the editor's transform controls: their modes, the notice a mode
// change gives their listener, and the rotation control's reset of the selected objects' rotations.
// The controls' drawing and dragging belong to the developer tools.
#include "numeric/GVec.h"
#include "qot/strings/HashString.h"

namespace qoz {

class ITransformCtrlListener {
 public:
  virtual ~ITransformCtrlListener() = default;
  // The control's three- and four-float values and its other mode.
  virtual void OnTransformCtrlChanged(const GVec3<float>& value3, const GVec4<float>& value4, int otherMode) = 0;
};

class CTransformCtrl {
 public:
  virtual ~CTransformCtrl() = default;

  void SetListener(ITransformCtrlListener* listener) { mListener = listener; }
  // Stores a new mode and, when both values can be read, tells the listener; the current mode again
  // changes nothing.
  void SetMode(int mode);
  int GetMode() const { return mMode; }
  void SetOtherMode(int mode) { mOtherMode = mode; }
  int GetOtherMode() const { return mOtherMode; }

  // The control's values; false when it has none.
  virtual bool GetValue3(GVec3<float>& out) const = 0;
  virtual bool GetValue4(GVec4<float>& out) const = 0;

 protected:
  ITransformCtrlListener* mListener = nullptr;
  int mMode = 0;
  int mOtherMode = 0;
};

class CTranslationCtrl : public CTransformCtrl {};

class CRotationCtrl : public CTransformCtrl {
 public:
  void SetSelectionName(const qot::HashStringNS& name) { mSelectionName = name; }
  const qot::HashStringNS& GetSelectionName() const { return mSelectionName; }
  // Sets "Rotation" of every object of the edited selection (created when missing) to the identity
  // and writes the properties back where that could be done. Answers how many were written back.
  unsigned int ResetRotations() const;

 private:
  qot::HashStringNS mSelectionName;
};

}  // namespace qoz
