// Camera nodes: the projection, the field-of-view conversion, placement, turning, projecting and
// pick rays, and the refusal of values that would divide by zero.
#include <cmath>

#include "GfxFixture.h"
#include "support/AssertCapture.h"

namespace qoz::test {
namespace {

constexpr float kPi = 3.14159265358979f;

class GfxCamera : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mCam = Scene().GetDefaultCameraGroup()->CreateCamera(HS("cam"), HS("cam"));
    ASSERT_TRUE(mCam);
  }
  gfxScnCam Handle() { return gfxScnCam(mCam.get()); }
  dtl::CRefPtr<gfx::CScnCam> mCam;
};

TEST_F(GfxCamera, ProjectionFollowsTheFormulaForBothKinds) {
  ASSERT_TRUE(mCam->SetProjection(kPi / 2, 2.0f, 1.0f, 11.0f, gfx::CScnCam::kHorizontal));
  const GMat4x4<float>& p = mCam->GetProjection();
  EXPECT_NEAR(p(0, 0), 1.0f, 1e-6f);
  EXPECT_NEAR(p(1, 1), 2.0f, 1e-6f);
  EXPECT_NEAR(p(2, 2), -1.2f, 1e-6f);
  EXPECT_NEAR(p(2, 3), -2.2f, 1e-6f);
  EXPECT_EQ(p(3, 2), -1.0f);
  EXPECT_EQ(p(3, 3), 0.0f);
  // The conversion example: horizontal 90 degrees at aspect 2 is 2 atan(0.5) vertically.
  EXPECT_NEAR(mCam->GetFov(gfx::CScnCam::kVertical), 0.9273f, 1e-4f);
  EXPECT_EQ(mCam->GetFov(gfx::CScnCam::kHorizontal), kPi / 2);

  ASSERT_TRUE(mCam->SetProjection(0.6f, 1.5f, 1.0f, 11.0f, gfx::CScnCam::kVertical));
  const float c = float(std::cos(0.3) / std::sin(0.3));
  EXPECT_NEAR(mCam->GetProjection()(0, 0), c / 1.5f, 1e-5f);
  EXPECT_NEAR(mCam->GetProjection()(1, 1), c, 1e-5f);
  // Vertical to horizontal and back gives the start again.
  const float h = mCam->GetFov(gfx::CScnCam::kHorizontal);
  ASSERT_TRUE(mCam->SetProjection(h, 1.5f, 1.0f, 11.0f, gfx::CScnCam::kHorizontal));
  EXPECT_NEAR(mCam->GetFov(gfx::CScnCam::kVertical), 0.6f, 1e-6f);
}

TEST_F(GfxCamera, SetAspectKeepsAVerticalFieldOfViewVertical) {
  gfxScnCam cam = Handle();
  cam.SetProjection(0.8f, 1.0f, 0.1f, 100.0f, gfx::CScnCam::kVertical);
  const float y = mCam->GetProjection()(1, 1), x = mCam->GetProjection()(0, 0);
  cam.SetAspect(2.0f);
  EXPECT_EQ(mCam->GetFovKind(), gfx::CScnCam::kVertical);
  EXPECT_FLOAT_EQ(mCam->GetProjection()(1, 1), y);
  EXPECT_FLOAT_EQ(mCam->GetProjection()(0, 0), x / 2.0f);
  EXPECT_FLOAT_EQ(cam.GetFov(gfx::CScnCam::kVertical), 0.8f);
}

TEST_F(GfxCamera, ValuesThatWouldDivideByZeroAreRefusedAndKeepThePreviousProjection) {
  ASSERT_TRUE(mCam->SetProjection(1.0f, 1.5f, 1.0f, 50.0f, 0));
  const GMat4x4<float> before = mCam->GetProjection();
  AssertCapture reports;
  struct {
    float fov, aspect, n, f;
  } bad[] = {{0.0f, 1.5f, 1.0f, 50.0f}, {1.0f, 0.0f, 1.0f, 50.0f}, {1.0f, 1.5f, 5.0f, 5.0f},
             {NAN, 1.5f, 1.0f, 50.0f}, {1.0f, INFINITY, 1.0f, 50.0f}};
  for (const auto& b : bad) {
    EXPECT_FALSE(mCam->SetProjection(b.fov, b.aspect, b.n, b.f, 0)) << b.fov << " " << b.aspect;
    EXPECT_EQ(mCam->GetProjection(), before);
    EXPECT_FLOAT_EQ(mCam->GetAspect(), 1.5f);
  }
  EXPECT_EQ(reports.Reports().size(), 5u);
}

