#pragma once
// A hand-written mesh descriptor resource: the unit square in z = 0 (facing +z) as two triangles
// sharing the diagonal, with a one-leaf tree; cases drop or replace keys to break it.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/res/ResTestDoc.h"
#include "phy/CTriMesh_Descriptor.h"

namespace qoz::meshtest {

using namespace restest;

struct TWriter {
  std::vector<u8> b;
  TWriter& U16(u32 v) {
    b.push_back(u8(v));
    b.push_back(u8(v >> 8));
    return *this;
  }
  TWriter& F(float f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    for (int k = 0; k < 4; ++k) b.push_back(u8(v >> (8 * k)));
    return *this;
  }
};

inline std::vector<u8> Floats(std::vector<float> v) {
  TWriter w;
  for (float f : v) w.F(f);
  return w.b;
}

// A dictionary as an editable key list, so a case can drop or replace one key.
struct TKeys {
  std::vector<std::pair<std::string, Node>> mKeys;
  void Set(const std::string& key, Node value) {
    for (auto& kv : mKeys)
      if (kv.first == key) {
        kv.second = std::move(value);
        return;
      }
    mKeys.emplace_back(key, std::move(value));
  }
  void Erase(const std::string& key) {
    for (size_t i = 0; i < mKeys.size(); ++i)
      if (mKeys[i].first == key) mKeys.erase(mKeys.begin() + long(i));
  }
  Node Build() const {
    std::vector<Node> kv;
    for (const auto& p : mKeys) {
      kv.push_back(Id(p.first));
      kv.push_back(p.second);
    }
    return Dict(kv);
  }
};

// The square. Triangle 0 is (0, 1, 2), triangle 1 (0, 2, 3); the diagonal (edge 2 of triangle 0)
// carries edge flags 3.
struct TSquare {
  struct TVertex {
    u16 triangle, flags;
    float x, y, z;
  };
  struct TTriangle {
    u16 v[3], n[3], edgeFlags;
  };
  std::vector<TVertex> vertices = {{0, 1, 0, 0, 0}, {0, 2, 1, 0, 0}, {0, 3, 1, 1, 0}, {1, 0, 0, 1, 0}};
  std::vector<TTriangle> triangles = {{{0, 1, 2}, {0xFFFF, 0xFFFF, 1}, 0x01C9}, {{0, 2, 3}, {0, 0xFFFF, 0xFFFF}, 0}};
  std::vector<u8> faceMtl = {1, 0};
  TKeys top, tree;

  TSquare() {
    top.Set("version", I(3));
    top.Set("is_closed", I(0));
    top.Set("is_convex", I(0));
    top.Set("is_connected", I(1));
    top.Set("num_vertices", U(4));
    top.Set("num_faces", U(2));
    top.Set("material_palette", Arr({Id("phyMtl_Ice"), Id("mtl_stone")}));
    top.Set("aabb_min", Bin(4, Floats({0, 0, 0})));
    top.Set("aabb_max", Bin(4, Floats({2, 2, 2})));
    top.Set("local_com", Bin(4, Floats({0.5f, 0.5f, 0})));
    top.Set("normalized_local_inertia", Bin(4, Floats({1, 0, 0, 0, 2, 0, 0, 0, 3})));
    top.Set("outer_radius_ccd", F(0.75f));
    tree.Set("num_faces", U(2));
    tree.Set("vec_face_data", Bin(2, TWriter().U16(0).U16(1).b));
    tree.Set("num_nodes", U(1));
    // One leaf over both face slots, spanning the whole quantised range of axis 0.
    tree.Set("vec_nodes", Bin(16, TWriter().U16(0).U16(0).U16(0xFFFF).U16(0).U16(2).U16(0).U16(0).U16(0).b));
    std::vector<float> vol, exp;
    for (int a = 0; a < 9; ++a) {
      vol.insert(vol.end(), {-10.0f, 10.0f});
      exp.insert(exp.end(), {-10.0f, 20.0f / 65535.0f});
    }
    tree.Set("vol", Bin(4, Floats(vol)));
    tree.Set("exp", Bin(4, Floats(exp)));
    tree.Set("num_levels", U(1));
  }

  Node Build() {
    TWriter v, t;
    for (const TVertex& x : vertices) v.U16(x.triangle).U16(x.flags).F(x.x).F(x.y).F(x.z);
    for (const TTriangle& x : triangles) {
      for (u16 i : x.v) t.U16(i);
      for (u16 i : x.n) t.U16(i);
      t.U16(x.edgeFlags).U16(0xBEEF).F(0).F(0).F(1).F(0);
    }
    TKeys all = top;
    all.Set("vec_vertex_data", Bin(16, v.b));
    all.Set("vec_face_data", Bin(32, t.b));
    all.Set("vec_face_local_mtl", Bin(1, faceMtl));
    for (const std::string& key : mDropped) all.Erase(key);
    for (auto& kv : mReplaced) all.Set(kv.first, kv.second);
    all.Set("tri_tree", tree.Build());
    if (mDropTree) all.Erase("tri_tree");
    return all.Build();
  }

  std::vector<std::string> mDropped;
  std::vector<std::pair<std::string, Node>> mReplaced;
  bool mDropTree = false;
};

// Declared before the descriptors that lock it, so it outlives them.
struct TLoaded {
  std::unique_ptr<res::CRes> mOwned;
  res::CRes* mRes;
  explicit TLoaded(const Node& doc) : mOwned(LoadDoc(doc)), mRes(mOwned.get()) {}
  resLock Root() const { return resLock(mRes); }
};

}  // namespace qoz::meshtest
