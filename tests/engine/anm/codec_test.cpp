// Channel providers and the raw, fixed-point, single-frame and identity codecs, decoded frame by
// frame against values computed here from the formulas the data files were written with.
#include <cmath>

#include "AnmTestUtil.h"
#include "anm/CCodecMgr.h"
#include "anm/CPropRegistry.h"
#include "anm/codecs/CRawCodec.h"
#include "anm/codecs/CodecCreators.h"

namespace {
using namespace qoz;
using namespace anmtest;
using TVec3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

// raw.anm: position sample (frame k, channel i) = (k + 10 i, 2k + i, -k), channel i writes element 1 - i.
TVec3 RawPos(int k, int i) { return TVec3(float(k + 10 * i), float(2 * k + i), float(-k)); }
TQuat Nlerp(TQuat a, TQuat b, float t) { return anm::Mix(a, b, t); }
TQuat RawRot(int k, int i) { return i == 0 ? TQuat(0, 0, k / 8.0f, 1) : TQuat(0, 0, 0, k % 2 ? -1.0f : 1.0f); }

void ExpectQuat(const TQuat& q, const TQuat& e, const char* what) {
  EXPECT_NEAR(q.x, e.x, 1e-6f) << what;
  EXPECT_NEAR(q.y, e.y, 1e-6f) << what;
  EXPECT_NEAR(q.z, e.z, 1e-6f) << what;
  EXPECT_NEAR(q.w, e.w, 1e-6f) << what;
}

using AnmCodecs = AnmFixture;

TEST_F(AnmCodecs, RawFramesDecodeAndInterpolate) {
  anm::CAnimResRef a = anm::LoadAnimRes(resFileId("anm/raw.anm"));
  ASSERT_TRUE(a.IsValid());
  anm::CCodecMgr* codecs = a->GetCodecMgr();
  // Nothing decodes before the decoders are acquired.
  EXPECT_EQ(codecs->GetPosition(0, 0), TVec3());
  EXPECT_EQ(codecs->GetRotation(0, 0), TQuat());
  EXPECT_EQ(codecs->GetOutput(0, 0).data, nullptr);
  a->AcquireCodecs();

  for (int k = 0; k < 5; ++k) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(codecs->GetPosition(float(k), u32(1 - i)), RawPos(k, i)) << k << " " << i;
      // Copies are not normalised.
      EXPECT_EQ(codecs->GetRotation(float(k), u32(i)), RawRot(k, i)) << k << " " << i;
    }
  }
  // 3.25: 0.75 of frame 3 and 0.25 of frame 4.
  const TVec3 p = codecs->GetPosition(3.25f, 1);
  EXPECT_EQ(p, RawPos(4, 0) * 0.25f + RawPos(3, 0) * 0.75f);
  ExpectQuat(codecs->GetRotation(3.25f, 0), Nlerp(RawRot(3, 0), RawRot(4, 0), 0.25f), "nlerp");
  // (0, 0, 0, -1) and (0, 0, 0, 1) half way: the second is flipped, not averaged to zero.
  ExpectQuat(codecs->GetRotation(0.5f, 1), TQuat(0, 0, 0, 1), "flip");
  // Times outside the animation are kept inside it.
  EXPECT_EQ(codecs->GetPosition(-2.0f, 1), RawPos(0, 0));
  EXPECT_EQ(codecs->GetPosition(std::nanf(""), 1), RawPos(0, 0));
  EXPECT_EQ(codecs->GetPosition(99.0f, 1), RawPos(4, 0));
  EXPECT_EQ(codecs->GetPosition(4.0f, 0), RawPos(4, 1));
  // Elements past the output are answered neutrally; so are unknown providers.
  EXPECT_EQ(codecs->GetPosition(1.0f, 2), TVec3());
  EXPECT_EQ(codecs->GetOutput(1.0f, 99).data, nullptr);

  // "Fov" is a registry record (float): its own provider.
  const u32 fov = anm::GetAPI()->GetPropRegistry()->FindRecord(qot::HashStringNS("Fov"));
  anm::CAnimProvider::TOutput out = codecs->GetOutput(2.5f, fov);
  ASSERT_EQ(out.count, 1u);
  EXPECT_EQ(out.elemSize, 4u);
  EXPECT_FLOAT_EQ(*static_cast<const float*>(out.data), 25.0f);
  // Single-frame fixed-point scales: 4096 is 1.0.
  EXPECT_EQ(codecs->GetScale(0, 0), TVec3(1, 2, 0.5f));
  a->ReleaseCodecs();
  EXPECT_EQ(codecs->GetOutput(0, 0).data, nullptr);
}

