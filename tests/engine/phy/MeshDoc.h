#pragma once
// Mesh descriptor resources from a vertex and triangle list: normals, plane offsets, neighbours,
// each vertex's triangle and the convexity flags are derived (a case may override them), with a
// one-leaf tree over every face. Loaded through the descriptor's own loader.
#include <array>
#include <cmath>
#include <vector>

#include "engine/phy/SquareMesh.h"

namespace qoz::meshtest {

struct TMeshDoc {
  using V3 = GVec3<float>;

  std::vector<V3> positions;
  std::vector<std::array<u16, 3>> triangles;
  bool convex = false;
  // Per triangle: its neighbours as given instead of as found (0xFFFF for none).
  std::vector<std::array<u16, 3>> neighbours;
  // -1 derives the flag; otherwise the vertex's flags or the triangle's whole edge-flags word.
  std::vector<int> vertexFlags;
  std::vector<int> edgeFlags;

  static constexpr u16 kNone = 0xFFFF;

  V3 Normal(u32 t) const {
    const auto& tri = triangles[t];
    const V3 n = Cross(positions[tri[1]] - positions[tri[0]], positions[tri[2]] - positions[tri[0]]);
    return n * (1.0f / Length(n));
  }

  // The triangle across edge k of t (corner k to corner k + 1), sharing both ends.
  u16 FindNeighbour(u32 t, u32 k) const {
    const u16 a = triangles[t][k], b = triangles[t][(k + 1) % 3];
    for (u32 o = 0; o < triangles.size(); ++o) {
      if (o == t) continue;
      for (u32 j = 0; j < 3; ++j)
        if (triangles[o][j] == b && triangles[o][(j + 1) % 3] == a) return u16(o);
    }
    return kNone;
  }

  std::array<u16, 3> Neighbours(u32 t) const {
    if (t < neighbours.size()) return neighbours[t];
    return {FindNeighbour(t, 0), FindNeighbour(t, 1), FindNeighbour(t, 2)};
  }

  // Convex (1) at a border or where the neighbour folds away behind the face; flat or folding up 0.
  u32 DerivedEdgeFlag(u32 t, u32 k) const {
    const u16 o = Neighbours(t)[k];
    if (o == kNone || o >= triangles.size()) return 1;
    const V3 n = Normal(t);
    for (u16 v : triangles[o]) {
      if (v == triangles[t][k] || v == triangles[t][(k + 1) % 3]) continue;
      return Dot(n, positions[v] - positions[triangles[t][0]]) < -1e-5f ? 1u : 0u;
    }
    return 0;
  }

  u32 EdgeWord(u32 t) const {
    if (t < edgeFlags.size() && edgeFlags[t] >= 0) return u32(edgeFlags[t]);
    u32 word = 0;
    for (u32 k = 0; k < 3; ++k) word |= DerivedEdgeFlag(t, k) << (3 * k);
    return word;
  }

  u32 VertexWord(u32 v) const {
    if (v < vertexFlags.size() && vertexFlags[v] >= 0) return u32(vertexFlags[v]);
    for (u32 t = 0; t < triangles.size(); ++t)
      for (u32 k = 0; k < 3; ++k)
        if ((triangles[t][k] == v || triangles[t][(k + 1) % 3] == v) && ((EdgeWord(t) >> (3 * k)) & 3u) == 1u)
          return 1;
    return 0;
  }

