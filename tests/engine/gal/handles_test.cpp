// The handles code outside the graphics layer holds: texture, geometry and stream handles with their
// reference counts, their answers when empty, and the vertex semantic names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GalFixture.h"
#include "gal/CGeometry.h"
#include "gal/CTexture.h"
#include "gal/ShaderLogic.h"
#include "gal/galGeometry.h"
#include "gal/galTexture.h"
#include "numeric/GVec.h"
#include "qot/cmd/Types.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::test {
namespace {

using gal::CTexture;

class Handles : public GalApiTest {
 protected:

  // A texture whose only reference the caller gets; it tells when it goes through its listener.
  CTexture* Orphan(const char* name) {
    CTexture::TRef texture = CTexture::Create(name, gal::TResourceLoader(), dtl::any(), false);
    EXPECT_TRUE(texture->Setup2D(4, 2, 1, 2, 0, 0, 0, 0, 1.0f, nullptr));
    texture->AddListener(gal::TResourceListener(this, &Handles::OnEvent));
    CTexture* raw = texture.get();
    raw->AddRef();  // handed over to the handle under test, which drops it
    return raw;
  }
  void OnEvent(const gal::CResource*, gal::Resource::EEvent event) {
    if (event == gal::Resource::kDestroyed) ++mDestroyed;
  }
  u32 mDestroyed = 0;
};

// Takes over the extra reference Orphan left, so the handle holds the only one.
galTexture Adopt(CTexture* texture, bool managed) {
  galTexture handle;
  if (managed) handle.InitManaged(texture);
  else handle.InitCreated(texture);
  texture->Release();
  return handle;
}

TEST_F(Handles, TextureHandlesCountTheirReferences) {
  CTexture* texture = Orphan("counted");
  galTexture a = Adopt(texture, true);
  ASSERT_EQ(texture->GetRefCount(), 1);
  EXPECT_TRUE(a.IsManaged());
  {
    galTexture b(a);
    EXPECT_EQ(texture->GetRefCount(), 2);
    EXPECT_TRUE(b.IsManaged());
    galTexture c;
    c = b;
    EXPECT_EQ(texture->GetRefCount(), 3);
    EXPECT_EQ(c.GetTexture().get(), texture);
    EXPECT_EQ(texture->GetRefCount(), 3);  // the counted answer went with the statement
  }
  EXPECT_EQ(texture->GetRefCount(), 1);

  // Assigning a handle to itself, directly or through a reference, keeps its only reference.
  galTexture& same = a;
  a = same;
  EXPECT_EQ(mDestroyed, 0u);
  ASSERT_EQ(texture->GetRefCount(), 1);
  EXPECT_EQ(a.GetWidth(), 4);
  EXPECT_TRUE(texture->IsLoaded());

  // Another texture replaces it: the first one goes, once.
  CTexture* second = Orphan("second");
  galTexture other = Adopt(second, false);
  a = other;
  EXPECT_EQ(mDestroyed, 1u);
  EXPECT_FALSE(a.IsManaged());
  EXPECT_EQ(second->GetRefCount(), 2);
  // Re-initialising with null empties the handle and drops its reference.
  a.InitManaged(nullptr);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_FALSE(a.IsManaged());
  EXPECT_EQ(second->GetRefCount(), 1);
  other = galTexture();
  EXPECT_EQ(mDestroyed, 2u);
}

TEST_F(Handles, PropertyTablesHoldTextureHandles) {
  CTexture* texture = Orphan("in a table");
  {
    CPropTable table;
    table.Add<galTexture>("Icon", Adopt(texture, true));
    ASSERT_EQ(texture->GetRefCount(), 1);
    CPropTable copy = table.Clone();
    EXPECT_EQ(texture->GetRefCount(), 2);
    galTexture read;
    ASSERT_TRUE(copy.GetValue<galTexture>("Icon", read));
    EXPECT_EQ(read.GetWidth(), 4);
    EXPECT_TRUE(read.IsManaged());
    EXPECT_EQ(texture->GetRefCount(), 3);
  }
  EXPECT_EQ(mDestroyed, 1u);
}

TEST_F(Handles, EmptyHandlesAnswerNeutrally) {
  galTexture texture;
  const u8 texels[4] = {1, 2, 3, 4};
  const gal::gles20::TMipEntry entry{texels, texels + 4};
  EXPECT_FALSE(texture.Upload2D(GVec2<u32>(1, 1), 2, &entry, false));
  EXPECT_EQ(texture.GetWidth(), 0);
  EXPECT_EQ(texture.GetTexture().get(), nullptr);

  galGeometry geometry;
  EXPECT_EQ(geometry.GetFormat(), 0u);
  EXPECT_EQ(geometry.Lock(), 0);
  EXPECT_EQ(geometry.Unlock(), 0);
  EXPECT_EQ(geometry.GetGeometry().get(), nullptr);
  galGeometryData data = geometry.GetData();
  EXPECT_TRUE(data.IsEmpty());
  EXPECT_EQ(data.GetVertexCount(), 0u);
  struct TCase {
    galGeometryData::TStridedView view;
    u32 size;
    const dtl::TTypeIdInfo* type;
  };
  const TCase views[] = {
      {data.GetPositions(), 12, dtl::TypeId<GVec3<float>>::Get()},
      {data.GetNormals(), 12, dtl::TypeId<GVec3<float>>::Get()},
      {data.GetBones(), 4, dtl::TypeId<GVec4<unsigned char>>::Get()},
      {data.GetWeights(), 16, dtl::TypeId<GVec4<float>>::Get()},
  };
  for (const TCase& c : views) {
    EXPECT_EQ(c.view.mStride, c.size);
    EXPECT_EQ(c.view.mElementSize, c.size);
    EXPECT_EQ(c.view.mType, c.type);
    EXPECT_EQ(c.view.mBegin, c.view.mEnd);
    EXPECT_EQ(c.view.GetCount(), 0u);
  }
}

TEST_F(Handles, Upload2DRedefinesTheTextureAndRefusesShortImages) {
  CTexture* texture = Orphan("uploaded");
  galTexture handle = Adopt(texture, false);
  // 3 x 2 RGBA texels, rows from the bottom.
  std::vector<u8> texels(3 * 2 * 4);
  for (u32 i = 0; i < texels.size(); ++i) texels[i] = u8(i * 10);
  const gal::gles20::TMipEntry whole{texels.data(), texels.data() + texels.size()};
  ASSERT_TRUE(handle.Upload2D(GVec2<u32>(3, 2), 2, &whole, false));
  EXPECT_EQ(handle.GetWidth(), 3);
  EXPECT_EQ(texture->GetHeight(), 2);
  EXPECT_EQ(texture->GetMipLevels(), 1);
  gal::gles20::SetRenderTargets(&texture->GetHandle(), nullptr);
  EXPECT_EQ(Pixel(2, 1), (TRGBA{200, 210, 220, 230}));
  gal::gles20::SetRenderTargets(nullptr, nullptr);

  // With mipmaps the device builds the chain from level 0.
  ASSERT_TRUE(handle.Upload2D(GVec2<u32>(3, 2), 2, &whole, true));
  EXPECT_EQ(texture->GetMipLevels(), 0);
  EXPECT_EQ(texture->GetMemorySize(), (3u * 2 + 1 * 1) * 4);
  // A surface without content.
  EXPECT_TRUE(handle.Upload2D(GVec2<u32>(64, 32), 2, nullptr, false));
  EXPECT_EQ(handle.GetWidth(), 64);

  // An image one byte short of its level, or a side past 16 bits, is refused before anything changes.
  const gal::gles20::TMipEntry shortImage{texels.data(), texels.data() + texels.size() - 1};
  EXPECT_FALSE(handle.Upload2D(GVec2<u32>(3, 2), 2, &shortImage, false));
  EXPECT_FALSE(handle.Upload2D(GVec2<u32>(0x10000, 1), 2, nullptr, false));
  EXPECT_EQ(handle.GetWidth(), 64);
  EXPECT_TRUE(texture->IsLoaded());
  // The same short image describes a smaller RGB level in full.
  EXPECT_TRUE(handle.Upload2D(GVec2<u32>(3, 2), 1, &shortImage, false));
  EXPECT_EQ(handle.GetWidth(), 3);

  // A side of 0 makes a level one texel across: its image is sized for that, not for no texels.
  const struct {
    u32 width, height, bytes;
    bool taken;
  } zeroSides[] = {{0, 0, 0, false}, {0, 0, 3, false}, {0, 0, 4, true}, {0, 2, 7, false},
                   {0, 2, 8, true},  {3, 0, 11, false}, {3, 0, 12, true}};
  for (const auto& z : zeroSides) {
    SCOPED_TRACE(testing::Message() << z.width << " x " << z.height << ", " << z.bytes << " bytes");
    std::vector<u8> image(z.bytes + 1, 7);  // one byte more, so an empty image still has an address
    const gal::gles20::TMipEntry entry{image.data(), image.data() + z.bytes};
    EXPECT_EQ(handle.Upload2D(GVec2<u32>(z.width, z.height), 2, &entry, false), z.taken);
  }
}

TEST_F(Handles, GeometryHandlesKeepTheirGeometryAndReadItsStreams) {
  gal::CGeometry::TRef made = gal::CGeometry::Create("handled", gal::TResourceLoader(), dtl::any(), false);
  made->Setup(0, gal::VertexFormat::kPosition | gal::VertexFormat::kNormal, 0);
  ASSERT_EQ(made->ResizeSubSet(made->AddSubSet("m", nullptr, 0), 3, 3), 1);
  gal::CGeometry* raw = made.get();
  galGeometry geometry(raw);
  made.reset();
  ASSERT_EQ(raw->GetRefCount(), 1);
  EXPECT_EQ(geometry.GetFormat(), 0x6u);

  // Assigned to itself it keeps its only reference.
  galGeometry& same = geometry;
  geometry = same;
  ASSERT_EQ(raw->GetRefCount(), 1);
  EXPECT_EQ(geometry.GetGeometry().get(), raw);

  ASSERT_EQ(geometry.Lock(), 1);
  galGeometryData data = geometry.GetData();
  ASSERT_FALSE(data.IsEmpty());
  EXPECT_EQ(data.GetVertexCount(), 3u);
  const galGeometryData::TStridedView positions = data.GetPositions();
  ASSERT_EQ(positions.GetCount(), 3u);
  EXPECT_EQ(positions.mType, dtl::TypeId<GVec3<float>>::Get());
  const float corners[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 4, -2}};
  for (u32 i = 0; i < 3; ++i) std::memcpy(positions.mBegin + i * positions.mStride, corners[i], 12);
  EXPECT_EQ(data.GetNormals().GetCount(), 3u);
  // No bones in this format: an empty run of their type.
  EXPECT_EQ(data.GetBones().GetCount(), 0u);
  EXPECT_EQ(data.GetBones().mStride, 4u);

