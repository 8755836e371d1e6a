#pragma once
// Hand-made physics scene resources: a "Scene" tree of nodes carrying geometry, particle-system,
// rigid-system, rigid-body and joint descriptors. Each descriptor is an editable key list, so a
// case can drop or replace one key.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/phy/CPSDoc.h"
#include "engine/phy/MeshDoc.h"

namespace qoz::scenetest {

using namespace restest;
using meshtest::Floats;
using meshtest::TKeys;
using V = GVec3<float>;

inline Node Vec(V v) { return Bin(4, Floats({v.x, v.y, v.z})); }
inline Node Quat() { return Bin(4, Floats({0, 0, 0, 1})); }
inline Node PosQuat(V p = V(0, 0, 0)) { return Bin(4, Floats({p.x, p.y, p.z, 0, 0, 0, 1})); }

inline void SetCollision(TKeys& k, u32 cls = 1) {
  k.Set("collision_class", U(cls));
  k.Set("collision_filter", U(0xFFFFFFFFu));
  k.Set("intersection_class", U(cls));
  k.Set("intersection_filter", U(0xFFFFFFFFu));
  k.Set("intersection_response", U(0));
}

// Shape dictionaries: one entry each.
inline Node Shape(const std::string& kind, TKeys entry) { return Dict({Id(kind), entry.Build()}); }
inline TKeys SphereEntry(float r) {
  TKeys k;
  k.Set("radius", F(r));
  k.Set("posquat_s2p", PosQuat());
  return k;
}
inline TKeys CapsuleEntry(float r, float h) {
  TKeys k = SphereEntry(r);
  k.Set("height", F(h));
  return k;
}
inline TKeys BoxEntry(V h) {
  TKeys k;
  k.Set("half_sizes", Vec(h));
  k.Set("posquat_s2p", PosQuat());
  return k;
}
inline TKeys PlaneEntry(V point, V normal) {
  TKeys k;
  k.Set("point", Vec(point));
  k.Set("normal", Vec(normal));
  k.Set("is_halfspace", I(1));
  return k;
}
inline Node MeshShape(Node descriptor) { return Dict({Id("mesh"), Dict({Id("phyMesh_Descriptor"), std::move(descriptor)})}); }
inline Node MeshShape(const meshtest::TMeshDoc& mesh) { return MeshShape(mesh.Build()); }
// The mesh's descriptor marked closed: with its convex and connected flags, a convex-mesh geometry.
inline Node ClosedMeshShape(const meshtest::TMeshDoc& mesh) {
  Node d = mesh.Build();
  for (size_t i = 0; i + 1 < d.items.size(); i += 2)
    if (d.items[i].text == "is_closed") d.items[i + 1] = I(1);
  return MeshShape(std::move(d));
}

inline TKeys GeomKeys(Node shape, V pos = V(0, 0, 0), int isStatic = 1, int isBoundary = 0) {
  TKeys k;
  k.Set("pos", Vec(pos));
  k.Set("rot", Quat());
  k.Set("is_static", I(isStatic));
  k.Set("is_boundary", I(isBoundary));
  k.Set("shape", std::move(shape));
  k.Set("mtl_id", Id("mtl_stone"));
  SetCollision(k, 2);
  return k;
}

inline TKeys RigidKeys(Node shape, V pos, float mass = 1.0f) {
  TKeys k;
  k.Set("pos", Vec(pos));
  k.Set("rot", Quat());
  k.Set("shape", std::move(shape));
  k.Set("can_freeze", I(0));
  k.Set("mass", F(mass));
  k.Set("mtl_id", Id("inherit"));
  SetCollision(k, 4);
  return k;
}

inline TKeys JointKeys(const std::string& object1, const std::string& object2, V at, int posType = 1,
                       int rotType = 0) {
  TKeys k;
  k.Set("frame_pq", PosQuat(at));
  k.Set("object_id_1", Id(object1));
  k.Set("object_id_2", Id(object2));
  k.Set("pos_joint_type", I(posType));
  k.Set("rot_joint_type", I(rotType));
  k.Set("joint_flags", U(63));
  k.Set("collision_mode", I(1));
  for (const char* key : {"max_force", "max_torque"}) k.Set(key, Vec(V(1e6f, 1e6f, 1e6f)));
  for (const char* key : {"linear_ks", "angular_ks", "linear_kd", "angular_kd"}) k.Set(key, Vec(V(0, 0, 0)));
  k.Set("break_force", F(0));
  k.Set("break_torque", F(0));
  k.Set("rot_limits_min", Vec(V(-0.5f, -0.5f, -0.5f)));
  k.Set("rot_limits_max", Vec(V(0.5f, 0.5f, 0.5f)));
  return k;
}

struct TNamed {
  std::string name;
  TKeys keys;
};

inline TKeys CRSKeys(const std::vector<TNamed>& rigids, const std::vector<TNamed>& joints) {
  TKeys k;
  std::vector<Node> r, j;
  for (const TNamed& e : rigids) r.push_back(Dict({Id("phyRigid_Descriptor"), e.keys.Build(), Id("name"), Id(e.name)}));
  for (const TNamed& e : joints) j.push_back(Dict({Id("phyJoint_Descriptor"), e.keys.Build(), Id("name"), Id(e.name)}));
  k.Set("array_rigids", Arr(r));
  k.Set("array_joints", Arr(j));
  k.Set("requires_ccd", I(0));
  k.Set("fixed_dt", F(1.0f / 60.0f));
  k.Set("vel_iter", I(10));
  k.Set("vel_subiter", I(3));
  k.Set("pos_iter", I(1));
  k.Set("linear_drag", F(0));
  k.Set("angular_drag", F(0));
  k.Set("mtl_id", Id("mtl_wood"));
  k.Set("priority", I(2));
  SetCollision(k, 4);
  k.Set("internal_collisions", I(1));
  k.Set("external_collisions", I(1));
  return k;
}

// A rope of particles hanging from its first (key) particle.
inline TKeys CPSKeys(int particles = 4) {
  TKeys k = cpstest::TCPSDoc::Chain(particles, 0.25f, V(0, 0, -1)).Keys();
  SetCollision(k, 8);
  return k;
}

// A node: descriptors by name, then its visuals and children in order. Nodes added are held by
// pointer: a pair holding the node's own type would be instantiated before the type is complete.
struct TNode {
  std::vector<std::pair<std::string, TKeys>> phy;
  std::vector<std::pair<std::string, std::shared_ptr<const TNode>>> visuals, childs;

