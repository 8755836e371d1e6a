#include "gfx/api/Names.h"

namespace qoz::gfx::names {

const qot::HashStringConst kPosition("Position");
const qot::HashStringConst kBonePos("BonePos");
const qot::HashStringConst kRotation("Rotation");
const qot::HashStringConst kBoneRot("BoneRot");
const qot::HashStringConst kScale("Scale");
const qot::HashStringConst kProperties("Properties");
const qot::HashStringConst kObject("Object");
const qot::HashStringConst kCamera("Camera");
const qot::HashStringConst kOccluder("Occluder");
const qot::HashStringConst kReflector("Reflector");
const qot::HashStringConst kBone("Bone");
const qot::HashStringConst kGroup("Group");
const qot::HashStringConst kRoot("Root");
const qot::HashStringConst kVisible("Visible");
const qot::HashStringConst kShadowCaster("ShadowCaster");
const qot::HashStringConst kShadowReceiver("ShadowReceiver");
const qot::HashStringConst kScene("Scene");
const qot::HashStringConst kObj("Obj");
const qot::HashStringConst kChilds("Childs");
const qot::HashStringConst kAnimatable("Animatable");
const qot::HashStringConst kType("Type");
const qot::HashStringConst kDefault("Default");
const qot::HashStringConst kSpatialMgr("SpatialMgr");
const qot::HashStringConst kDraw_SpatialNode("Draw_SpatialNode");
const qot::HashStringConst kDraw_SpatialItem("Draw_SpatialItem");
const qot::HashStringConst kDraw_ScnObjVol("Draw_ScnObjVol");
const qot::HashStringConst kDraw_ScnObjSph("Draw_ScnObjSph");
const qot::HashStringConst kDraw_ScnObjLod("Draw_ScnObjLod");
const qot::HashStringConst kFov("fov");
const qot::HashStringConst kNear("near");
const qot::HashStringConst kFar("far");
const qot::HashStringConst kAspectratio("aspectratio");
const qot::HashStringConst kProperties_2("properties");
const qot::HashStringConst kVisuals("Visuals");
const qot::HashStringConst kVisStd("visStd");
const qot::HashStringConst kVisDyn("visDyn");
const qot::HashStringConst kPrimType("PrimType");
const qot::HashStringConst kShaderParams("ShaderParams");
const qot::HashStringConst kMesh("Mesh");
const qot::HashStringConst kMaterials("Materials");
const qot::HashStringConst kShaderType("ShaderType");
const qot::HashStringConst kTexture("Texture");
const qot::HashStringConst kDiffuse("Diffuse");
const qot::HashStringConst kNormal("Normal");
const qot::HashStringConst kSpecularLevel("SpecularLevel");
const qot::HashStringConst kMaterial("Material");
const qot::HashStringConst kMaterialIdx("MaterialIdx");
const qot::HashStringConst kLightMap("LightMap");
const qot::HashStringConst kSShadowMap("SShadowMap");
const qot::HashStringConst kComplete("Complete");
const qot::HashStringConst kAmbient("Ambient");
const qot::HashStringConst kOpacity("Opacity");
const qot::HashStringConst kBase("Base");
const qot::HashStringConst kEnvironment("Environment");
const qot::HashStringConst kGeodesicSphere("GeodesicSphere");
const qot::HashStringConst kBox("Box");
const qot::HashStringConst kCapsule("Capsule");
const qot::HashStringConst kCylinder("Cylinder");
const qot::HashStringConst kDisk("Disk");
const qot::HashStringConst kCone("Cone");
const qot::HashStringConst kArrow("Arrow");
const qot::HashStringConst kAxis("Axis");
const qot::HashStringConst kGrid("Grid");
const qot::HashStringConst kNumSegments("NumSegments");
const qot::HashStringConst kNumSegments1("NumSegments1");
const qot::HashStringConst kNumSegments2("NumSegments2");
const qot::HashStringConst kRadius("Radius");
const qot::HashStringConst kRadius1("Radius1");
const qot::HashStringConst kRadius2("Radius2");
const qot::HashStringConst kCap1("Cap1");
const qot::HashStringConst kCap2("Cap2");
const qot::HashStringConst kRadiusHead("RadiusHead");
const qot::HashStringConst kRadiusBody("RadiusBody");
const qot::HashStringConst kLengthX("LengthX");
const qot::HashStringConst kProportionY("ProportionY");
const qot::HashStringConst kProportionZ("ProportionZ");
const qot::HashStringConst kSize1("Size1");
const qot::HashStringConst kSize2("Size2");
const qot::HashStringConst kDrawMode("DrawMode");
const qot::HashStringConst kFlat("Flat");
const qot::HashStringConst kGuiSpriteBatchObj("GuiSpriteBatchObj");
const qot::HashStringConst kShowMipmaps("ShowMipmaps");
const qot::HashStringConst kGuiShader("GuiShader");
const qot::HashStringConst kFastPath("FastPath");
const qot::HashStringConst kModulate("Modulate");
const qot::HashStringConst kBlendMode("BlendMode");
const qot::HashStringConst kNone("None");
const qot::HashStringConst kAdditive("Additive");
const qot::HashStringConst kAlphaBlend("AlphaBlend");
const qot::HashStringConst kFilter("Filter");
const qot::HashStringConst kColor("Color");
const qot::HashStringConst kRGBScale("RGBScale");
const qot::HashStringConst kPositions("Positions");
const qot::HashStringConst kRotations("Rotations");
const qot::HashStringConst kScales("Scales");
const qot::HashStringConst kFov_2("Fov");
const qot::HashStringConst kShadowPrj("ShadowPrj");
const qot::HashStringConst kShadowMap("ShadowMap");
const qot::HashStringConst kZFill("ZFill");
const qot::HashStringConst kLight("Light");
const qot::HashStringConst kFlags("Flags");
const qot::HashStringConst kBone_2("bone");
const qot::HashStringConst kSelfIlumScale("SelfIlumScale");
const qot::HashStringConst kLightDir("LightDir");
const qot::HashStringConst kEye("Eye");
const qot::HashStringConst kDiffuseOpaque("DiffuseOpaque");
const qot::HashStringConst kDiffuseBlend("DiffuseBlend");
const qot::HashStringConst kDiffuseTest("DiffuseTest");
const qot::HashStringConst kDirection("Direction");
const qot::HashStringConst kAspectRatio_2("AspectRatio");
const qot::HashStringConst kC32U("C32U");
const qot::HashStringConst kC16U("C16U");
const qot::HashStringConst kR8G8B8A8("R8G8B8A8");
const qot::HashStringConst kR8G8B8("R8G8B8");
const qot::HashStringConst kA32F("A32F");
const qot::HashStringConst kZ32U("Z32U");
const qot::HashStringConst kOpaquePass("OpaquePass");
const qot::HashStringConst kBlendPass("BlendPass");
const qot::HashStringConst kTestPass("TestPass");
const qot::HashStringConst kLightDirection("LightDirection");
const qot::HashStringConst kCenter("Center");
const qot::HashStringConst kTangent("Tangent");
const qot::HashStringConst kBitangent("Bitangent");
const qot::HashStringConst kWidth("Width");
const qot::HashStringConst kHeight("Height");
const qot::HashStringConst kSkeleton("Skeleton");
const qot::HashStringConst kCharacter("Character");
const qot::HashStringConst kWeight("Weight");
const qot::HashStringConst kName("Name");
const qot::HashStringConst kGeometryTransformInstance("GeometryTransformInstance");
const qot::HashStringConst kUOffset("UOffset");
const qot::HashStringConst kVOffset("VOffset");
const qot::HashStringConst kPrimitive("Primitive");
const qot::HashStringConst kOrtho("Ortho");
const qot::HashStringConst kVisPS("visPS");
const qot::HashStringConst kVisTRACE("visTRACE");
const qot::HashStringConst kSorting_type("sorting_type");
const qot::HashStringConst kMax_particles("max_particles");
const qot::HashStringConst kMaterial_2("material");
const qot::HashStringConst kEmitter("emitter");
const qot::HashStringConst kEmissions_per_second("emissions_per_second");
const qot::HashStringConst kParticles_per_emission("particles_per_emission");
const qot::HashStringConst kEmmision_area_min("emmision_area_min");
const qot::HashStringConst kEmmision_area_max("emmision_area_max");
const qot::HashStringConst kParticles("particles");
const qot::HashStringConst kGravity("gravity");
const qot::HashStringConst kLifetime("lifetime");
const qot::HashStringConst kStart_speed("start_speed");
const qot::HashStringConst kDirection_2("direction");
const qot::HashStringConst kValues("values");
const qot::HashStringConst kEnabled("enabled");
const qot::HashStringConst kAlpha("alpha");
const qot::HashStringConst kAcceleration("acceleration");
const qot::HashStringConst kRotation_speed("rotation_speed");
const qot::HashStringConst kDir_rand_x("dir_rand_x");
const qot::HashStringConst kDir_rand_y("dir_rand_y");
const qot::HashStringConst kDir_rand_z("dir_rand_z");
const qot::HashStringConst kVisLENSFLARE("visLENSFLARE");
const qot::HashStringConst kTexture_columns("texture_columns");
const qot::HashStringConst kTexture_rows("texture_rows");
const qot::HashStringConst kFlares("flares");
const qot::HashStringConst kPos("pos");
const qot::HashStringConst kSize("size");
const qot::HashStringConst kColor_2("color");
const qot::HashStringConst kTexture_index("texture_index");
const qot::HashStringConst kID("ID");
const qot::HashStringConst kSizeX("SizeX");
const qot::HashStringConst kSizeY("SizeY");
const qot::HashStringConst kSizeZ("SizeZ");
const qot::HashStringConst kTransforms("Transforms");
const qot::HashStringConst kNames("Names");
const qot::HashStringConst kVertexFormat("VertexFormat");
const qot::HashStringConst kSkl("Skl");
const qot::HashStringConst kSphere("Sphere");
const qot::HashStringConst kMax("Max");
const qot::HashStringConst kMin("Min");
const qot::HashStringConst kBV("BV");
const qot::HashStringConst kSilhouette("silhouette");
const qot::HashStringConst kHeight_2("height");
const qot::HashStringConst kTransform("Transform");
const qot::HashStringConst kCategory("Category");
const qot::HashStringConst kGfxAPI("gfxAPI");
const qot::HashStringConst kShowWorld("ShowWorld");
const qot::HashStringConst kHideWorld("HideWorld");
const qot::HashStringConst kShowGui("ShowGui");
const qot::HashStringConst kHideGui("HideGui");
const qot::HashStringConst kShowManager("ShowManager");
const qot::HashStringConst kHideManager("HideManager");
const qot::HashStringConst kDummy("Dummy");
const qot::HashStringConst kFrame("Frame");
const qot::HashStringConst kDebugObj("DebugObj");
const qot::HashStringConst kSpriteBatch("SpriteBatch");
const qot::HashStringConst kSceneDraw("SceneDraw");
const qot::HashStringConst kPostProcess("PostProcess");
const qot::HashStringConst kUnknown("Unknown");
const qot::HashStringConst kGfxWorld("gfxWorld");
const qot::HashStringConst kGfxGui("gfxGui");
const qot::HashStringConst kGfxManager("gfxManager");
const qot::HashStringConst kTree("Tree");
const qot::HashStringConst kLeft("Left");
const qot::HashStringConst kEnabled_2("Enabled");
const qot::HashStringConst kFile("File");
const qot::HashStringConst kLoad("Load");
const qot::HashStringConst kRemove("Remove");
const qot::HashStringConst kSceneDrawParam("SceneDrawParam");
const qot::HashStringConst kLoad_Object("Load_Object");
const qot::HashStringConst kRemove_from_Scene("Remove_from_Scene");
const qot::HashStringConst kLoad_Group("Load_Group");
const qot::HashStringConst kClear_Scene("Clear_Scene");
const qot::HashStringConst kEmpty_Group("Empty_Group");
const qot::HashStringConst kFrame_Type("Frame_Type");
const qot::HashStringConst kLoad_Visual("Load_Visual");
const qot::HashStringConst kAdd_Visual("Add_Visual");
const qot::HashStringConst kField_of_view("Field_of_view");
const qot::HashStringConst kAspect_ratio("Aspect_ratio");
const qot::HashStringConst kNear_plane("Near_plane");
const qot::HashStringConst kFar_plane("Far_plane");
const qot::HashStringConst kPlane("Plane");
const qot::HashStringConst kSubSets("SubSets");
const qot::HashStringConst kShader("Shader");
const qot::HashStringConst kLight_Type("Light_Type");
const qot::HashStringConst kDirectional("Directional");
const qot::HashStringConst kSpot("Spot");
const qot::HashStringConst kPoint("Point");
const qot::HashStringConst kShadow_Cast("Shadow_Cast");
const qot::HashStringConst kSpecular("Specular");
const qot::HashStringConst kIntensity("Intensity");
const qot::HashStringConst kRange_Base("Range_Base");
const qot::HashStringConst kRange_Max("Range_Max");
const qot::HashStringConst kOuter_Angle("Outer_Angle");
const qot::HashStringConst kInner_Angle("Inner_Angle");
const qot::HashStringConst kParams("Params");
const qot::HashStringConst kNodes("Nodes");
const qot::HashStringConst kLinks("Links");
const qot::HashStringConst kDst_node("dst_node");
const qot::HashStringConst kDst_input("dst_input");
const qot::HashStringConst kSrc_node("src_node");
const qot::HashStringConst kSrc_output("src_output");
const qot::HashStringConst kRoot_2("root");
const qot::HashStringConst kWeights("weights");
const qot::HashStringConst kOutput_scale("output_scale");
const qot::HashStringConst kOutput_size("output_size");
const qot::HashStringConst kThreshold("threshold");
const qot::HashStringConst kLuminanceMap("LuminanceMap");
const qot::HashStringConst kMin_offset("min_offset");
const qot::HashStringConst kMax_offset("max_offset");
const qot::HashStringConst kBloom_intensity("bloom_intensity");
const qot::HashStringConst kShadowMaskOpaque("ShadowMaskOpaque");
const qot::HashStringConst kShadowMaskTest("ShadowMaskTest");
const qot::HashStringConst kShadowMask("ShadowMask");
const qot::HashStringConst kShadowTest("ShadowTest");
const qot::HashStringConst kShadowOpaque("ShadowOpaque");
const qot::HashStringConst kSHLightProbes("SHLightProbes");
const qot::HashStringConst kLightVolume("LightVolume");
const qot::HashStringConst kLightType("LightType");
const qot::HashStringConst kDepthMode("DepthMode");
const qot::HashStringConst kDebug("Debug");
const qot::HashStringConst kIrradianceVolume("IrradianceVolume");
const qot::HashStringConst kLightProbes("LightProbes");
const qot::HashStringConst kSH("SH");
const qot::HashStringConst kTetrahedrons("Tetrahedrons");
const qot::HashStringConst kTrace("trace");
const qot::HashStringConst kWidth_2("width");
const qot::HashStringConst kLength("length");
const qot::HashStringConst kSpeed("speed");
const qot::HashStringConst kMax_traces("max_traces");
const qot::HashStringConst kLife_time("life_time");
const qot::HashStringConst kOffset("offset");
const qot::HashStringConst kVisible_2("visible");
const qot::HashStringConst kTrue("true");
const qot::HashStringConst kLOD("LOD");
const qot::HashStringConst kForceZ("ForceZ");
const qot::HashStringConst kNULL("NULL");
const qot::HashStringConst kVertices("Vertices");

namespace {
const qot::HashStringConst* const kTable[kSharedNameCount] = {
    &kPosition,
    &kBonePos,
    &kRotation,
    &kBoneRot,
    &kScale,
    &kProperties,
    &kObject,
    &kCamera,
    &kOccluder,
    &kReflector,
    &kBone,
    &kGroup,
    &kRoot,
    &kVisible,
    &kShadowCaster,
    &kShadowReceiver,
    &kScene,
    &kObj,
    &kChilds,
    &kAnimatable,
    &kType,
    &kDefault,
    &kSpatialMgr,
    &kDraw_SpatialNode,
    &kDraw_SpatialItem,
    &kDraw_ScnObjVol,
    &kDraw_ScnObjSph,
    &kDraw_ScnObjLod,
    &kFov,
    &kNear,
    &kFar,
    &kAspectratio,
    &kProperties_2,
    &kVisuals,
    &kVisStd,
    &kVisDyn,
    &kPrimType,
    &kShaderParams,
    &kMesh,
    &kMaterials,
    &kShaderType,
    &kTexture,
    &kDiffuse,
    &kNormal,
    &kSpecularLevel,
    &kMaterial,
    &kMaterialIdx,
    &kLightMap,
    &kSShadowMap,
    &kComplete,
    &kAmbient,
    &kOpacity,
    &kBase,
    &kEnvironment,
    &kGeodesicSphere,
    &kBox,
    &kCapsule,
    &kCylinder,
    &kDisk,
    &kCone,
    &kArrow,
    &kAxis,
    &kGrid,
    &kNumSegments,
    &kNumSegments1,
    &kNumSegments2,
    &kRadius,
    &kRadius1,
    &kRadius2,
    &kCap1,
    &kCap2,
    &kRadiusHead,
    &kRadiusBody,
    &kLengthX,
    &kProportionY,
    &kProportionZ,
    &kSize1,
    &kSize2,
    &kDrawMode,
    &kFlat,
    &kGuiSpriteBatchObj,
    &kShowMipmaps,
    &kGuiShader,
    &kFastPath,
    &kModulate,
    &kBlendMode,
    &kNone,
    &kAdditive,
    &kAlphaBlend,
    &kFilter,
    &kColor,
    &kRGBScale,
    &kPositions,
    &kRotations,
    &kScales,
    &kFov_2,
    &kShadowPrj,
    &kShadowMap,
    &kZFill,
    &kLight,
    &kFlags,
    &kBone_2,
    &kSelfIlumScale,
    &kLightDir,
    &kEye,
    &kDiffuseOpaque,
    &kDiffuseBlend,
    &kDiffuseTest,
    &kDirection,
    &kAspectRatio_2,
    &kC32U,
    &kC16U,
    &kR8G8B8A8,
    &kR8G8B8,
    &kA32F,
    &kZ32U,
    &kOpaquePass,
    &kBlendPass,
    &kTestPass,
    &kLightDirection,
    &kCenter,
    &kTangent,
    &kBitangent,
    &kWidth,
    &kHeight,
    &kSkeleton,
    &kCharacter,
    &kWeight,
    &kName,
    &kGeometryTransformInstance,
    &kUOffset,
    &kVOffset,
    &kPrimitive,
    &kOrtho,
    &kVisPS,
    &kVisTRACE,
    &kSorting_type,
    &kMax_particles,
    &kMaterial_2,
    &kEmitter,
    &kEmissions_per_second,
    &kParticles_per_emission,
    &kEmmision_area_min,
    &kEmmision_area_max,
    &kParticles,
    &kGravity,
    &kLifetime,
    &kStart_speed,
    &kDirection_2,
    &kValues,
    &kEnabled,
    &kAlpha,
    &kAcceleration,
    &kRotation_speed,
    &kDir_rand_x,
    &kDir_rand_y,
    &kDir_rand_z,
    &kVisLENSFLARE,
    &kTexture_columns,
    &kTexture_rows,
    &kFlares,
    &kPos,
    &kSize,
    &kColor_2,
    &kTexture_index,
    &kID,
    &kSizeX,
    &kSizeY,
    &kSizeZ,
    &kTransforms,
    &kNames,
    &kVertexFormat,
    &kSkl,
    &kSphere,
    &kMax,
    &kMin,
    &kBV,
    &kSilhouette,
    &kHeight_2,
    &kTransform,
    &kCategory,
    &kGfxAPI,
    &kShowWorld,
    &kHideWorld,
    &kShowGui,
    &kHideGui,
    &kShowManager,
    &kHideManager,
    &kDummy,
    &kFrame,
    &kDebugObj,
    &kSpriteBatch,
    &kSceneDraw,
    &kPostProcess,
    &kUnknown,
    &kGfxWorld,
    &kGfxGui,
    &kGfxManager,
    &kTree,
    &kLeft,
    &kEnabled_2,
    &kFile,
    &kLoad,
    &kRemove,
    &kSceneDrawParam,
    &kLoad_Object,
    &kRemove_from_Scene,
    &kLoad_Group,
    &kClear_Scene,
    &kEmpty_Group,
    &kFrame_Type,
    &kLoad_Visual,
    &kAdd_Visual,
    &kField_of_view,
    &kAspect_ratio,
    &kNear_plane,
    &kFar_plane,
    &kPlane,
    &kSubSets,
    &kShader,
    &kLight_Type,
    &kDirectional,
    &kSpot,
    &kPoint,
    &kShadow_Cast,
    &kSpecular,
    &kIntensity,
    &kRange_Base,
    &kRange_Max,
    &kOuter_Angle,
    &kInner_Angle,
    &kParams,
    &kNodes,
    &kLinks,
    &kDst_node,
    &kDst_input,
    &kSrc_node,
    &kSrc_output,
    &kRoot_2,
    &kWeights,
    &kOutput_scale,
    &kOutput_size,
    &kThreshold,
    &kLuminanceMap,
    &kMin_offset,
    &kMax_offset,
    &kBloom_intensity,
    &kShadowMaskOpaque,
    &kShadowMaskTest,
    &kShadowMask,
    &kShadowTest,
    &kShadowOpaque,
    &kSHLightProbes,
    &kLightVolume,
    &kLightType,
    &kDepthMode,
    &kDebug,
    &kIrradianceVolume,
    &kLightProbes,
    &kSH,
    &kTetrahedrons,
    &kTrace,
    &kWidth_2,
    &kLength,
    &kSpeed,
    &kMax_traces,
    &kLife_time,
    &kOffset,
    &kVisible_2,
    &kTrue,
    &kLOD,
    &kForceZ,
    &kNULL,
    &kVertices,
};
}  // namespace

const qot::HashStringNS& GetSharedName(u32 index) {
  static const qot::HashStringNS sEmpty;
  return index < kSharedNameCount ? kTable[index]->Get() : sEmpty;
}

}  // namespace qoz::gfx::names