TEST_F(AnmCodecs, DecodesAreCachedPerTimeAndOutputsLiveWhileAcquired) {
  anm::CAnimResRef a = anm::LoadAnimRes(resFileId("anm/raw.anm"));
  ASSERT_TRUE(a.IsValid());
  anm::CAnimProvider* positions = a->GetCodecMgr()->GetProvider(0);
  positions->Acquire();
  positions->Acquire();
  positions->Release();
  ASSERT_NE(positions->GetOutputData(), nullptr);
  EXPECT_EQ(positions->GetLastTime(), -1.0f);
  a->GetCodecMgr()->GetPosition(2.0f, 0);
  EXPECT_EQ(positions->GetLastTime(), 2.0f);
  // The same time reads the cached output: a value written over it stays.
  TVec3* out = static_cast<TVec3*>(const_cast<void*>(positions->GetOutputData()));
  out[0] = TVec3(7, 7, 7);
  EXPECT_EQ(a->GetCodecMgr()->GetPosition(2.0f, 0), TVec3(7, 7, 7));
  EXPECT_EQ(a->GetCodecMgr()->GetPosition(3.0f, 0), RawPos(3, 1));
  positions->Release();
  EXPECT_EQ(positions->GetOutputData(), nullptr);
  EXPECT_EQ(positions->GetUseCount(), 0);
}

TEST_F(AnmCodecs, PoseHeaderGivesIdentityBaseAndKeepsScales) {
  for (const char* file : {"anm/pose.anm", "anm/walk.anm"}) {
    const bool pose = std::string(file) == "anm/pose.anm";
    anm::CAnimResRef a = anm::LoadAnimRes(resFileId(file));
    ASSERT_TRUE(a.IsValid()) << file;
    a->AcquireCodecs();
    anm::CCodecMgr* codecs = a->GetCodecMgr();
    // The animation's own position overrides the header's after the first decode.
    EXPECT_EQ(codecs->GetPosition(1.0f, 0), TVec3(0, 0, 4)) << file;
    EXPECT_EQ(codecs->GetRotation(1.0f, 0), pose ? TQuat(0, 0, 0, 1) : TQuat(0, 0.6f, 0, 0.8f)) << file;
    const u32 bonePos = 2, boneRot = 3;
    anm::CAnimProvider::TOutput bp = codecs->GetOutput(1.0f, bonePos);
    anm::CAnimProvider::TOutput br = codecs->GetOutput(1.0f, boneRot);
    ASSERT_EQ(bp.count, 1u);
    ASSERT_EQ(br.count, 1u);
    EXPECT_EQ(*static_cast<const TVec3*>(bp.data), pose ? TVec3() : TVec3(1, 0, -1)) << file;
    EXPECT_EQ(*static_cast<const TQuat*>(br.data), pose ? TQuat() : TQuat(0, 0, 1, 0)) << file;
    EXPECT_EQ(codecs->GetScale(1.0f, 0), TVec3(1, 1, 1)) << file;
    EXPECT_EQ(codecs->GetScale(1.0f, 1), TVec3(2, 2, 2)) << file;
    a->ReleaseCodecs();
  }
}