  // The stream handle keeps the buffer the streams live in, also through copies and self-assignment.
  {
    gal::CGeometryBuffer* buffer = raw->GetBuffer();
    const s32 before = buffer->GetRefCount();
    galGeometryData copy(data);
    galGeometryData& alias = copy;
    copy = alias;
    EXPECT_EQ(buffer->GetRefCount(), before + 1);
  }
  EXPECT_EQ(geometry.Unlock(), 1);
  // The bounds follow what was written.
  EXPECT_FLOAT_EQ(raw->GetBoxMax()[0], 2.0f);
  EXPECT_FLOAT_EQ(raw->GetBoxMax()[1], 4.0f);
  EXPECT_FLOAT_EQ(raw->GetBoxMin()[2], -2.0f);

  galGeometry copy(geometry);
  EXPECT_EQ(raw->GetRefCount(), 2);
  geometry = galGeometry();
  EXPECT_EQ(raw->GetRefCount(), 1);
}

TEST_F(Handles, SemanticNamesGiveTheirFormatBits) {
  const char* const names[] = {"Position", "Normal", "Tangent", "BiTangent", "Color0", "TexUV0", "TexUV1",
                               "Bone",     "Weight", "SkinRot", "Custom0",   "Custom1", "Custom2"};
  const u32 bits[] = {0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0, 0x400, 0x800, 0x1000};
  for (u32 i = 0; i < gal::kSemanticCount; ++i) {
    EXPECT_EQ(gal::GetSemanticName(i), qot::HashStringNS(names[i]));
    EXPECT_EQ(gal::GetSemanticFormatBit(qot::HashStringNS(names[i])), bits[i]) << names[i];
  }
  EXPECT_TRUE(gal::GetSemanticName(13).IsEmpty());
  EXPECT_EQ(gal::GetSemanticFormatBit(qot::HashStringNS("texuv0")), 0x40u);
  EXPECT_EQ(gal::GetSemanticFormatBit(qot::HashStringNS("Bones")), 0u);
  EXPECT_EQ(gal::GetSemanticFormatBit(qot::HashStringNS()), 0u);

  // Shader logic reads semantic lists through the same table.
  gal::CLogicData data;
  data.mBlocks[0] = Manager().GetGlobalParams();
  data.mBlocks[2] = Manager().GetDefaultPrimitiveParams();
  gal::CParams::TRef local(gal::CParams::Create());
  data.mBlocks[1] = local.get();
  data.mVertexFormat = 0x302;
  for (const auto& c : {std::pair<const char*, bool>{"[ ( If ( HasSemantics [ Bone Weight ] ) [ ( Return +1 ) ] ) ( Return +0 ) ]", true},
                        {"[ ( If ( HasSemantics [ Position Normal ] ) [ ( Return +1 ) ] ) ( Return +0 ) ]", false}}) {
    res::CRes doc;
    qot::CMemInputStream in(c.first, u32(std::strlen(c.first)));
    ASSERT_TRUE(res::ParseTextToRes(&in, doc));
    qot::Types::TProgram program;
    ASSERT_TRUE(Manager().GetCommandSet().CompileProgram(resLock(&doc), dtl::any_ptr(&data), program)) << c.first;
    s32 result = -1;
    qot::Types::Execute(program, dtl::any_ptr(&data), dtl::any_ptr(&result));
    EXPECT_EQ(result, c.second ? 1 : 0) << c.first;
  }
  for (const char* refused : {"( HasSemantics [ SkinRot ] )", "( HasSemantics [ Bones ] )"}) {
    res::CRes doc;
    qot::CMemInputStream in(refused, u32(std::strlen(refused)));
    ASSERT_TRUE(res::ParseTextToRes(&in, doc));
    qot::Types::TProgram program;
    EXPECT_FALSE(Manager().GetCommandSet().CompileProgram(resLock(&doc), dtl::any_ptr(&data), program)) << refused;
  }
}

}  // namespace
}  // namespace qoz::test
