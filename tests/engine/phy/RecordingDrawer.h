#pragma once
// A debug drawer that keeps what it was asked to draw.
#include <string>
#include <vector>

#include "phy/col/IDebugDrawer.h"

namespace qoz::test {

struct RecordingDrawer : phy::col::IDebugDrawer {
  struct Call {
    std::string op;
    GVec3<float> a, b;
    GVec4<float> colour;
    float radius = 0, length = 0;
    u32 detail = 0;
    GMat3x4<float> frame;
    std::string text;
    GVec4<float> colour2;
    // A quad's or triangle's further corners; a batch's vertices.
    std::vector<GVec3<float>> corners;
    std::vector<phy::col::TDebugVertex> vertices;
    u32 kind = 0;
  };
  static Call Make(const char* op, const GVec3<float>& a, const GVec3<float>& b, const GVec4<float>& colour) {
    Call c;
    c.op = op;
    c.a = a;
    c.b = b;
    c.colour = colour;
    return c;
  }
  std::vector<Call> calls;

  size_t Count(const std::string& op) const {
    size_t n = 0;
    for (const Call& c : calls) n += c.op == op;
    return n;
  }
  void DrawLine(const GVec3<float>& from, const GVec3<float>& to, const GVec4<float>& colour, u32) override {
    calls.push_back(Make("line", from, to, colour));
  }
  void DrawBox(const GVec3<float>& a, const GVec3<float>& b, const GVec4<float>& colour, const GVec4<float>&,
               u32) override {
    calls.push_back(Make("box", a, b, colour));
  }
  void DrawSphere(const GVec3<float>& c, float r, const GVec4<float>& colour, const GVec4<float>& colour2, u32,
                  u32 detail) override {
    Call call = Make("sphere", c, {}, colour);
    call.colour2 = colour2;
    call.radius = r;
    call.detail = detail;
    calls.push_back(call);
  }
  void DrawCapsule(const GMat3x4<float>& frame, float r, float length, const GVec4<float>& colour,
                   const GVec4<float>& colour2, u32) override {
    Call call = Make("capsule", {}, {}, colour);
    call.colour2 = colour2;
    call.radius = r;
    call.length = length;
    call.frame = frame;
    calls.push_back(call);
  }
  void DrawBox(const GMat3x4<float>& frame, const GVec3<float>& h, const GVec4<float>& colour,
               const GVec4<float>& colour2) override {
    Call call = Make("obox", h, {}, colour);
    call.frame = frame;
    call.colour2 = colour2;
    calls.push_back(call);
  }
  void DrawQuad(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c, const GVec3<float>& d,
                const GVec4<float>& colour, const GVec4<float>& colour2) override {
    Call call = Make("quad", a, b, colour);
    call.colour2 = colour2;
    call.corners = {a, b, c, d};
    calls.push_back(call);
  }
  void DrawTriangle(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c, const GVec4<float>& colour,
                    const GVec4<float>& colour2) override {
    Call call = Make("triangle", a, b, colour);
    call.colour2 = colour2;
    call.corners = {a, b, c};
    calls.push_back(call);
  }
  // The batch is recorded when it ends, with the vertices the caller wrote.
  phy::col::TDebugVertex* BeginBatch(phy::col::EDebugPrimitive kind, u32 count) override {
    batch.assign(count, phy::col::TDebugVertex{});
    batchKind = kind;
    open = true;
    return batch.data();
  }
  void EndBatch() override {
    Call call = Make("batch", {}, {}, {});
    call.kind = batchKind;
    call.vertices = batch;
    calls.push_back(call);
    open = false;
  }
  std::vector<phy::col::TDebugVertex> batch;
  u32 batchKind = 0;
  bool open = false;

  void DrawText(const GVec3<float>& at, const char* text, u32, const GVec4<float>& colour, float, u32) override {
    Call call = Make("text", at, {}, colour);
    call.text = text;
    calls.push_back(call);
  }
};

}  // namespace qoz::test
