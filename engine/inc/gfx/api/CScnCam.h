#pragma once
// The camera node: a frame whose world transform places the camera, looking down its negative Z
// axis with Y up, plus a perspective projection from a field of view (horizontal or vertical), an
// aspect ratio and near and far distances.
#include "gfx/api/AnimSlots.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/Projection.h"

namespace qoz::gfx {

class CScnCam : public CScnNode {
 public:
  enum EFovKind : u8 { kHorizontal = 0, kVertical = 1 };

  CScnCam();
  ~CScnCam() override;

  void GetAnimProps(CPropTable& table) override;
  void SetAnimProps(CPropTable& table, u32 first) override;
  void Update(s32 elapsedMs) override;
  // The camera's animation slots (1 node player, 2 property player), made on first use when asked.
  CScnAnimPlayer* GetAnimSlot(u32 slot, bool create) { return mAnimSlots.Get(slot, this, create); }
  void Invalidate() override;

  // A field of view of 0 (or a multiple of two turns), an aspect of 0, near equal to far or values
  // that are not finite would divide by zero: refused with an assertion report, the previous
  // projection stays. True when the projection was built.
  bool SetProjection(float fov, float aspect, float nearZ, float farZ, u8 kind);
  float GetFov(u8 kind) const;
  float GetAspect() const { return mAspect; }
  float GetNear() const { return mNear; }
  float GetFar() const { return mFar; }
  u8 GetFovKind() const { return mFovKind; }
  float GetTargetDistance() const { return mTargetDistance; }

  GVec3<float> GetPosition();
  GVec3<float> GetUp();
  GVec3<float> GetDirection();
  GVec3<float> GetTarget();
  GMat3x4<float> GetViewMatrix();
  GMat4x4<float> GetViewMatrix4x4();
  const GMat4x4<float>& GetProjection() const { return mProjection; }
  GMat4x4<float> GetViewProjection();
  void SetProjectionCorrection(const GMat4x4<float>& correction) { mCorrection = correction; }

  // Placing the camera; an eye on the target, or an up vector along the view direction, gives no
  // orientation: the previous one stays and the answer is false.
  bool LookAt(const GVec3<float>& target);
  bool SetEye(const GVec3<float>& eye);
  bool SetUp(const GVec3<float>& up);
  bool SetLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up);

  GVec3<float> Project(const GVec3<float>& point);
  GVec3<float> Unproject(const GVec3<float>& point);
  // From a normalised device point; false when projection × view has no inverse.
  bool GetPickRay(float x, float y, GVec3<float>& origin, GVec3<float>& direction);
  void MoveLocal(const GVec3<float>& offset);
  void Rotate(float a, float b, float c);

  u8 mFovOverAspect = 1;

 private:
  TAnimSlots mAnimSlots;
  GVec3<float> WorldAxis(u32 column);

  GMat4x4<float> mProjection = GMat4x4<float>::Identity();
  GMat4x4<float> mCorrection = GMat4x4<float>::Identity();
  float mFov = 0.0f;
  float mAspect = 0.0f;
  float mNear = 0.0f;
  float mFar = 0.0f;
  float mTargetDistance = 1.0f;
  u8 mFovKind = kHorizontal;
};

}  // namespace qoz::gfx
