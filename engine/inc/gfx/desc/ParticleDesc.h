#pragma once
// The particle visual's description: the materials list, then how particles are emitted, how they
// start, their property curves over life, the emission limit, looping, streaks and sprite sheets:
//   { .type visPS .Materials { ... }
//     .emitter { .Type Cubic .emissions_per_second 20 .particles_per_emission [ 1 3 ]
//                .particles { .lifetime [ 0.2 0.4 ] .start_speed [ 2 4 ]
//                             .size { .values [ [ 0.1 0.2 ] [ 0.3 0.4 ] [ 0 0 ] [ 0 0 ] ] .Enabled [ 1 0 0 ] }
//                             .color { .values [ [ [ 1 1 1 ] [ 1 1 1 ] ] ... ] .Enabled [ 0 0 0 ] } ... } }
//     .Emission_Limit { .max_emitted_particles 30 } .max_particles 64 .num_sprites [ 2 2 ] }
#include "numeric/GColor.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/CEditResRef.h"
#include "res/resLock.h"

namespace qoz::gfx {

class CParticleSystem;
class CVisualPS;

// The emitter part of a description into a particle system (its settings, curves and variants);
// false when a curve or a needed dictionary is missing (what was read stays).
bool ReadParticleEmitterDesc(const resLock& description, CParticleSystem& system);
bool LoadParticleSystemDesc(const resLock& description, CVisualPS& visual, const resLock& parent,
                            const qotTaskQueue& queue);
// After the header: every setting of the visual's particle system; the header's result.
bool SaveParticleSystemDesc(const CVisualPS& visual, res::CEditResRef& dict);
bool SaveParticleEmitterDesc(const CParticleSystem& system, res::CEditResRef& dict);

// A curve of four [min, max] pairs and the number of ranges in use after the first; false when the
// dictionary is missing, "values" is not four entries or "Enabled" is not three.
bool LoadRangedValueDesc(const resLock& dict, const qot::HashStringNS& key, float (&ranges)[8], unsigned& count);
bool LoadRangedValueDesc(const resLock& dict, const qot::HashStringNS& key, GColor<float> (&ranges)[8],
                         unsigned& count);
void SaveRangedValueDesc(unsigned count, const float (&ranges)[8], res::CEditResRef& dict);
void SaveRangedValueDesc(unsigned count, const GColor<float> (&ranges)[8], res::CEditResRef& dict);

}  // namespace qoz::gfx
