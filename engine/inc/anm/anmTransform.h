#pragma once
// qoz::anmTransform: position, rotation (x, y, z, w) and scale of one node, as root motion and the
// skeleton utilities hand them around.
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"

namespace qoz {

struct anmTransform {
  GVec3<float> position;
  numeric::TQuaternion<float> rotation;
  GVec3<float> scale = GVec3<float>(1, 1, 1);

  static const anmTransform& Identity() {
    static const anmTransform sIdentity;
    return sIdentity;
  }
  // a := a o b; a's scale stays.
  static void Compose(anmTransform& a, const anmTransform& b) {
    a.position = a.position + numeric::Rotate(a.rotation, b.position);
    a.rotation = a.rotation * b.rotation;
  }
  // The inverse rigid transform; the scale is copied unchanged.
  static anmTransform Inverse(const anmTransform& a) {
    anmTransform r;
    r.rotation = numeric::Conjugate(a.rotation);
    r.position = -numeric::Rotate(r.rotation, a.position);
    r.scale = a.scale;
    return r;
  }
};

}  // namespace qoz
