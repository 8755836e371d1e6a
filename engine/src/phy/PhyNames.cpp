#include "phy/PhyNames.h"

namespace qoz::phy::names {

// Tree structure of a physics resource.
qot::HashStringConst kScene("Scene");
qot::HashStringConst kVisuals("Visuals");
qot::HashStringConst kChilds("Childs");
qot::HashStringConst kPhy("phy");

// Descriptor names.
qot::HashStringConst kPhyGeom_Descriptor("phyGeom_Descriptor");
qot::HashStringConst kPhyCPS_Descriptor("phyCPS_Descriptor");
qot::HashStringConst kPhyCRS_Descriptor("phyCRS_Descriptor");
qot::HashStringConst kPhyRigid_Descriptor("phyRigid_Descriptor");
qot::HashStringConst kPhyJoint_Descriptor("phyJoint_Descriptor");

// Flags.
qot::HashStringConst kIs_ground("is_ground");
qot::HashStringConst kIs_static("is_static");
qot::HashStringConst kIs_boundary("is_boundary");
qot::HashStringConst kRequires_ccd("requires_ccd");
qot::HashStringConst kCan_freeze("can_freeze");
qot::HashStringConst kIs_disabled("is_disabled");

// Pose and shape.
qot::HashStringConst kPos("pos");
qot::HashStringConst kRot("rot");
qot::HashStringConst kShape("shape");
qot::HashStringConst kPlane("plane");
qot::HashStringConst kPoint("point");
qot::HashStringConst kNormal("normal");
qot::HashStringConst kIs_halfspace("is_halfspace");
qot::HashStringConst kSphere("sphere");
qot::HashStringConst kRadius("radius");
qot::HashStringConst kPosquat_s2p("posquat_s2p");
qot::HashStringConst kCapsule("capsule");
qot::HashStringConst kHeight("height");
qot::HashStringConst kBox("box");
qot::HashStringConst kHalf_sizes("half_sizes");
qot::HashStringConst kMesh("mesh");

// Material and filtering.
qot::HashStringConst kMtl_id("mtl_id");
qot::HashStringConst kInherit("inherit");
qot::HashStringConst kCollision_class("collision_class");
qot::HashStringConst kCollision_filter("collision_filter");
qot::HashStringConst kIntersection_class("intersection_class");
qot::HashStringConst kIntersection_filter("intersection_filter");
qot::HashStringConst kIntersection_response("intersection_response");
qot::HashStringConst kInternal_collisions("internal_collisions");
qot::HashStringConst kExternal_collisions("external_collisions");

// Constrained rigid system.
qot::HashStringConst kArray_rigids("array_rigids");
qot::HashStringConst kArray_joints("array_joints");
qot::HashStringConst kFixed_dt("fixed_dt");
qot::HashStringConst kVel_iter("vel_iter");
qot::HashStringConst kVel_subiter("vel_subiter");
qot::HashStringConst kPos_iter("pos_iter");
qot::HashStringConst kLinear_drag("linear_drag");
qot::HashStringConst kAngular_drag("angular_drag");
qot::HashStringConst kPriority("priority");
qot::HashStringConst kName("name");

// Rigid body.
qot::HashStringConst kLocal_inertia("local_inertia");
qot::HashStringConst kMass("mass");
qot::HashStringConst kDensity("density");

// Joint.
qot::HashStringConst kFrame_pq("frame_pq");
qot::HashStringConst kObject_id_1("object_id_1");
qot::HashStringConst kObject_id_2("object_id_2");
qot::HashStringConst kCollision_mode("collision_mode");
qot::HashStringConst kPos_joint_type("pos_joint_type");
qot::HashStringConst kRot_joint_type("rot_joint_type");
qot::HashStringConst kJoint_flags("joint_flags");
qot::HashStringConst kMax_force("max_force");
qot::HashStringConst kMax_torque("max_torque");
qot::HashStringConst kLinear_ks("linear_ks");
qot::HashStringConst kAngular_ks("angular_ks");
qot::HashStringConst kLinear_kd("linear_kd");
qot::HashStringConst kAngular_kd("angular_kd");
qot::HashStringConst kBreak_force("break_force");
qot::HashStringConst kBreak_torque("break_torque");
qot::HashStringConst kRot_limits_min("rot_limits_min");
qot::HashStringConst kRot_limits_max("rot_limits_max");

// Joint property table ("collision_mode" is shared with the descriptor keys).
qot::HashStringConst kBegin_common("begin_common");
qot::HashStringConst kEnd_common("end_common");
qot::HashStringConst kFeatureFlags("FeatureFlags");
qot::HashStringConst kFramePQ("FramePQ");
qot::HashStringConst kPosX_Limit("PosX_Limit");
qot::HashStringConst kPosY_Limit("PosY_Limit");
qot::HashStringConst kPosZ_Limit("PosZ_Limit");
qot::HashStringConst kRotX_Limit("RotX_Limit");
qot::HashStringConst kRotY_Limit("RotY_Limit");
qot::HashStringConst kRotZ_Limit("RotZ_Limit");
qot::HashStringConst kPosX_Elasticity("PosX_Elasticity");
qot::HashStringConst kPosY_Elasticity("PosY_Elasticity");
qot::HashStringConst kPosZ_Elasticity("PosZ_Elasticity");
qot::HashStringConst kRotX_Elasticity("RotX_Elasticity");
qot::HashStringConst kRotY_Elasticity("RotY_Elasticity");
qot::HashStringConst kRotZ_Elasticity("RotZ_Elasticity");
qot::HashStringConst kPosX_Damping("PosX_Damping");
qot::HashStringConst kPosY_Damping("PosY_Damping");
qot::HashStringConst kPosZ_Damping("PosZ_Damping");
qot::HashStringConst kRotX_Damping("RotX_Damping");
qot::HashStringConst kRotY_Damping("RotY_Damping");
qot::HashStringConst kRotZ_Damping("RotZ_Damping");
qot::HashStringConst kPosX_Motor("PosX_Motor");
qot::HashStringConst kPosY_Motor("PosY_Motor");
qot::HashStringConst kPosZ_Motor("PosZ_Motor");
qot::HashStringConst kRotX_Motor("RotX_Motor");
qot::HashStringConst kRotY_Motor("RotY_Motor");
qot::HashStringConst kRotZ_Motor("RotZ_Motor");
qot::HashStringConst kPosX_Breaking("PosX_Breaking");
qot::HashStringConst kPosY_Breaking("PosY_Breaking");
qot::HashStringConst kPosZ_Breaking("PosZ_Breaking");
qot::HashStringConst kRotX_Breaking("RotX_Breaking");
qot::HashStringConst kRotY_Breaking("RotY_Breaking");
qot::HashStringConst kRotZ_Breaking("RotZ_Breaking");
qot::HashStringConst kBegin_flimits("begin_flimits");
qot::HashStringConst kEnd_flimits("end_flimits");
qot::HashStringConst kMaxForce("MaxForce");
qot::HashStringConst kMaxTorque("MaxTorque");
qot::HashStringConst kBegin_damping("begin_damping");
qot::HashStringConst kEnd_damping("end_damping");
qot::HashStringConst kLinearKd("LinearKd");
qot::HashStringConst kAngularKd("AngularKd");
qot::HashStringConst kBegin_elasticity("begin_elasticity");
qot::HashStringConst kEnd_elasticity("end_elasticity");
qot::HashStringConst kLinearKs("LinearKs");
qot::HashStringConst kAngularKs("AngularKs");
qot::HashStringConst kBegin_motor("begin_motor");
qot::HashStringConst kEnd_motor("end_motor");
qot::HashStringConst kTargetPQ("TargetPQ");
qot::HashStringConst kTargetVel("TargetVel");
qot::HashStringConst kTargetVelRot("TargetVelRot");
qot::HashStringConst kBegin_breaking("begin_breaking");
qot::HashStringConst kEnd_breaking("end_breaking");
qot::HashStringConst kBreakForce("BreakForce");
qot::HashStringConst kBreakTorque("BreakTorque");

}  // namespace qoz::phy::names