TEST_F(GfxCamera, LookAtPlacesTheCameraAndDegenerateAsksKeepTheOrientation) {
  gfxScnCam cam = Handle();
  cam.SetLookAt(GVec3<float>(0, 0, 10), GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0));
  EXPECT_EQ(cam.GetPosition(), GVec3<float>(0, 0, 10));
  EXPECT_NEAR(cam.GetDirection().z, -1.0f, 1e-6f);
  EXPECT_NEAR(cam.GetUp().y, 1.0f, 1e-6f);
  EXPECT_NEAR(mCam->GetTargetDistance(), 10.0f, 1e-6f);
  const GVec3<float> t = cam.GetTarget();
  EXPECT_NEAR(t.z, 0.0f, 1e-5f);

  GMat3x4<float> before;
  mCam->GetWorldMatrix(before);
  // The eye on the target, and up along the view direction: nothing to normalise.
  EXPECT_FALSE(mCam->SetLookAt(GVec3<float>(1, 1, 1), GVec3<float>(1, 1, 1), GVec3<float>(0, 1, 0)));
  EXPECT_FALSE(mCam->SetLookAt(GVec3<float>(0, 0, 10), GVec3<float>(0, 0, 0), GVec3<float>(0, 0, 3)));
  EXPECT_FALSE(mCam->LookAt(GVec3<float>(0, 0, 10)));
  GMat3x4<float> after;
  mCam->GetWorldMatrix(after);
  EXPECT_EQ(after, before);

  // Looking at a point to the side turns the camera toward it.
  EXPECT_TRUE(mCam->LookAt(GVec3<float>(10, 0, 10)));
  EXPECT_NEAR(cam.GetDirection().x, 1.0f, 1e-6f);
  EXPECT_EQ(cam.GetPosition(), GVec3<float>(0, 0, 10));
  // The projected target lands in the middle of the screen.
  cam.SetProjection(1.0f, 1.0f, 1.0f, 100.0f, 0);
  const GVec3<float> centre = cam.Project(GVec3<float>(10, 0, 10));
  EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
  EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
  const GVec3<float> back = cam.Unproject(centre);
  EXPECT_NEAR(back.x, 10.0f, 1e-3f);
}

TEST_F(GfxCamera, RotateTurnsAboutTheCamerasOwnAxes) {
  GMat3x4<float> m;
  mCam->Rotate(0.3f, 0.0f, 0.0f);
  mCam->GetWorldMatrix(m);
  const float expect1[3][3] = {{1, 0, 0}, {0, 0.9553f, -0.2955f}, {0, 0.2955f, 0.9553f}};
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) EXPECT_NEAR(m(i, j), expect1[i][j], 1e-4f) << i << j;

  GMat3x4<float> start = GMat3x4<float>::Identity();
  start(0, 0) = 0, start(0, 1) = -1, start(1, 0) = 1, start(1, 1) = 0;
  start(0, 3) = 4;
  mCam->SetWorldMatrix(start);
  mCam->Rotate(0.3f, 0.0f, 0.0f);
  mCam->GetWorldMatrix(m);
  const float expect2[3][3] = {{0, -0.9553f, 0.2955f}, {1, 0, 0}, {0, 0.2955f, 0.9553f}};
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) EXPECT_NEAR(m(i, j), expect2[i][j], 1e-4f) << i << j;
  EXPECT_FLOAT_EQ(m(0, 3), 4.0f);  // the position stays
}

TEST_F(GfxCamera, PickRaysAndPixelsToDeviceCoordinates) {
  EXPECT_EQ(PixelToDevice(0, 0, 640, 480), GVec2<float>(-1, 1));
  EXPECT_EQ(PixelToDevice(320, 240, 640, 480), GVec2<float>(0, 0));
  EXPECT_EQ(PixelToDevice(5, 5, 0, 480), GVec2<float>(0, 0));
  gfxScnCam cam = Handle();
  cam.SetProjection(1.0f, 1.0f, 1.0f, 100.0f, 0);
  cam.SetLookAt(GVec3<float>(0, 0, 5), GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0));
  GVec3<float> origin, direction;
  ASSERT_TRUE(mCam->GetPickRay(0.0f, 0.0f, origin, direction));
  EXPECT_EQ(origin, GVec3<float>(0, 0, 5));
  EXPECT_NEAR(direction.z, -1.0f, 1e-5f);
  cam.MoveLocal(GVec3<float>(0, 0, 2));  // backwards along the camera's own Z
  EXPECT_NEAR(cam.GetPosition().z, 7.0f, 1e-5f);
}

TEST_F(GfxCamera, EmptyHandleAnswersZero) {
  gfxScnCam none;
  EXPECT_EQ(none.GetFov(0), 0.0f);
  EXPECT_EQ(none.GetAspect(), 0.0f);
  EXPECT_EQ(none.GetNear(), 0.0f);
  EXPECT_EQ(none.GetFar(), 0.0f);
  EXPECT_EQ(none.Project(GVec3<float>(1, 2, 3)), GVec3<float>());
  GVec3<float> o, d;
  EXPECT_FALSE(none.GetPickRay(1, 1, o, d));
}

}  // namespace
}  // namespace qoz::test
