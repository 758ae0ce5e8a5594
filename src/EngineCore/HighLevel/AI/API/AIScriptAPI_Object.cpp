// The script package "object": scripts reach its functions and constants as object.name.
// The functions live by family in AIScriptAPI_Object_Transform.cpp, _AI.cpp and _State.cpp;
// this file holds what they share and the package's tables.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::ObjectPackage;

// The object functions in the family files share this one way from a script argument to an Object,
// so that the expected handle kind is named in a single place.
Object *AIScriptAPI::ObjectPackage::ObjectArgument(lua_State *L, int index)
{
    // static_cast checks nothing at run time. The cast is right only because the kind passed to
    // ResolveHandle is the one for objects, so the kind and the target type must change together.
    return static_cast<Object *>(ResolveHandle(L, index, kAIHandleObject));
}

namespace
{
// The two interpolate rows share this text as their fifth field and carry 1 in the last one. Their
// function pointers are still set, so the names stay in the table and old scripts that use them
// still find a function. The array has static storage because the records keep only a pointer to
// it.
const char kDeprecated[] = "Deprecated : do not use";

// The whole table, in the order scripts and tools see it.
const AIFunctionRecord kFunctions[] = {
    {"getHashCode", GetHashCode, "sHashCode", "hObject", "", 0},
    {"isEqualTo", IsEqualTo, "bYes", "hObject, hOtherObject", "", 0},
    {"isKindOf", IsKindOf, "bYes", "hObject, kType", "", 0},
    {"hasController", HasController, "bYes", "hObject, kControllerType", "", 0},
    {"getScene", GetScene, "hScene", "hObject", "", 0},
    {"getParent", GetParent, "hObject", "hObject", "", 0},
    {"setParent", SetParent, "", "hObject, hParent, bKeepGlobalTransform", "", 0},
    {"getModelName", GetModelName, "sName", "hObject", "", 0},
    {"getChildCount", GetChildCount, "nCount", "hObject", "", 0},
    {"getChildAt", GetChildAt, "hObject", "hObject, nIndex", "", 0},
    {"enableDistanceClipping", EnableDistanceClipping, "", "hObject, bEnable", "", 0},
    {"setDistanceClippingThresholds", SetDistanceClippingThresholds, "", "hObject, nInDistance, nOutDistance",
     "", 0},
    {"setDistanceClippingFadeTime", SetDistanceClippingFadeTime, "", "hObject, nTime", "", 0},
    {"enableDistanceActivation", EnableDistanceActivation, "", "hObject, bEnable", "", 0},
    {"setDistanceActivationThresholds", SetDistanceActivationThresholds, "",
     "hObject, nInDistance, nOutDistance", "", 0},
    {"enableFrustumActivation", EnableFrustumActivation, "", "hObject, bEnable", "", 0},
    {"setCanBeReflected", SetCanBeReflected, "", "hObject, bCan", "", 0},
    {"setCanBeRefracted", SetCanBeRefracted, "", "hObject, bCan", "", 0},
    {"setCanBeOccluded", SetCanBeOccluded, "", "hObject, bCan", "", 0},
    {"canBeReflected", CanBeReflected, "bCan", "hObject", "", 0},
    {"canBeRefracted", CanBeRefracted, "bCan", "hObject", "", 0},
    {"canBeOccluded", CanBeOccluded, "bCan", "hObject", "", 0},
    {"sendEvent", SendEvent, "", "hObject, sAIModelName, sEventName, ...", "", 0},
    {"sendEventImmediate", SendEventImmediate, "...", "hObject, sAIModelName, sEventName, ...", "", 0},
    {"postEvent", PostEvent, "", "hObject, nDelay, sAIModelName, sEventName, ...", "", 0},
    {"setTransformOption", SetTransformOption, "bOK", "hObject, kTransformOption, bEnable", "", 0},
    {"getTransformOption", GetTransformOption, "bEnabled", "hObject, kTransformOption", "", 0},
    {"bindTransformToParentSkeletonJoint", BindTransformToParentSkeletonJoint, "bOK", "hObject, sJointName",
     "", 0},
    {"unbindTransformFromParentSkeletonJoint", UnbindTransformFromParentSkeletonJoint, "", "hObject", "", 0},
    {"getTranslation", GetTranslation, "x, y, z", "hObject, kSpace", "", 0},
    {"getRotation", GetRotation, "x, y, z", "hObject, kSpace", "", 0},
    {"getScale", GetScale, "x, y, z", "hObject", "", 0},
    {"getDirection", GetDirection, "x, y, z", "hObject, kSpace", "", 0},
    {"getXAxis", GetXAxis, "x, y, z", "hObject, kSpace", "", 0},
    {"getYAxis", GetYAxis, "x, y, z", "hObject, kSpace", "", 0},
    {"getZAxis", GetZAxis, "x, y, z", "hObject, kSpace", "", 0},
    {"resetTranslation", ResetTranslation, "", "hObject, kSpace", "", 0},
    {"matchTranslation", MatchTranslation, "", "hObject, hOtherObject, kSpace", "", 0},
    {"setTranslation", SetTranslation, "", "hObject, nTx, nTy, nTz, kSpace", "", 0},
    {"translate", Translate, "", "hObject, nTx, nTy, nTz, kSpace", "", 0},
    {"translateTo", TranslateTo, "", "hObject, nTx, nTy, nTz, kSpace, nFactor", "", 0},
    {"resetRotation", ResetRotation, "", "hObject, kSpace", "", 0},
    {"matchRotation", MatchRotation, "", "hObject, hOtherObject, kSpace", "", 0},
    {"setRotation", SetRotation, "", "hObject, nRx, nRy, nRz, kSpace", "", 0},
    {"setRotationYPR", SetRotationYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", 0},
    {"setRotationAxisAngle", SetRotationAxisAngle, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace", "",
     0},
    {"rotate", Rotate, "", "hObject, nRx, nRy, nRz, kSpace", "", 0},
    {"rotateYPR", RotateYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace", "", 0},
    {"rotateAxisAngle", RotateAxisAngle, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace", "", 0},
    {"rotateTo", RotateTo, "", "hObject, nRx, nRy, nRz, kSpace, nFactor", "", 0},
    {"rotateToYPR", RotateToYPR, "", "hObject, nYaw, nPitch, nRoll, kSpace, nFactor", "", 0},
    {"rotateToAxisAngle", RotateToAxisAngle, "", "hObject, nAxisX, nAxisY, nAxisZ, nAngle, kSpace, nFactor",
     "", 0},
    {"rotateAround", RotateAround, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace", "", 0},
    // The factor is not read: the turn is made at once, as rotateAround makes it.
    {"rotateAroundTo", RotateAround, "", "hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace, nFactor", "", 1},
    {"lookAt", LookAt, "", "hObject, nPx, nPy, nPz, kSpace, nFactor", "", 0},
    {"lookAtWithUp", LookAtWithUp, "", "hObject, nPx, nPy, nPz, nUx, nUy, nUz, kSpace, nFactor", "", 0},
    {"setUniformScale", SetUniformScale, "", "hObject, nScale", "", 0},
    {"setScale", SetScale, "", "hObject, nSx, nSy, nSz", "", 0},
    {"setVisible", SetVisible, "", "hObject, bVisible", "", 0},
    {"isVisible", IsVisible, "bVisible", "hObject", "", 0},
    {"isActive", IsActive, "bActive", "hObject", "", 0},
    {"forceInactive", ForceInactive, "", "hObject, bForce, bRecursive", "", 0},
    {"getDistanceToObject", GetDistanceToObject, "nDistance", "hObject, hOtherObject", "", 0},
    {"getBoundingSphereRadius", GetBoundingSphereRadius, "nRadius", "hObject", "", 0},
    {"getBoundingSphereCenter", GetBoundingSphereCenter, "x, y, z", "hObject", "", 0},
    {"getBoundingBoxMin", GetBoundingBoxMin, "x, y, z", "hObject", "", 0},
    {"getBoundingBoxMax", GetBoundingBoxMax, "x, y, z", "hObject", "", 0},
    {"addAIModel", AddAIModel, "bOK", "hObject, sAIModel", "", 0},
    {"removeAIModel", RemoveAIModel, "", "hObject, sAIModel", "", 0},
    {"getAIModelCount", GetAIModelCount, "nCount", "hObject", "", 0},
    {"getAIModelNameAt", GetAIModelNameAt, "sName", "hObject, nIndex", "", 0},
    {"hasAIModel", HasAIModel, "bYes", "hObject, sAIModel", "", 0},
    {"hasAIEventHandler", HasAIEventHandler, "bYes", "hObject, sAIModel, sHandler", "", 0},
    {"getAIVariable", GetAIVariable, "vValue", "hObject, sAIModel, sVariable", "", 0},
    {"setAIVariable", SetAIVariable, "bOK", "hObject, sAIModel, sVariable, vValue", "", 0},
    {"getAIState", GetAIState, "sState", "hObject, sAIModel", "", 0},
    {"setSoundBank", SetSoundBank, "bOK", "hObject, sSoundBank", "", 0},
    {"setAnimBank", SetAnimBank, "bOK", "hObject, sAnimBank", "", 0},
    {"transformVector", TransformVector, "x, y, z", "hObject, nVx, nVy, nVz, kSrcSpace, kDstSpace", "", 0},
    {"transformPoint", TransformPoint, "x, y, z", "hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace", "", 0},
    {"interpolateTranslation", InterpolateTranslation, "", "", kDeprecated, 1},
    {"interpolateRotation", InterpolateRotation, "", "", kDeprecated, 1},
};

// The spaces, the attribute bits of isKindOf, the controllers of hasController and the
// inheritance options of setTransformOption.
const AIConstantRecord kConstants[] = {
    {"kGlobalSpace", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kParentSpace", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kLocalSpace", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kTypeDummy", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kTypeCamera", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kTypeGroup", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kTypeLight", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kTypeSfx", AIConstantRecord::kTypeNumber, 8.0f, 0},
    {"kTypeShape", AIConstantRecord::kTypeNumber, 16.0f, 0},
    {"kTypeSensor", AIConstantRecord::kTypeNumber, 32.0f, 0},
    {"kTypeOccluder", AIConstantRecord::kTypeNumber, 64.0f, 1},
    {"kTypeCollider", AIConstantRecord::kTypeNumber, 128.0f, 0},
    {"kTypeReflector", AIConstantRecord::kTypeNumber, 256.0f, 0},
    {"kTypeProjector", AIConstantRecord::kTypeNumber, 512.0f, 0},
    {"kControllerTypeAny", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kControllerTypeAI", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kControllerTypeAnimation", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kControllerTypeDynamics", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kControllerTypeNavigation", AIConstantRecord::kTypeNumber, 4.0f, 0},
    {"kControllerTypeSound", AIConstantRecord::kTypeNumber, 5.0f, 0},
    {"kTransformOptionInheritsParentTranslation", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kTransformOptionInheritsParentRotation", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kTransformOptionInheritsParentScale", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kTransformOptionTranslationAffectedByParentRotation", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kTransformOptionTranslationAffectedByParentScale", AIConstantRecord::kTypeNumber, 4.0f, 0},
};

// Presents the two constant tables through the package interface: a caller asks for a count, then
// fetches the records by index from 0 to count - 1. The class has no data members of its own, so
// all it answers comes from the tables, and adding a function or constant means adding a row and
// nothing here.
class AIScriptAPI_Object final : public AIScriptPackage
{
  public:
    // Lua names are case-sensitive, so scripts must write this prefix in lower case, exactly as it
    // stands here. Changing it would break each script that calls the package.
    const char *GetName() const override { return "object"; }
    // The size of the whole array divided by the size of one row gives the number of rows. This
    // works only while kFunctions is a true array in this file; through a pointer the division
    // would give a meaningless number.
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    // The table has 25 rows, so the valid indexes run from 0 (kGlobalSpace) to 24
    // (kTransformOptionTranslationAffectedByParentScale).
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    // The caller must keep the index below GetFunctionCount. The record belongs to the static
    // table: it may be kept for the whole run and must not be freed. An index is only a position,
    // so a row inserted in the middle shifts all later ones. Nor does the function pointer
    // identify a row, since rotateAround and rotateAroundTo share RotateAround.
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    // The index must be below GetConstantCount, and it is the row's position, not the constant's
    // value: index 6 gives kTypeLight, whose value is 4. Values repeat between groups, so a value
    // alone does not tell which constant was meant: 0 is kGlobalSpace, kTypeDummy,
    // kControllerTypeAny and kTransformOptionInheritsParentTranslation. The values are floats,
    // which hold these small whole numbers exactly, the bit 512 of kTypeProjector included.
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

// The single instance of the package. The unnamed namespace keeps its name local to this file, so
// the network package can call its own instance the same without a clash at link time.
AIScriptAPI_Object package;
} // namespace

// The instance and its class are hidden in the unnamed namespace, so other files reach the package
// through this function and see only the AIScriptPackage interface.
AIScriptPackage *AIScriptAPI::GetObjectPackage()
{
    // Each call gives the same address. The object has static storage, so the caller does not own
    // it and must not delete it.
    return &package;
}
