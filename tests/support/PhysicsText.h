#pragma once
// Physics descriptors written as text documents, the way the physics loader reads them.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::test {

// A float array as the physics loader reads vectors: little-endian words.
inline std::string PhysicsFloats(std::initializer_list<float> values) {
  std::string out = "[!4";
  for (float v : values) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    char word[16];
    std::snprintf(word, sizeof word, " %02x%02x%02x%02x", b[0], b[1], b[2], b[3]);
    out += word;
  }
  return out + "]";
}

// A static box geometry's "phy" dictionary: placed at the centre, the shape offset in its own frame,
// in the collision and intersection class given.
inline std::string PhysicsBoxDescriptor(const GVec3<float>& centre, const GVec3<float>& half, const GVec3<float>& offset,
                                        u32 cls) {
  const std::string c = std::to_string(cls);
  return "{ .phyGeom_Descriptor { .pos " + PhysicsFloats({centre.x, centre.y, centre.z}) + " .rot " +
         PhysicsFloats({0, 0, 0, 1}) + " .shape { .box { .half_sizes " + PhysicsFloats({half.x, half.y, half.z}) +
         " .posquat_s2p " + PhysicsFloats({offset.x, offset.y, offset.z, 0, 0, 0, 1}) +
         " } } .is_static 1 .is_boundary 0 .mtl_id mtl_stone .collision_class " + c +
         " .collision_filter 4294967295 .intersection_class " + c +
         " .intersection_filter 4294967295 .intersection_response 0 } }";
}

}  // namespace qoz::test
