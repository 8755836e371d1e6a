#pragma once
// The block of correction factors a rigid system shares with all its joints.
namespace qoz::phy {

struct TJointSettings {
  // Share of a position error that projection removes ("JRP").
  float mJRP = 0.25f;
  // Share of a rotation error that projection removes ("JRR").
  float mJRR = 0.25f;
  // Error reduction of the velocity rows ("JERP").
  float mJERP = 0.25f;
  // JERP over the fixed step: the bias rate every joint row adds (error x rate).
  float mJERPOverDt = 0.0f;
};

}  // namespace qoz::phy