  Node Build() const {
    TWriter vw, tw;
    V3 lo = positions[0], hi = positions[0], centre;
    for (const V3& p : positions) {
      for (u32 k = 0; k < 3; ++k) {
        lo[k] = std::fmin(lo[k], p[k]);
        hi[k] = std::fmax(hi[k], p[k]);
      }
    }
    centre = (lo + hi) * 0.5f;
    float outer = 0.0f;
    for (const V3& p : positions) outer = std::fmax(outer, Length(p - centre));
    for (u32 v = 0; v < positions.size(); ++v) {
      u16 own = 0;
      for (u32 t = 0; t < triangles.size(); ++t)
        if (triangles[t][0] == v || triangles[t][1] == v || triangles[t][2] == v) {
          own = u16(t);
          break;
        }
      vw.U16(own).U16(VertexWord(v)).F(positions[v].x).F(positions[v].y).F(positions[v].z);
    }
    for (u32 t = 0; t < triangles.size(); ++t) {
      for (u16 i : triangles[t]) tw.U16(i);
      for (u16 i : Neighbours(t)) tw.U16(i);
      const V3 n = Normal(t);
      tw.U16(EdgeWord(t)).U16(0).F(n.x).F(n.y).F(n.z).F(-Dot(n, positions[triangles[t][0]]));
    }
    TKeys top, tree;
    top.Set("version", I(3));
    top.Set("is_closed", I(0));
    top.Set("is_convex", I(convex ? 1 : 0));
    top.Set("is_connected", I(1));
    top.Set("num_vertices", U(u32(positions.size())));
    top.Set("num_faces", U(u32(triangles.size())));
    top.Set("aabb_min", Bin(4, Floats({lo.x, lo.y, lo.z})));
    top.Set("aabb_max", Bin(4, Floats({hi.x, hi.y, hi.z})));
    top.Set("local_com", Bin(4, Floats({centre.x, centre.y, centre.z})));
    top.Set("normalized_local_inertia", Bin(4, Floats({1, 0, 0, 0, 1, 0, 0, 0, 1})));
    top.Set("outer_radius_ccd", F(outer));
    top.Set("vec_vertex_data", Bin(16, vw.b));
    top.Set("vec_face_data", Bin(32, tw.b));
    TWriter slots;
    for (u32 t = 0; t < triangles.size(); ++t) slots.U16(t);
    tree.Set("num_faces", U(u32(triangles.size())));
    tree.Set("vec_face_data", Bin(2, slots.b));
    tree.Set("num_nodes", U(1));
    tree.Set("vec_nodes",
             Bin(16, TWriter().U16(0).U16(0).U16(0xFFFF).U16(0).U16(u32(triangles.size())).U16(0).U16(0).U16(0).b));
    std::vector<float> vol, exp;
    for (int a = 0; a < 9; ++a) {
      vol.insert(vol.end(), {-1000.0f, 1000.0f});
      exp.insert(exp.end(), {-1000.0f, 2000.0f / 65535.0f});
    }
    tree.Set("vol", Bin(4, Floats(vol)));
    tree.Set("exp", Bin(4, Floats(exp)));
    tree.Set("num_levels", U(1));
    top.Set("tri_tree", tree.Build());
    return top.Build();
  }
};

// A loaded mesh and the resource it reads from.
struct TMesh {
  TLoaded mFile;
  phy::CTriMesh_Descriptor mMesh;
  explicit TMesh(const TMeshDoc& doc) : mFile(doc.Build()) { mOk = mMesh.Load(mFile.Root(), nullptr); }
  bool mOk = false;
};

// Meshes the suites share. The box's triangles face outwards, two per face, corner 0 of each face's
// pair first.
inline TMeshDoc BoxDoc(GVec3<float> h) {
  TMeshDoc d;
  for (int i = 0; i < 8; ++i)
    d.positions.push_back({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
  // Faces -z, +z, -y, +y, -x, +x as two triangles each, counter-clockwise seen from outside.
  const u16 quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    d.triangles.push_back({q[0], q[1], q[2]});
    d.triangles.push_back({q[0], q[2], q[3]});
  }
  d.convex = true;
  return d;
}

// A flat square of side 2n cells of size `cell` in z = 0 facing +z, centred on the origin, each cell
// split along its diagonal.
inline TMeshDoc GridDoc(u32 n, float cell) {
  TMeshDoc d;
  const u32 side = 2 * n + 1;
  for (u32 j = 0; j < side; ++j)
    for (u32 i = 0; i < side; ++i)
      d.positions.push_back({(float(i) - float(n)) * cell, (float(j) - float(n)) * cell, 0.0f});
  for (u32 j = 0; j + 1 < side; ++j)
    for (u32 i = 0; i + 1 < side; ++i) {
      const u16 a = u16(j * side + i), b = u16(a + 1), c = u16(a + side + 1), e = u16(a + side);
      d.triangles.push_back({a, b, c});
      d.triangles.push_back({a, c, e});
    }
  return d;
}

}  // namespace qoz::meshtest
