#pragma once
// Baked indirect lighting: light probes holding nine spherical-harmonic coefficients per colour, and
// a tetrahedral mesh over them. An object is lit by the probes of the tetrahedron that holds it,
// blended by its barycentric weights; the object's light cache does the blending.
#include "gfx/api/CScnLight.h"
#include "qot/dtl/pair.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::gfx {

class CIrradianceVolume : public CScnLight {
 public:
  struct TSHLightProbe {
    // 9 coefficients x (r, g, b), coefficient-major.
    float mSH[27] = {};
    // Carried with the probe; the lighting does not read them.
    float mExtra[3] = {0.0f, 0.0f, 1.0f};
  };
  struct TTetrahedron {
    s32 mProbe[4] = {};
    // Across the face opposite corner i; negative on the hull.
    s32 mNeighbour[4] = {};
    // Row i = (a, b, c, d): corner i's unnormalised barycentric coordinate is a*x + b*y + c*z + d.
    float mRow[4][4] = {};
    // Corner i's weight is its coordinate over divisor i.
    float mDivisor[4] = {};
  };
  using TProbe = dtl::pair<GVec3<float>, TSHLightProbe>;

  // Bytes of one record in a description.
  static constexpr u32 kProbeRecordBytes = 132;
  static constexpr u32 kTetrahedronRecordBytes = 112;
  // Moves of one point location before it gives up.
  static constexpr u32 kMaxWalk = 100;

  ~CIrradianceVolume() override;
  u32 GetLightType() const override { return kIrradianceVolume; }
  // The probes' box on the nine axes, widened by 10 on every side.
  void UpdateBounds(int) override;

  // Walks from the tetrahedron at `cached` towards the point; true when one holds it (within 0.001),
  // with the corners' weights when asked. `cached` ends at the last tetrahedron reached.
  bool FindTetrahedron(const GVec3<float>& point, s32& cached, float* weights) const;
  // Null for an index past the probes.
  const float* GetProbeSH(u32 probe) const;

  // Replace the lists. A tetrahedron naming a probe or neighbour past the lists, or with a zero or
  // non-finite divisor, is refused with the whole list (false, the list as it was).
  bool SetProbes(const dtl::vector<TProbe>& probes);
  bool SetTetrahedra(const dtl::vector<TTetrahedron>& tetrahedra);
  const dtl::vector<TProbe>& GetProbes() const { return mProbes; }
  const dtl::vector<TTetrahedron>& GetTetrahedra() const { return mTetrahedra; }

 private:
  bool TetrahedraFit(const dtl::vector<TTetrahedron>& tetrahedra, u32 probeCount) const;

  dtl::vector<TProbe> mProbes;
  dtl::vector<TTetrahedron> mTetrahedra;
};

// The volume's part of a light description: "Properties" / "LightProbes" (132-byte probe records)
// and "Tetrahedrons" (112-byte records). A missing key keeps its list; a list that does not fit the
// probes is refused (false).
bool LoadIrradianceVolumeDesc(const resLock& description, CIrradianceVolume& volume);
bool SaveIrradianceVolumeDesc(const CIrradianceVolume& volume, res::CEditResRef& description);

}  // namespace qoz::gfx
