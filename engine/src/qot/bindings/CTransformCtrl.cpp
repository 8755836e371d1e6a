// Transform controls.
#include "qot/bindings/CTransformCtrl.h"

#include "numeric/TQuaternion.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/TryTableValue.h"
#include "qot/ptable/CPropTable.h"

namespace qoz {
namespace {

const qot::HashStringConst kRotation("Rotation");

// "Rotation" may be stored directly or as the "Value" of a bound property; TrySetTableValue writes
// either.
bool SetRotationValue(CPropTable& properties, const numeric::TQuaternion<float>& rotation) {
  return TrySetTableValue(properties, kRotation, rotation);
}

struct TResetRotation : TSelectionItemPred {
  unsigned int mWritten = 0;
  void operator()(qotBindedObj item) override {
    CPropTable properties;
    item.GetProperties(properties);
    if (!SetRotationValue(properties, numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f))) return;
    if (item.SetProperties(properties)) ++mWritten;
  }
};

}  // namespace

void CTransformCtrl::SetMode(int mode) {
  if (mode == mMode) return;
  mMode = mode;
  GVec4<float> value4;
  GVec3<float> value3;
  if (mListener && GetValue4(value4) && GetValue3(value3)) mListener->OnTransformCtrlChanged(value3, value4, mOtherMode);
}

unsigned int CRotationCtrl::ResetRotations() const {
  TResetRotation reset;
  qot::GetSelection(mSelectionName, true).ForEach(reset, 0);
  return reset.mWritten;
}

}  // namespace qoz