// One animation per case, its "Positions" group varied; the animation loads, the group adds an
// item or does not.
TEST_F(AnmCodecs, GroupsThatCannotBeDecodedAddNoItem) {
  const std::string header = Header({Node("root", -1, 1, ".Positions 0")});
  const std::string six = Floats({1, 2, 3, 4, 5, 6});
  struct Case {
    const char* why;
    std::string props, data, statics;
    u32 animated, fixed;
  } cases[] = {
      {"good: two frames", ".duration 2 .Version 7", ".Positions " + Group("RawFloatSample", six, {0}), "", 1, 0},
      {"short Data", ".duration 3 .Version 7", ".Positions " + Group("RawFloatSample", six, {0}), "", 0, 0},
      {"frame count 0", ".Version 7", ".Positions " + Group("RawFloatSample", six, {0}), "", 0, 0},
      {"offset past the total", ".duration 2 .Version 7", ".Positions " + Group("RawFloatSample", six, {1}), "", 0, 0},
      {"negative offset", ".duration 2 .Version 7", ".Positions " + Group("RawFloatSample", six, {-1}), "", 0, 0},
      {"Data not binary", ".duration 2 .Version 7", ".Positions { .Type RawFloatSample .Data < 1 2 3 > .Offset " + Shorts({0}) + " }", "", 0, 0},
      {"Offset not binary", ".duration 2 .Version 7", ".Positions { .Type RawFloatSample .Data " + six + " .Offset 0 }", "", 0, 0},
      {"no Data by name", ".duration 2 .Version 7", ".Positions { .Type RawFloatSample .Samples " + six + " .Offset " + Shorts({0}) + " }", "", 0, 0},
      {"unknown Type", ".duration 2 .Version 7", ".Positions " + Group("Packed", six, {0}), "", 0, 0},
      {"wavelet words", ".duration 2 .Version 7", ".Positions " + Group("WaveletSample", six, {0}, " .Properties { }"), "", 0, 0},
      {"wavelet without parameters is fixed point", ".duration 2 .Version 7", ".Positions " + Group("WaveletSample", six, {0}), "", 1, 0},
      {"wavelet single-frame", ".Version 7", "", ".Positions " + Group("WaveletSample", six, {0}), 0, 0},
      {"single frame", ".Version 7", "", ".Positions " + Group("RawFixedSample", Ints({4096, 0, 0}), {0}), 0, 1},
      {"single frame short", ".Version 7", "", ".Positions " + Group("RawFixedSample", Ints({4096, 0}), {0}), 0, 0},
      {"unregistered name", ".duration 2 .Version 7", ".Glow " + Group("RawFloatSample", six, {0}), "", 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    anm::CAnimResRef a = LoadText("g" + std::to_string(n++) + ".anm", Anim(c.props, header, c.data, c.statics));
    ASSERT_TRUE(a.IsValid()) << c.why;
    anm::CAnimProvider* p = a->GetCodecMgr()->GetProvider(0);
    EXPECT_EQ(p->GetAnimatedItems().size(), c.animated) << c.why;
    EXPECT_EQ(p->GetStaticItems().size(), c.fixed) << c.why;
    a->AcquireCodecs();
    a->GetCodecMgr()->GetPosition(0.5f, 0);
    a->ReleaseCodecs();
  }
}

TEST(AnmRawCodec, ByteVectorsFixedPointAndIdentity) {
  // The codecs' sample decoding without a resource.
  const u8 fixed[12] = {0x00, 0x10, 0, 0, 0x00, 0xF0, 0xFF, 0xFF, 0x00, 0x08, 0, 0};
  EXPECT_EQ((anm::TSampleTraits<GVec3<anm::TFixed12>, TVec3>::Decode(fixed)), TVec3(1, -1, 0.5f));
  const u8 quat[8] = {0x00, 0x40, 0x00, 0xC0, 0, 0, 0x00, 0x20};
  EXPECT_EQ((anm::TSampleTraits<numeric::TQuaternion<anm::TFixed14>, TQuat>::Decode(quat)), TQuat(1, -1, 0, 0.5f));
  // Bytes 10 and 11 half way give 10: rounded down.
  EXPECT_EQ(anm::Mix(GVec3<u8>(10, 20, 30), GVec3<u8>(11, 21, 31), 0.5f), GVec3<u8>(10, 20, 30));
  // Zero samples normalise to no rotation.
  EXPECT_EQ(anm::Mix(TQuat(0, 0, 0, 0), TQuat(0, 0, 0, 0), 0.5f), TQuat(0, 0, 0, 1));
}

}  // namespace
