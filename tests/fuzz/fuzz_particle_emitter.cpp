// Particle emitter descriptions from arbitrary bytes (binary or text form): read into a particle
// system, stepped a few frames with its quads built, then written back as the tools would.
#include <cstdint>
#include <vector>

#include "gfx/desc/ParticleDesc.h"
#include "gfx/particles/CParticleSystem.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "FuzzResDocument.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  res::CRes doc;
  if (!fuzzres::ReadDocument(data, size, doc)) return 0;
  gfx::CParticleSystem system;
  gfx::ReadParticleEmitterDesc(resLock(&doc), system);
  GMat3x4<float> world = GMat3x4<float>::Identity();
  std::vector<u8> vertices(size_t(gfx::CParticleSystem::kMaxParticles) * 4 * 24), indices(size_t(gfx::CParticleSystem::kMaxParticles) * 12);
  gfx::TParticleStreams out;
  out.position = vertices.data();
  out.positionStride = 24;
  out.color = vertices.data() + 12;
  out.colorStride = 24;
  out.uv = vertices.data() + 16;
  out.uvStride = 24;
  out.index = indices.data();
  out.vertexCapacity = gfx::CParticleSystem::kMaxParticles * 4;
  out.indexCapacity = gfx::CParticleSystem::kMaxParticles * 6;
  for (int frame = 0; frame < 3; ++frame) {
    world.SetTranslation(GVec3<float>(float(frame), 0, 0));
    system.Step(0.05f, world);
    system.BuildVertices(out, GMat3x4<float>::Identity(), frame & 1);
  }
  res::EditRes edit;
  res::CEditResRef dict = edit.Root();
  dict.SetType(res::TYPE_DICT);
  gfx::SaveParticleEmitterDesc(system, dict);
  return 0;
}