  TNode& With(const std::string& descriptor, TKeys keys) {
    phy.emplace_back(descriptor, std::move(keys));
    return *this;
  }
  TNode& Visual(const std::string& name, TNode node) {
    visuals.emplace_back(name, std::make_shared<const TNode>(std::move(node)));
    return *this;
  }
  TNode& Child(const std::string& name, TNode node) {
    childs.emplace_back(name, std::make_shared<const TNode>(std::move(node)));
    return *this;
  }
  Node Build() const {
    std::vector<Node> kv;
    if (!phy.empty()) {
      std::vector<Node> d;
      for (const auto& [name, keys] : phy) {
        d.push_back(Id(name));
        d.push_back(keys.Build());
      }
      kv.push_back(Id("phy"));
      kv.push_back(Dict(d));
    }
    for (const auto* list : {&visuals, &childs}) {
      if (list->empty()) continue;
      std::vector<Node> d;
      for (const auto& [name, node] : *list) {
        d.push_back(Id(name));
        d.push_back(node->Build());
      }
      kv.push_back(Id(list == &visuals ? "Visuals" : "Childs"));
      kv.push_back(Dict(d));
    }
    return Dict(kv);
  }
};

inline TNode Leaf(const std::string& descriptor, TKeys keys) { return TNode().With(descriptor, std::move(keys)); }
inline Node Scene(const TNode& root) { return Dict({Id("Scene"), root.Build()}); }

}  // namespace qoz::scenetest
