#pragma once
// Hand-made particle-system descriptor resources: particles with their weights and rest positions,
// distance-constraint sets, index layers and the driven-graphics topology. Cases drop or replace
// keys to break them.
#include <string>
#include <vector>

#include "engine/phy/SquareMesh.h"
#include "phy/CCPS_Descriptor.h"

namespace qoz::cpstest {

using namespace restest;
using meshtest::Floats;
using meshtest::TKeys;
using meshtest::TWriter;

struct TParticle {
  float x, y, z;
  float weight = 1.0f;
};

struct TConstraintRec {
  int a, b;
  float rest, share;
};

struct TSet {
  int type = 0;
  float intensity = 1.0f;
  std::vector<TConstraintRec> constraints;
  // The array's declared element width (12 for whole records).
  u32 width = 12;
};

struct TLayerRec {
  u32 primitiveSize;
  std::vector<int> indices;
  bool withIndices = true;
};

struct TCPSDoc {
  std::vector<TParticle> particles;
  int numKP = 1;
  std::vector<TSet> sets;
  float airDrag = 0.0f;
  float radius = 0.1f;
  int crIter = 4, cdIter = 1, cdMethod = 1, cgt = 0;
  int maxAttachment = 2;
  std::string material = "phyMtl_Default";
  std::vector<float> pivot = {0, 0, 0, 0, 0, 0, 1};
  // Layers by index; a layer is available when it has an entry here.
  std::vector<std::pair<u32, TLayerRec>> layers;
  // Top-level keys replaced or dropped after the rest is built.
  std::vector<std::pair<std::string, Node>> replaced;
  std::vector<std::string> dropped;
  // "GD_Descriptor" as built (empty kind: none).
  bool withGD = false;
  TKeys gd;

  static std::vector<u8> ParticleBytes(const std::vector<TParticle>& ps) {
    TWriter w;
    for (const TParticle& p : ps) w.F(0).F(p.weight).F(0).F(0).F(p.x).F(p.y).F(p.z).F(0).F(0).F(0).F(0);
    return w.b;
  }

  static std::vector<u8> Indices(const std::vector<int>& v) {
    TWriter w;
    for (int i : v) w.U16(u32(i) & 0xFFFFu);
    return w.b;
  }

  // A chain along the direction, `count` particles `spacing` apart, particle 0 the key particle;
  // one two-sided set joining neighbours, the key particle taking no share.
  static TCPSDoc Chain(int count, float spacing, GVec3<float> direction = GVec3<float>(1, 0, 0)) {
    TCPSDoc d;
    TSet set;
    for (int i = 0; i < count; ++i) {
      const GVec3<float> p = direction * (spacing * float(i));
      d.particles.push_back({p.x, p.y, p.z});
      if (i > 0) set.constraints.push_back({i - 1, i, spacing, i == 1 ? 0.0f : 0.5f});
    }
    d.sets.push_back(set);
    return d;
  }

  TKeys Keys() const {
    TKeys top;
    top.Set("version", I(1));
    top.Set("numeric_profile", I(3));
    top.Set("num_particles", I(int(particles.size())));
    top.Set("num_kp", I(numKP));
    top.Set("num_dp", I(int(particles.size()) - numKP));
    top.Set("total_mass", F(1.0f));
    top.Set("air_drag_coeff", F(airDrag));
    top.Set("rigidity", F(1.0f));
    top.Set("particle_radius", F(radius));
    top.Set("name", Id("rope"));
    top.Set("mtl_name", Id(material));
    top.Set("pivot_pq", Bin(4, Floats(pivot)));
    top.Set("vec_particle_data", Bin(44, ParticleBytes(particles)));
    TKeys geometry;
    int mask = 0;
    std::vector<Node> layerNodes(5, Dict({Id("num_primitives"), U(0), Id("primitive_size"), U(1)}));
    for (const auto& [index, layer] : layers) {
      mask |= 1 << index;
      TKeys l;
      l.Set("num_primitives", U(u32(layer.indices.size() / (layer.primitiveSize ? layer.primitiveSize : 1))));
      l.Set("primitive_size", U(layer.primitiveSize));
      if (layer.withIndices) l.Set("vec_indices", Bin(2, Indices(layer.indices)));
      layerNodes[index] = l.Build();
    }
    geometry.Set("available_layers", I(mask));
    geometry.Set("vec_layers", Arr(layerNodes));
    top.Set("collision_geometry", geometry.Build());
    top.Set("topology_type", I(0));
    if (!sets.empty()) {
      std::vector<Node> setNodes;
      for (const TSet& s : sets) {
        TWriter w;
        for (const TConstraintRec& c : s.constraints) w.U16(u32(c.a) & 0xFFFFu).U16(u32(c.b) & 0xFFFFu).F(c.rest).F(c.share);
        TKeys k;
        k.Set("type", I(s.type));
        k.Set("intensity", F(s.intensity));
        k.Set("vec_dc", Bin(s.width, w.b));
        setNodes.push_back(k.Build());
      }
      top.Set("vec_dcs", Arr(setNodes));
    }
    top.Set("cr_iter", I(crIter));
    top.Set("cd_iter", I(cdIter));
    top.Set("cd_method", I(cdMethod));
    top.Set("default_cgt", I(cgt));
    top.Set("max_attachment_distance", I(maxAttachment));
    if (withGD) top.Set("GD_Descriptor", gd.Build());
    for (const auto& [key, value] : replaced) top.Set(key, value);
    for (const std::string& key : dropped) top.Erase(key);
    return top;
  }

  Node Build() const { return Keys().Build(); }

  // A bone chain over the first `bones` particles.
  void Curve(int bones) {
    withGD = true;
    gd = TKeys();
    gd.Set("topology_type", I(1));
    gd.Set("num_bones", I(bones));
    std::vector<Node> ids;
    for (int i = 0; i < bones; ++i) ids.push_back(Id("bone" + std::to_string(i)));
    gd.Set("array_bone_id", Arr(ids));
    gd.Set("map_bone2particle", Bin(2, Indices(std::vector<int>(size_t(bones), 0))));
  }

  // A mesh drawn from the first `vertices` particles, vertex i at particle map[i].
  void Surface(int vertices, std::vector<int> map) {
    withGD = true;
    gd = TKeys();
    gd.Set("topology_type", I(2));
    gd.Set("num_vertices", I(vertices));
    gd.Set("map_vo2pi", Bin(2, Indices(map)));
  }
};

}  // namespace qoz::cpstest
