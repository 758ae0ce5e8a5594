// The native API as a whole: which slots hold a callback (one row each below), that the
// engine fills a new table and a plug-in's table alike, that every slot's name in the
// generated table names a function of its script package, and a sweep that calls every
// callback with a handle that names nothing and nil everywhere else. Each callback added to
// the engine adds its row here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/NetworkServerTable.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
// The families of the frame, as the rows name them: a call that reads engine state and no
// handle; a computation of its arguments alone; a callback that does nothing; a getter of
// what a handle names; a setter through a handle; a constructor, whose sweep with a current
// game gives a new handle and without one nil; a call on the current game or its current
// user, whose sweep gives its neutral results without a game and with one as many results.
enum NativeFamily
{
    // The sweep has no branch for this family: a row here must give its neutral text in both
    // rounds, with a game and without one, unless that text is "n?" or null. A call whose answer
    // changes with the current game therefore cannot keep this family and belongs to
    // kFamilyCurrentGame instead.
    kFamilyEngineState,
    // The one family whose expected count can differ between the rounds. With a game only the
    // number of results is compared with resultCount, since the values depend on the game; without
    // one the neutral text must match and also gives the count. hud.isActionRunning has
    // resultCount 1 and neutral "", so it must write one result with a game and none without.
    kFamilyCurrentGame,
    // The sweep hands these callbacks a handle first and nil after it, so the neutral text shows
    // what the function makes of arguments that are not numbers or strings. math.acos expects
    // "n90", the arc cosine of 0 in degrees, and math.pow expects "n1", which is 0 to the power 0.
    // The result must not change with the game.
    kFamilyComputation,
    // Two rows use this, application_Slot96 and debug_drawLine. Both must return 0 and write
    // nothing, and debug.drawLine must do so even when handed ten arguments. A row whose callback
    // starts to do something needs another family, although the sweep itself would judge it in the
    // same way.
    kFamilyInert,
    // The name marks the kind of call for the reader; the sweep judges getters and setters alike.
    // Calls that create something through a handle and report on it, such as mesh.addSubset with
    // "b0", are listed here too, and so are a few that return nothing, such as pixelmap.getPixels
    // with 0 results.
    kFamilyHandleGetter,
    // A setter usually has resultCount 0 and neutral "", but not by rule: xml.appendElementChild
    // gives "nil" and user.setViewport gives "b0" when the handle names nothing. As the handle
    // misses in the sweep, these rows check that the call changes nothing it reports on and still
    // returns its declared number of results.
    kFamilyHandleSetter,
    // Four rows use this: table, hashtable and xml newInstance, and application.createUser. With a
    // game the sweep accepts any text that starts with "h", because the number of a new handle
    // depends on how many were given before it. Without a game the neutral "nil" must match
    // exactly.
    kFamilyConstructor,
};

// One expected slot. The rows are written as positional initialisers, so the order of the fields
// here is the order of the columns in the table, and a new field in the middle would shift each
// row. The structure holds plain values and string literals only, so pointers to the rows can be
// handed around without any ownership.
struct NativeAPIRow
{
    // Not a slot number: PluginEngineAPITable::FindSlot turns it into one, and gives 0 for an
    // identifier it does not know. Rows can thus stand in any order with respect to the slots, and
    // each test that needs the callback or the printable name of a row goes through FindSlot
    // first.
    NativeAPIIdentifier identifier;
    // Chooses how the sweep judges what was written. Only kFamilyConstructor and
    // kFamilyCurrentGame change the outcome; the other five values lead to the same comparison
    // with the neutral text, so a wrong choice among those five would not make a test fail.
    NativeFamily family;
    // The arguments of the script function, and the results the callback writes.
    u32 argCount;
    // Signed because it is compared with the int that the callback returns. It must stay within
    // the 32 result values the sweep provides; the largest here is 9, for
    // scene.getFirstHitColliderEx. For a row with a neutral text it should equal the number of
    // words in it, except where a current-game call gives fewer results without a game.
    int resultCount;
    // What the sweep's call writes, each result as NativeDescribe gives it, joined by " "
    // (for a constructor, without a current game); "n?" is any one number, for a value of
    // the engine's state that the sweep does not fix; null for what depends on the machine
    // and the clock, of which only the count is checked.
    const char *neutral;
};

// The sweep walks the rows in this order, four times each: two rounds, each with two first
// handles, so 1,442 rows make 5,768 calls. State in the engine and kernel carries over from row to
// row, which is why the place of a row can matter: network.setCurrentServer stands before
// server.getStatus, whose expected value depends on it. Example of a row: math.vectorAdd takes 6
// arguments and writes 3 results, "n0 n0 n0".
const NativeAPIRow kNativeAPIRows[] = {
    {kNativeAPI_application_Slot96, kFamilyInert, 0, 0, ""},
    {kNativeAPI_debug_drawLine, kFamilyInert, 10, 0, ""},
    {kNativeAPI_debug_getFailedToCompileShaderList, kFamilyEngineState, 0, 1, "s"},
    {kNativeAPI_debug_getCompiledShaderList, kFamilyEngineState, 0, 1, "s"},
    {kNativeAPI_debug_getEstimatedShaderVariations, kFamilyEngineState, 1, 1, "s"},
    {kNativeAPI_debug_compileShaderList, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_math_clamp, kFamilyComputation, 3, 1, "n0"},
    {kNativeAPI_math_interpolate, kFamilyComputation, 3, 1, "n0"},
    {kNativeAPI_math_sin, kFamilyComputation, 1, 1, "n0"},
    {kNativeAPI_math_acos, kFamilyComputation, 1, 1, "n90"},
    {kNativeAPI_math_min, kFamilyComputation, 2, 1, "n0"},
    {kNativeAPI_math_max, kFamilyComputation, 2, 1, "n0"},
    {kNativeAPI_math_roundToNearestPowerOfTwo, kFamilyComputation, 1, 1, "n2"},
    {kNativeAPI_math_evaluateBSpline, kFamilyComputation, 5, 1, "n0"},
    {kNativeAPI_math_evaluateBezier, kFamilyComputation, 5, 1, "n0"},
    {kNativeAPI_math_evaluateCatmullRom, kFamilyComputation, 5, 1, "n0"},
    {kNativeAPI_math_vectorAdd, kFamilyComputation, 6, 3, "n0 n0 n0"},
    {kNativeAPI_math_vectorSubtract, kFamilyComputation, 6, 3, "n0 n0 n0"},
    {kNativeAPI_math_vectorDotProduct, kFamilyComputation, 6, 1, "n0"},
    {kNativeAPI_math_vectorCrossProduct, kFamilyComputation, 6, 3, "n0 n0 n0"},
    {kNativeAPI_math_vectorScale, kFamilyComputation, 4, 3, "n0 n0 n0"},
    {kNativeAPI_math_vectorInterpolate, kFamilyComputation, 7, 3, "n0 n0 n0"},
    {kNativeAPI_math_vectorReflect, kFamilyComputation, 6, 3, "n0 n0 n0"},
    {kNativeAPI_table_isEmpty, kFamilyHandleGetter, 1, 1, "b1"},
    {kNativeAPI_table_getSize, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_table_getLast, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_table_getFirst, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_table_empty, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_table_removeLast, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_table_removeFirst, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_table_contains, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_table_shuffle, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_table_reverse, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_table_swap, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_table_newInstance, kFamilyConstructor, 0, 1, "nil"},
    {kNativeAPI_table_copy, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hashtable_isEmpty, kFamilyHandleGetter, 1, 1, "b1"},
    {kNativeAPI_hashtable_getSize, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hashtable_get, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_hashtable_getIndex, kFamilyHandleGetter, 2, 1, "n-1"},
    {kNativeAPI_hashtable_set, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hashtable_empty, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hashtable_add, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hashtable_remove, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hashtable_contains, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hashtable_newInstance, kFamilyConstructor, 0, 1, "nil"},
    {kNativeAPI_hashtable_copy, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_string_isEmpty, kFamilyComputation, 1, 1, "b1"},
    {kNativeAPI_string_getLength, kFamilyComputation, 1, 1, "n0"},
    {kNativeAPI_string_format, kFamilyComputation, 1, 1, "s"},
    {kNativeAPI_string_replace, kFamilyComputation, 3, 1, "s"},
    {kNativeAPI_string_contains, kFamilyComputation, 2, 1, "b1"},
    {kNativeAPI_string_explode, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_string_lower, kFamilyComputation, 1, 1, "s"},
    {kNativeAPI_string_upper, kFamilyComputation, 1, 1, "s"},
    {kNativeAPI_string_toNumber, kFamilyComputation, 1, 1, "nil"},
    {kNativeAPI_string_crc32, kFamilyComputation, 1, 1, "s00000000"},
    {kNativeAPI_string_md5, kFamilyComputation, 1, 1, "sd41d8cd98f00b204e9800998ecf8427e"},
    {kNativeAPI_string_sha1, kFamilyComputation, 1, 1, "sda39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {kNativeAPI_string_reverse, kFamilyComputation, 1, 1, "s"},
    {kNativeAPI_string_compare, kFamilyComputation, 2, 1, "n0"},
    {kNativeAPI_string_encodeHTML, kFamilyComputation, 1, 1, "s"},
    {kNativeAPI_string_decodeHTML, kFamilyComputation, 1, 1, "s"},
    {kNativeAPI_string_encodeURL, kFamilyComputation, 1, 1, "s"},
    {kNativeAPI_string_decodeURL, kFamilyComputation, 1, 1, "s"},
    {kNativeAPI_string_encodeBase64, kFamilyComputation, 2, 1, "s"},
    {kNativeAPI_string_hmacsha1, kFamilyComputation, 2, 1, "sfbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
    {kNativeAPI_xml_getRootElement, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_xml_getElementName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_xml_setElementName, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_xml_getElementValue, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_xml_setElementValue, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_xml_getElementChildCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_xml_getElementChildAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_xml_getElementAttributeCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_xml_getElementAttributeAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_xml_getElementAttributeWithName, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_xml_getElementParent, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_xml_getElementFirstChild, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_xml_getElementNextSibling, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_xml_getElementFirstChildWithName, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_xml_getElementNextSiblingWithName, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_xml_appendElementChild, kFamilyHandleSetter, 3, 1, "nil"},
    {kNativeAPI_xml_appendElementChildElement, kFamilyHandleSetter, 2, 1, "nil"},
    {kNativeAPI_xml_insertElementChildElementAt, kFamilyHandleSetter, 3, 1, "nil"},
    {kNativeAPI_xml_removeElementChildAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_xml_removeElementChild, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_xml_appendElementAttribute, kFamilyHandleSetter, 3, 1, "nil"},
    {kNativeAPI_xml_removeElementAttributeAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_xml_removeElementAttribute, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_xml_getAttributeName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_xml_setAttributeName, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_xml_getAttributeValue, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_xml_setAttributeValue, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_xml_empty, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_xml_toString, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_xml_createFromString, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_xml_send, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_xml_getSendStatus, kFamilyHandleGetter, 1, 1, "n-1"},
    {kNativeAPI_xml_getReceiveStatus, kFamilyHandleGetter, 1, 1, "n-1"},
    {kNativeAPI_xml_newInstance, kFamilyConstructor, 0, 1, "nil"},
    {kNativeAPI_xml_copy, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_xml_createFromResource, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_xml_insertElementChildAt, kFamilyHandleSetter, 4, 1, "nil"},
    {kNativeAPI_xml_receive, kFamilyHandleSetter, 3, 1, "b0"},
    {kNativeAPI_group_getSubObjectCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_object_getHashCode, kFamilyHandleGetter, 1, 1, "s000000"},
    {kNativeAPI_object_isEqualTo, kFamilyHandleGetter, 2, 1, "b1"},
    {kNativeAPI_object_isKindOf, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_object_hasController, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_object_getScene, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_object_getParent, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_object_getModelName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_object_enableDistanceClipping, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_setDistanceClippingThresholds, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_object_setDistanceClippingFadeTime, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_setCanBeReflected, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_setCanBeRefracted, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_getTransformOption, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_object_getTranslation, kFamilyHandleGetter, 2, 3, "n0 n0 n0"},
    {kNativeAPI_object_getRotation, kFamilyHandleGetter, 2, 3, "n0 n0 n0"},
    {kNativeAPI_object_getScale, kFamilyHandleGetter, 1, 3, "n1 n1 n1"},
    {kNativeAPI_object_getDirection, kFamilyHandleGetter, 2, 3, "n0 n0 n0"},
    {kNativeAPI_object_getXAxis, kFamilyHandleGetter, 2, 3, "n0 n0 n0"},
    {kNativeAPI_object_resetTranslation, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_setTranslation, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_object_translate, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_object_getYAxis, kFamilyHandleGetter, 2, 3, "n0 n0 n0"},
    {kNativeAPI_object_getZAxis, kFamilyHandleGetter, 2, 3, "n0 n0 n0"},
    {kNativeAPI_object_getDistanceToObject, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_object_isActive, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_object_setVisible, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_getBoundingBoxMin, kFamilyHandleGetter, 1, 3,
     "n3.40282e+38 n3.40282e+38 n3.40282e+38"},
    {kNativeAPI_object_getAIModelCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_object_getChildCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_object_enableDistanceActivation, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_setDistanceActivationThresholds, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_object_enableFrustumActivation, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_unbindTransformFromParentSkeletonJoint, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_object_retainPointer, kFamilyHandleGetter, 1, 0, ""},
    {kNativeAPI_object_getHandleFromPointer, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_object_releasePointer, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_object_forceInactive, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_object_setCanBeOccluded, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_canBeOccluded, kFamilyHandleGetter, 1, 1, "b0"},
    // shape, mesh and pixelmap
    {kNativeAPI_shape_setMeshOpacity, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_shape_getMeshOpacity, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_shape_getMeshSubsetCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_shape_setMeshMaterial, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_shape_enableMeshFrustumCulling, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_shape_getMeshSubsetMaterialEmissiveOverride, kFamilyHandleGetter, 2, 4, "n0 n0 n0 n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialAmbientOverride, kFamilyHandleGetter, 2, 4, "n0 n0 n0 n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialDiffuseOverride, kFamilyHandleGetter, 2, 4, "n0 n0 n0 n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialSpecularOverride, kFamilyHandleGetter, 2, 4, "n0 n0 n0 n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialOpacityOverride, kFamilyHandleGetter, 2, 2, "n1 n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialOpacityThresholdOverride, kFamilyHandleGetter, 2, 2, "n0 n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectIntensityOverride, kFamilyHandleGetter, 2, 2, "n1 n0"},
    {kNativeAPI_shape_overrideMeshMaterialEffectMap0, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_overrideMeshMaterialEffectMap1, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_overrideMeshMaterialNormalMap, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_overrideMeshMaterialSpecularMap, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0AdditionalUVOffset, kFamilyHandleGetter, 2, 2, "n0 n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0AdditionalUVScale, kFamilyHandleGetter, 2, 2, "n1 n1"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0AdditionalUVRotation, kFamilyHandleGetter, 2, 3,
     "n0 n0 n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1AdditionalUVOffset, kFamilyHandleGetter, 2, 2, "n0 n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1AdditionalUVScale, kFamilyHandleGetter, 2, 2, "n1 n1"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1AdditionalUVRotation, kFamilyHandleGetter, 2, 3,
     "n0 n0 n0"},
    {kNativeAPI_shape_getMesh, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_shape_getMeshName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_shape_getMeshTriangleCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_shape_getMeshVertexCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_shape_getSkeletonName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_shape_getSkeletonJointCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_shape_createRuntimeMesh, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_shape_overrideSkeletonJointTranslation, kFamilyHandleSetter, 7, 0, ""},
    {kNativeAPI_shape_overrideSkeletonJointRotation, kFamilyHandleSetter, 7, 0, ""},
    {kNativeAPI_shape_setSkeletonJointCustomScale, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_shape_getSkeletonJointTranslation, kFamilyHandleGetter, 3, 3, "nil nil nil"},
    {kNativeAPI_shape_getSkeletonJointRotation, kFamilyHandleGetter, 3, 3, "nil nil nil"},
    {kNativeAPI_shape_getSkeletonJointXAxis, kFamilyHandleGetter, 3, 3, "nil nil nil"},
    {kNativeAPI_shape_getSkeletonJointYAxis, kFamilyHandleGetter, 3, 3, "nil nil nil"},
    {kNativeAPI_shape_getSkeletonJointZAxis, kFamilyHandleGetter, 3, 3, "nil nil nil"},
    {kNativeAPI_shape_getSkeletonJointParentJointName, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_shape_addSkeletonCloneModifier, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_shape_addCurve, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_shape_getCurveCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_shape_getCurvePointCount, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_shape_getCurvePoint, kFamilyHandleGetter, 3, 3, "n0 n0 n0"},
    {kNativeAPI_shape_getCurveStartColor, kFamilyHandleGetter, 2, 3, "n0 n0 n0"},
    {kNativeAPI_shape_getCurveEndColor, kFamilyHandleGetter, 2, 3, "n0 n0 n0"},
    {kNativeAPI_shape_setMeshOption, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_getMeshOption, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_shape_setSkeletonJointInheritsParentUniformScale, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_getMeshSubsetMaterialShininessOverride, kFamilyHandleGetter, 2, 2, "n1 n0"},
    {kNativeAPI_shape_setMeshLightMaskBit, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_getMeshLightMaskBit, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_shape_setMeshProjectorMaskBit, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_getMeshProjectorMaskBit, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_mesh_getSubsetCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_mesh_getSubsetVertexCount, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_mesh_getSubsetIndexCount, kFamilyHandleGetter, 3, 1, "n0"},
    {kNativeAPI_mesh_getSubsetLODCount, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_mesh_addSubset, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_mesh_removeSubset, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_mesh_createSubsetVertexBuffer, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_mesh_destroySubsetVertexBuffer, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_mesh_createSubsetIndexBuffer, kFamilyHandleGetter, 4, 1, "b0"},
    {kNativeAPI_mesh_destroySubsetIndexBuffer, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_mesh_lockSubsetVertexBuffer, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_mesh_unlockSubsetVertexBuffer, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_mesh_lockSubsetIndexBuffer, kFamilyHandleGetter, 4, 1, "b0"},
    {kNativeAPI_mesh_unlockSubsetIndexBuffer, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_mesh_setSubsetVertexPosition, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_mesh_getSubsetVertexPosition, kFamilyHandleGetter, 3, 3, "n0 n0 n0"},
    {kNativeAPI_mesh_setSubsetVertexNormal, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_mesh_getSubsetVertexNormal, kFamilyHandleGetter, 3, 3, "n0 n0 n0"},
    {kNativeAPI_mesh_setSubsetVertexTexCoord, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_mesh_getSubsetVertexTexCoord, kFamilyHandleGetter, 4, 2, "n0 n0"},
    {kNativeAPI_mesh_setSubsetIndexValue, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_mesh_getSubsetIndexValue, kFamilyHandleGetter, 4, 1, "nil"},
    {kNativeAPI_mesh_getResourceHandle, kFamilyEngineState, 1, 1, "nil"},
    {kNativeAPI_mesh_setSubsetVertexBufferDynamic, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_mesh_isSubsetVertexBufferDynamic, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_mesh_setSubsetIndexBufferDynamic, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_mesh_isSubsetIndexBufferDynamic, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_mesh_computeSubsetVertexNormals, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_mesh_computeSubsetVertexTangents, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_mesh_updateBoundingVolumes, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_mesh_destroySubsetIndexBuffers, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_mesh_morphSubsetVertexPositions, kFamilyHandleSetter, 7, 0, ""},
    {kNativeAPI_mesh_morphSubsetVertexNormals, kFamilyHandleSetter, 7, 0, ""},
    {kNativeAPI_mesh_morphSubsetVertexTangents, kFamilyHandleSetter, 7, 0, ""},
    {kNativeAPI_mesh_morphSubsetVertexPositionsAbsolute, kFamilyHandleSetter, 7, 0, ""},
    {kNativeAPI_pixelmap_getResourceHandle, kFamilyEngineState, 1, 1, "nil"},
    {kNativeAPI_pixelmap_getWidth, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_pixelmap_getHeight, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_pixelmap_lock, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_pixelmap_unlock, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_pixelmap_setPixel, kFamilyHandleSetter, 7, 0, ""},
    {kNativeAPI_pixelmap_getPixel, kFamilyHandleGetter, 3, 4, "nil nil nil nil"},
    {kNativeAPI_pixelmap_setPixels, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_pixelmap_getPixels, kFamilyHandleGetter, 1, 0, ""},
    {kNativeAPI_pixelmap_createBrushFromTexture, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_pixelmap_destroyBrush, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_pixelmap_getBrushCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_pixelmap_getBrushOrigin, kFamilyHandleGetter, 2, 2, "nil nil"},
    {kNativeAPI_pixelmap_setBrushOrigin, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_pixelmap_getBrushWidth, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_pixelmap_getBrushHeight, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_pixelmap_setPenColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_pixelmap_setPenBrush, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_pixelmap_setPenMode, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_pixelmap_setFillColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_pixelmap_setFillBrush, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_pixelmap_setFillMode, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_pixelmap_setBlendMode, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_pixelmap_drawPoint, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_pixelmap_drawLine, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_pixelmap_drawRectangle, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_pixelmap_saveToTexture, kFamilyHandleGetter, 2, 1, "b0"},
    // user
    {kNativeAPI_user_getID, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_user_isLocal, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_user_getRenderPriority, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_user_isRenderingEnabled, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_user_getClearMode, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_user_getViewport, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_user_getAIModelCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_user_getLocalSoundSourceReferenceDistance, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_user_getLocalSoundSourceRolloffFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_user_getEnvironmentStatus, kFamilyHandleGetter, 1, 1, "n1"},
    {kNativeAPI_user_getEnvironmentSaveResult, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_user_getEnvironmentLoadResult, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_user_getEnvironmentVariableCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_user_getEnvironmentName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_user_getEnvironmentTitle, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_user_getEnvironmentDescription, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_user_getScenePreloadingStatus, kFamilyHandleGetter, 1, 1, "n-1"},
    {kNativeAPI_user_getMainObject, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_user_getScene, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_user_getSceneName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_user_getActiveCamera, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_user_getLocalSoundSourceObject, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_user_setRenderPriority, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_user_enableRendering, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_user_setClearMode, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_user_setViewport, kFamilyHandleSetter, 5, 1, "b0"},
    {kNativeAPI_user_setLocalSoundSourceReferenceDistance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_user_setLocalSoundSourceRolloffFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_user_setLocalSoundSourceObject, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_user_setActiveCamera, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_user_saveEnvironment, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_user_clearEnvironment, kFamilyHandleSetter, 1, 1, "b0"},
    {kNativeAPI_user_getMainCamera, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_user_addAIModel, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_user_removeAIModel, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_user_hasAIModel, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_user_hasAIEventHandler, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_user_setAIVariable, kFamilyHandleSetter, 4, 1, "b0"},
    {kNativeAPI_user_setEnvironmentVariable, kFamilyHandleSetter, 3, 1, "b0"},
    {kNativeAPI_user_unsetEnvironmentVariable, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_user_getEnvironmentVariableStatus, kFamilyHandleGetter, 2, 1, "n1"},
    {kNativeAPI_user_setEnvironmentName, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_user_setEnvironmentTitle, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_user_setEnvironmentDescription, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_user_loadEnvironment, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_user_sendEventImmediate, kFamilyHandleSetter, 3, 0, ""},
    // application
    {kNativeAPI_application_getName, kFamilyCurrentGame, 0, 1, "s"},
    {kNativeAPI_application_getUniqueIdentifier, kFamilyCurrentGame, 0, 1, "s"},
    {kNativeAPI_application_getUserCount, kFamilyCurrentGame, 0, 1, "n0"},
    {kNativeAPI_application_isOverlayMoviePlaying, kFamilyCurrentGame, 0, 1, "b0"},
    {kNativeAPI_application_stopOverlayMovie, kFamilyCurrentGame, 0, 0, ""},
    {kNativeAPI_application_quit, kFamilyCurrentGame, 0, 0, ""},
    {kNativeAPI_application_restart, kFamilyCurrentGame, 0, 0, ""},
    {kNativeAPI_application_flushAIEvents, kFamilyCurrentGame, 0, 0, ""},
    {kNativeAPI_application_createUser, kFamilyConstructor, 0, 1, "nil"},
    {kNativeAPI_application_getLastFrameTime, kFamilyCurrentGame, 0, 1, "n0"},
    {kNativeAPI_application_getAverageFrameTime, kFamilyCurrentGame, 0, 1, "n0"},
    {kNativeAPI_application_getTotalFrameTime, kFamilyCurrentGame, 0, 1, "n0"},
    {kNativeAPI_application_getFrameTimeFactor, kFamilyCurrentGame, 0, 1, "n1"},
    {kNativeAPI_application_setMinFrameTime, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_setMaxFrameTime, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_setFrameTimeFactor, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_resetTotalFrameTime, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_resetAverageFrameTime, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_getOption, kFamilyCurrentGame, 1, 1, "n0"},
    {kNativeAPI_application_setOption, kFamilyCurrentGame, 2, 0, ""},
    {kNativeAPI_application_getCurrentUserViewportWidth, kFamilyCurrentGame, 0, 1, "n0"},
    {kNativeAPI_application_getCurrentUserViewportHeight, kFamilyCurrentGame, 0, 1, "n0"},
    {kNativeAPI_application_getLoadedModelCount, kFamilyCurrentGame, 0, 1, "n1"},
    {kNativeAPI_application_getLoadedResourceCount, kFamilyEngineState, 1, 1, "n0"},
    {kNativeAPI_application_getCurrentUserEnvironmentURL, kFamilyCurrentGame, 0, 1, "s"},
    {kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageDevice, kFamilyEngineState, 0, 1, "b1"},
    {kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageWriteAccess, kFamilyEngineState, 0, 1,
     "b1"},
    {kNativeAPI_application_closeCurrentUserEnvironmentLocalStorageDevice, kFamilyEngineState, 0, 0, ""},
    {kNativeAPI_application_getCurrentUser, kFamilyCurrentGame, 0, 1, "nil"},
    {kNativeAPI_application_destroyUser, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_application_getCurrentUserScene, kFamilyCurrentGame, 0, 1, "nil"},
    {kNativeAPI_application_getCurrentUserSceneName, kFamilyCurrentGame, 0, 1, "s"},
    {kNativeAPI_application_getCurrentUserSceneTaggedObject, kFamilyCurrentGame, 1, 1, "nil"},
    {kNativeAPI_application_startCurrentUserScenePreloading, kFamilyCurrentGame, 3, 1, "b0"},
    {kNativeAPI_application_getCurrentUserScenePreloadingStatus, kFamilyCurrentGame, 0, 1, "n-1"},
    {kNativeAPI_application_getCurrentUserMainCamera, kFamilyCurrentGame, 0, 1, "nil"},
    {kNativeAPI_application_getCurrentUserActiveCamera, kFamilyCurrentGame, 0, 1, "nil"},
    {kNativeAPI_application_setCurrentUserActiveCamera, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_application_resetCurrentUserActiveCamera, kFamilyCurrentGame, 0, 0, ""},
    {kNativeAPI_application_getCurrentUserViewportAspectRatio, kFamilyCurrentGame, 0, 1, "n1"},
    {kNativeAPI_application_getCurrentUserAIVariable, kFamilyCurrentGame, 2, 1, "nil"},
    {kNativeAPI_application_setCurrentUserAIVariable, kFamilyCurrentGame, 3, 1, "b0"},
    {kNativeAPI_application_getCurrentUserAIState, kFamilyCurrentGame, 1, 1, "s"},
    {kNativeAPI_application_getCurrentUserEnvironmentName, kFamilyCurrentGame, 0, 1, "s"},
    {kNativeAPI_application_setCurrentUserEnvironmentName, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_setCurrentUserEnvironmentTitle, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_setCurrentUserEnvironmentDescription, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_getCurrentUserEnvironmentVariableCount, kFamilyCurrentGame, 0, 1, "n0"},
    {kNativeAPI_application_getCurrentUserEnvironmentVariable, kFamilyCurrentGame, 1, 1, "nil"},
    {kNativeAPI_application_getCurrentUserEnvironmentVariableStatus, kFamilyCurrentGame, 1, 1, "n1"},
    {kNativeAPI_application_unsetCurrentUserEnvironmentVariable, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_clearCurrentUserEnvironment, kFamilyCurrentGame, 0, 0, ""},
    {kNativeAPI_application_saveCurrentUserEnvironment, kFamilyCurrentGame, 0, 1, "b0"},
    {kNativeAPI_application_loadCurrentUserEnvironment, kFamilyCurrentGame, 1, 1, "b0"},
    {kNativeAPI_application_saveCurrentUserEnvironmentVariable, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_loadCurrentUserEnvironmentVariable, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_setCurrentUserEnvironmentURL, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageSpace, kFamilyEngineState, 0, 1, "b1"},
    {kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageExistence, kFamilyEngineState, 0, 1, "b1"},
    {kNativeAPI_application_checkCurrentUserEnvironmentLocalStorageValidity, kFamilyEngineState, 0, 1, "b1"},
    {kNativeAPI_application_getPackDirectory, kFamilyCurrentGame, 0, 1, "s"},
    {kNativeAPI_application_forceResourceToStayLoaded, kFamilyCurrentGame, 3, 0, ""},
    {kNativeAPI_application_forceModelToStayLoaded, kFamilyCurrentGame, 2, 0, ""},
    {kNativeAPI_application_isModelLoaded, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_application_isModelReferenced, kFamilyCurrentGame, 1, 1, "b0"},
    {kNativeAPI_application_isResourceReferenced, kFamilyCurrentGame, 2, 1, "b0"},
    {kNativeAPI_application_playOverlayMovie, kFamilyCurrentGame, 1, 1, "b0"},
    {kNativeAPI_application_playOverlayExternalMovie, kFamilyCurrentGame, 1, 1, "b0"},
    {kNativeAPI_application_isPluginRegistered, kFamilyCurrentGame, 1, 1, "b0"},
    {kNativeAPI_application_saveCurrentUserViewportToTexture, kFamilyCurrentGame, 3, 1, "b0"},
    // sfx
    {kNativeAPI_sfx_getParticleEmitterCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_sfx_startAllParticleEmitters, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_sfx_stopAllParticleEmitters, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_sfx_pauseAllParticleEmitters, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_sfx_setParticleEmitterUniformScaleAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sfx_setParticleEmitterGenerationRateAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sfx_setParticleEmitterLifeTimeFactorAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sfx_setParticleEmitterInitialSpeedFactorAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sfx_getParticleEmitterUniformScaleAt, kFamilyHandleGetter, 2, 1, "n1"},
    {kNativeAPI_sfx_getParticleEmitterGenerationRateAt, kFamilyHandleGetter, 2, 1, "n1"},
    {kNativeAPI_sfx_getParticleEmitterLifeTimeFactorAt, kFamilyHandleGetter, 2, 1, "n1"},
    {kNativeAPI_sfx_getParticleEmitterInitialSpeedFactorAt, kFamilyHandleGetter, 2, 1, "n1"},
    {kNativeAPI_sfx_getParticleEmitterAliveParticleCountAt, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_sfx_getTrailCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_sfx_startAllTrails, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_sfx_pauseAllTrails, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_sfx_stopAllTrails, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_sfx_getParticleEmitterAliveParticlePositionAt, kFamilyHandleGetter, 3, 3, "nil nil nil"},
    {kNativeAPI_sfx_getParticleEmitterAliveParticleSizeAt, kFamilyHandleGetter, 3, 1, "nil"},
    {kNativeAPI_sfx_setParticleEmitterKillBoxAt, kFamilyHandleSetter, 8, 0, ""},
    {kNativeAPI_sfx_getParticleEmitterKillBoxAt, kFamilyHandleGetter, 2, 6,
     "n-9999 n-9999 n-9999 n9999 n9999 n9999"},
    {kNativeAPI_sfx_setParticleEmitterUseKillBoxAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sfx_getParticleEmitterUseKillBoxAt, kFamilyHandleGetter, 2, 1, "b0"},
    // sound
    {kNativeAPI_sound_play, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_sound_pause, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sound_resume, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sound_stop, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sound_setVolume, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sound_setPitch, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sound_isPlaying, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_sound_isPaused, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_sound_getPlaybackProgress, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_sound_setPlaybackProgress, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sound_getName, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_sound_enableSpatialization, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sound_isSpatializationEnabled, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_sound_setSpatializationRolloffFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sound_getSpatializationRolloffFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_sound_setSpatializationReferenceDistance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sound_getSpatializationReferenceDistance, kFamilyHandleGetter, 1, 1, "n0"},
    // input
    {kNativeAPI_input_setJoypadVibrationsMagnitude, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_input_getJoypadType, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_input_enableJoypadMotionSensors, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_input_enableJoypadIRMotionSensors, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_input_enableMultiTouch, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_input_enableVirtualMouse, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_input_setVirtualMousePosition, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_input_setVirtualMouseButtonDown, kFamilyHandleSetter, 3, 0, ""},
    // music
    {kNativeAPI_music_play, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_music_stop, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_music_setVolume, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_music_getPlaybackProgress, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_music_playAdditional, kFamilyHandleSetter, 3, 1, "b0"},
    {kNativeAPI_music_pause, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_music_resume, kFamilyHandleSetter, 2, 0, ""},
    // microphone
    {kNativeAPI_microphone_enable, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_microphone_getActivityLevel, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_microphone_enableSpectrumAnalyzer, kFamilyEngineState, 1, 1, "b0"},
    // The second sweep finds the width microphone.setSpectrumWidth stored.
    {kNativeAPI_microphone_getSpectrumWidth, kFamilyEngineState, 0, 1, "n?"},
    {kNativeAPI_microphone_getSpectrumLevels, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_microphone_startRecordingAsMusic, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_microphone_stopRecording, kFamilyEngineState, 0, 0, ""},
    {kNativeAPI_microphone_startDiffusion, kFamilyEngineState, 0, 1, "b0"},
    {kNativeAPI_microphone_stopDiffusion, kFamilyEngineState, 0, 0, ""},
    {kNativeAPI_microphone_isUserInDiffusionList, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_microphone_emptyDiffusionList, kFamilyEngineState, 0, 0, ""},
    {kNativeAPI_microphone_getDiffusionListUserCount, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_microphone_getDiffusionListUserIDAt, kFamilyEngineState, 1, 1, "nil"},
    // system
    {kNativeAPI_system_getOSType, kFamilyEngineState, 0, 1, "n23"},
    {kNativeAPI_system_getOSVersion, kFamilyEngineState, 0, 3, nullptr},
    {kNativeAPI_system_getOSVersionString, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getOSLanguage, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getGPUModelDescription, kFamilyEngineState, 0, 1, "s"},
    {kNativeAPI_system_getGPUDriverDescription, kFamilyEngineState, 0, 1, "s"},
    {kNativeAPI_system_getGPUCapability, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_system_getDeviceUniqueIdentifier, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getDeviceModel, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getDeviceName, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getSupportedScreenResolutionCount, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_system_getSupportedScreenResolutionAt, kFamilyEngineState, 1, 2, "nil nil"},
    {kNativeAPI_system_getCurrentScreenResolution, kFamilyEngineState, 0, 2, nullptr},
    {kNativeAPI_system_getClientType, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_system_setWakeLock, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_system_getClipboardText, kFamilyEngineState, 0, 1, "s"},
    {kNativeAPI_system_setClipboardText, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_system_getYear, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getMonth, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getDayOfMonth, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getDayOfWeek, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getTimeOfDay, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_areLocationUpdatesSupported, kFamilyEngineState, 0, 1, "b0"},
    {kNativeAPI_system_areLocationUpdatesEnabled, kFamilyEngineState, 0, 1, "b0"},
    {kNativeAPI_system_enableLocationUpdates, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_system_getLastKnownLocation, kFamilyEngineState, 0, 3, "n0 n0 n0"},
    {kNativeAPI_system_areHeadingUpdatesSupported, kFamilyEngineState, 0, 1, "b0"},
    {kNativeAPI_system_areHeadingUpdatesEnabled, kFamilyEngineState, 0, 1, "b0"},
    {kNativeAPI_system_enableHeadingUpdates, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_system_getLastKnownHeading, kFamilyEngineState, 0, 1, "n-1"},
    {kNativeAPI_system_getLastKnownTrueHeading, kFamilyEngineState, 0, 1, "n-1"},
    {kNativeAPI_system_hasPersistentStorageManager, kFamilyEngineState, 0, 1, "b0"},
    {kNativeAPI_system_openPersistentStorageManager, kFamilyEngineState, 0, 1, "b0"},
    {kNativeAPI_system_openURL, kFamilyEngineState, 2, 0, ""},
    {kNativeAPI_system_getHomeDirectory, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getDocumentsDirectory, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getPicturesDirectory, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_findFiles, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_system_findDirectories, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_system_install, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_system_isInstalled, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_system_getInstallationStatus, kFamilyEngineState, 1, 1, "n0"},
    {kNativeAPI_system_launch, kFamilyEngineState, 2, 1, "b0"},
    {kNativeAPI_system_getUnixTimestampString, kFamilyEngineState, 0, 1, nullptr},
    {kNativeAPI_system_getDirectoryFreeSpace, kFamilyEngineState, 1, 1, "nil"},
    {kNativeAPI_system_getClientConfigString, kFamilyEngineState, 1, 1, "nil"},
    {kNativeAPI_system_getCurrentScreenPixelAspectRatio, kFamilyEngineState, 0, 1, nullptr},
    // cache
    {kNativeAPI_cache_addStreamFile, kFamilyEngineState, 2, 0, ""},
    {kNativeAPI_cache_getFileStatus, kFamilyEngineState, 1, 1, "n-1"},
    {kNativeAPI_cache_pauseFileReceiving, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_cache_resumeFileReceiving, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_cache_cancelFileReceiving, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_cache_sendFile, kFamilyEngineState, 2, 1, "b0"},
    {kNativeAPI_cache_getFileSendStatus, kFamilyEngineState, 1, 1, "n-1"},
    {kNativeAPI_cache_removeFile, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_cache_getFileProperty, kFamilyEngineState, 2, 1, "nil"},
    {kNativeAPI_cache_getFileContentAsString, kFamilyEngineState, 1, 1, "s"},
    {kNativeAPI_cache_empty, kFamilyEngineState, 0, 0, ""},
    // network
    {kNativeAPI_network_authenticate, kFamilyEngineState, 3, 0, ""},
    {kNativeAPI_network_disconnect, kFamilyEngineState, 0, 0, ""},
    // The second sweep finds the status network.createServer left pending.
    {kNativeAPI_network_getStatus, kFamilyEngineState, 0, 1, "n?"},
    {kNativeAPI_network_getServerCount, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_network_setCurrentServer, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_network_getCurrentServer, kFamilyEngineState, 0, 1, "nil"},
    // server
    // The sweep of network.setCurrentServer before it left no server current, pending.
    // The current server's status, which an earlier row set pending: only with the game current.
    {kNativeAPI_server_getStatus, kFamilyCurrentGame, 1, 1, "n0"},
    {kNativeAPI_server_getName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_server_getCurrentPingDelay, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_server_getAveragePingDelay, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_server_getSessionCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_server_setCurrentSession, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_server_getCurrentSession, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_server_sendEvent, kFamilyHandleSetter, 3, 0, ""},
    // session
    {kNativeAPI_session_getStatus, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_session_getName, kFamilyHandleGetter, 1, 1, "s"},
    // log
    {kNativeAPI_log_message, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_log_error, kFamilyEngineState, 1, 0, ""},
    // video
    {kNativeAPI_video_getCaptureDeviceCount, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_video_startCaptureToPixelMap, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_video_stopCapture, kFamilyEngineState, 0, 0, ""},
    {kNativeAPI_video_getCaptureWidth, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_video_getCaptureHeight, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_video_getCaptureHorizontalFlip, kFamilyEngineState, 0, 1, "b1"},
    {kNativeAPI_video_setCaptureHorizontalFlip, kFamilyEngineState, 1, 0, ""},
    // object: transforms, AI models and variables, banks, parent and bounding volumes.
    {kNativeAPI_object_setParent, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_object_canBeReflected, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_object_canBeRefracted, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_object_setTransformOption, kFamilyHandleSetter, 3, 1, "b0"},
    {kNativeAPI_object_translateTo, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_object_resetRotation, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_matchRotation, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_object_setRotation, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_object_setRotationYPR, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_object_setRotationAxisAngle, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_object_rotate, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_object_rotateYPR, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_object_rotateAxisAngle, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_object_rotateTo, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_object_rotateToYPR, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_object_rotateToAxisAngle, kFamilyHandleSetter, 7, 0, ""},
    {kNativeAPI_object_rotateAround, kFamilyHandleSetter, 8, 0, ""},
    {kNativeAPI_object_lookAt, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_object_lookAtWithUp, kFamilyHandleSetter, 9, 0, ""},
    {kNativeAPI_object_setUniformScale, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_setScale, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_object_isVisible, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_object_getBoundingSphereRadius, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_object_getBoundingSphereCenter, kFamilyHandleGetter, 1, 3,
     "n3.40282e+38 n3.40282e+38 n3.40282e+38"},
    {kNativeAPI_object_getBoundingBoxMax, kFamilyHandleGetter, 1, 3,
     "n-3.40282e+38 n-3.40282e+38 n-3.40282e+38"},
    {kNativeAPI_object_addAIModel, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_object_removeAIModel, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_hasAIModel, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_object_hasAIEventHandler, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_object_getAIVariable, kFamilyHandleGetter, 3, 1, "nil"},
    {kNativeAPI_object_setAIVariable, kFamilyHandleSetter, 4, 1, "b0"},
    {kNativeAPI_object_getAIState, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_object_setSoundBank, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_object_setAnimBank, kFamilyHandleSetter, 2, 1, "b0"},
    {kNativeAPI_object_transformVector, kFamilyHandleGetter, 6, 3, "n0 n0 n0"},
    {kNativeAPI_object_transformPoint, kFamilyHandleGetter, 6, 3, "n0 n0 n0"},
    // dynamics: bodies, properties, collisions, forces and velocities
    {kNativeAPI_dynamics_getBodyType, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_dynamics_createSphereBody, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_dynamics_createBoxBody, kFamilyHandleGetter, 4, 1, "b0"},
    {kNativeAPI_dynamics_createCapsuleBody, kFamilyHandleGetter, 4, 1, "b0"},
    {kNativeAPI_dynamics_createCompositeBody, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_dynamics_addCompositeBodySphereGeometry, kFamilyHandleGetter, 5, 1, "b0"},
    {kNativeAPI_dynamics_addCompositeBodyBoxGeometry, kFamilyHandleGetter, 7, 1, "b0"},
    {kNativeAPI_dynamics_addCompositeBodyCapsuleGeometry, kFamilyHandleGetter, 7, 1, "b0"},
    {kNativeAPI_dynamics_finalizeCompositeBody, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_dynamics_destroyBody, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_dynamics_setOffset, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_dynamics_getOffset, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_dynamics_setMass, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_getMass, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_dynamics_setFriction, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_getFriction, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_dynamics_setBounce, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_getBounce, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_dynamics_setBounceThreshold, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_getBounceThreshold, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_dynamics_setLinearDamping, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_setLinearDampingEx, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_dynamics_getLinearDamping, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_dynamics_setAngularDamping, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_setAngularDampingEx, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_dynamics_getAngularDamping, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_dynamics_addForce, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_dynamics_addTorque, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_dynamics_addLinearImpulse, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_dynamics_addAngularImpulse, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_dynamics_setLinearVelocity, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_dynamics_setAngularVelocity, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_dynamics_getLinearVelocity, kFamilyHandleGetter, 2, 3, "n0 n0 n0"},
    {kNativeAPI_dynamics_getAngularVelocity, kFamilyHandleGetter, 2, 3, "n0 n0 n0"},
    {kNativeAPI_dynamics_getLinearSpeed, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_dynamics_setLinearSpeedLimit, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_setAngularSpeedLimit, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_setGuardBox, kFamilyHandleSetter, 7, 0, ""},
    {kNativeAPI_dynamics_enableDynamics, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_enableCollisions, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_enableRotations, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_enableGuardBox, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_enableGravity, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_enableAutoIdle, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_setIdle, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_setKinematic, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_setAutoIdleLinearThreshold, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_setAutoIdleAngularThreshold, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_setAutoIdleTime, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_isIdle, kFamilyHandleGetter, 1, 1, "b1"},
    {kNativeAPI_dynamics_isKinematic, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_dynamics_getLastCollisionTime, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_dynamics_getLastCollisionContactCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_dynamics_getLastCollisionContactPositionAt, kFamilyHandleGetter, 2, 3, "nil nil nil"},
    {kNativeAPI_dynamics_getLastCollisionContactNormalAt, kFamilyHandleGetter, 2, 3, "nil nil nil"},
    {kNativeAPI_dynamics_getLastCollisionContactObjectAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_dynamics_setCollisionCategoryBit, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_getCollisionCategoryBit, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_dynamics_setCollisionMaskBit, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_getCollisionMaskBit, kFamilyHandleGetter, 2, 1, "b0"},
    // camera
    {kNativeAPI_camera_setFieldOfView, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getFieldOfView, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setMinViewDistance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getMinViewDistance, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setMaxViewDistance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getMaxViewDistance, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setMotionBlurFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getMotionBlurFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setVelocityBlurFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getVelocityBlurFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setDepthBlurFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getDepthBlurFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setDepthBlurFocusRangeMin, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getDepthBlurFocusRangeMin, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setDepthBlurFocusRangeMax, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getDepthBlurFocusRangeMax, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setDistortionFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getDistortionFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setDistortionAmplitude, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getDistortionAmplitude, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setDistortionFrequency, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getDistortionFrequency, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setDistortionTiling, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getDistortionTiling, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setDistortionMapFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getDistortionMapFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setDistortionMapAmplitude, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getDistortionMapAmplitude, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_camera_setAspectRatioScale, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_getAspectRatioScale, kFamilyHandleGetter, 1, 1, "n1"},
    {kNativeAPI_camera_setDistortionMapUVOffset, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_camera_getDistortionMapUVOffset, kFamilyHandleGetter, 1, 2, "n0 n0"},
    {kNativeAPI_camera_setDistortionMapUVScale, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_camera_getDistortionMapUVScale, kFamilyHandleGetter, 1, 2, "n0 n0"},
    {kNativeAPI_camera_setDistortionMapAddressingMode, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_camera_getDistortionMapAddressingMode, kFamilyHandleGetter, 1, 2, "n0 n0"},
    {kNativeAPI_camera_createDistortionMesh, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_camera_getDistortionMesh, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_camera_enableDistortionMesh, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_setDistortionMeshClearFlag, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_camera_setDistortionMeshClearColor, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_camera_projectPoint, kFamilyHandleGetter, 4, 3, "n0 n0 n0"},
    {kNativeAPI_camera_unprojectPoint, kFamilyHandleGetter, 4, 3, "n0 n0 n0"},
    {kNativeAPI_camera_isPointInFrustum, kFamilyHandleGetter, 4, 1, "b0"},
    {kNativeAPI_camera_isSphereInFrustum, kFamilyHandleGetter, 5, 1, "b0"},
    // animation
    {kNativeAPI_animation_setCurrentClip, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getCurrentClip, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_animation_setPlaybackSpeed, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getPlaybackSpeed, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_animation_setPlaybackLevel, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getPlaybackLevel, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_animation_setPlaybackKeyFrameBegin, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getPlaybackKeyFrameBegin, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_animation_setPlaybackKeyFrameEnd, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getPlaybackKeyFrameEnd, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_animation_setPlaybackMode, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getPlaybackMode, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_animation_setPlaybackBlendMode, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getPlaybackBlendMode, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_animation_setPlaybackCursor, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getPlaybackCursor, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_animation_setSkeletonScale, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getSkeletonScale, kFamilyHandleGetter, 2, 1, "n1"},
    {kNativeAPI_animation_setPlaybackIgnoreNotAnimatedChannels, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getPlaybackIgnoreNotAnimatedChannels, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_animation_setPlaybackIgnoreIfCursorOutOfRange, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_getPlaybackIgnoreIfCursorOutOfRange, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_animation_matchPlaybackCursor, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_animation_setPlaybackIgnoreJointsScaleTracks, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_animation_getPlaybackIgnoreJointsScaleTracks, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_animation_enablePlayback, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_animation_getClipKeyFrameRangeMin, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_animation_getClipKeyFrameRangeMax, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_animation_getClipName, kFamilyHandleGetter, 2, 1, "s"},
    // debug (drawLine and the shader lists are above)
    {kNativeAPI_debug_getTotalMemoryUsed, kFamilyEngineState, 0, 1, "n?"},
    {kNativeAPI_debug_getLastFrameTotalDrawCalls, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_debug_getLastFrameTotalTriangles, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_debug_getLastFrameTotalVertices, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_debug_getLastFrameTotalCompiledShaders, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_debug_getLastFrameTotalLinkedShaders, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_debug_getLastFrameTotalShaderCompileTime, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_debug_getLastFrameTotalShaderLinkTime, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_debug_dumpLoadedResources, kFamilyEngineState, 0, 0, ""},
    {kNativeAPI_debug_dumpLoadedModels, kFamilyEngineState, 0, 0, ""},
    {kNativeAPI_debug_setDisplayFilter, kFamilyEngineState, 2, 0, ""},
    // navigation
    {kNativeAPI_navigation_setTargetNode, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_navigation_setAcceleration, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_navigation_getAcceleration, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_navigation_setSpeedLimit, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_navigation_getSpeedLimit, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_navigation_setHeightOffset, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_navigation_getHeightOffset, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_navigation_setWaitTimeout, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_navigation_getWaitTimeout, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_navigation_getNode, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_navigation_getTargetNode, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_navigation_getTargetNodeDistance, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_navigation_getSpeed, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_navigation_getVelocity, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_navigation_setRandomTargetNode, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_navigation_setNearestTargetNode, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_navigation_setNearestNode, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_navigation_setPathMaxLength, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_navigation_getPathMaxLength, kFamilyHandleGetter, 1, 1, "n3.40282e+38"},
    {kNativeAPI_navigation_getPathNodeCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_navigation_getPathNodeAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_navigation_enableNodesInBox, kFamilyHandleSetter, 8, 0, ""},
    {kNativeAPI_navigation_enableNode, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_navigation_getNodeTranslation, kFamilyHandleGetter, 2, 3, "nil nil nil"},
    {kNativeAPI_navigation_isNodeOnBorder, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_navigation_isNodeEnabled, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_navigation_isNodeInUse, kFamilyHandleGetter, 2, 1, "b0"},
    // light, sensor and projector.
    {kNativeAPI_light_getType, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_light_isDynamic, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_light_isActive, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_light_setActive, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_light_setColor, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_light_getColor, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_light_setClipMaskBit, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_light_getClipMaskBit, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_sensor_getCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_sensor_isActiveAt, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_sensor_getIDAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_sensor_getShapeTypeAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_sensor_setAllActive, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sensor_removeAll, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_sensor_getCategoryBitAt, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_sensor_setCategoryBitAt, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_sensor_getMaskBitAt, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_sensor_setMaskBitAt, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_projector_setColor, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_projector_getColor, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_projector_setOpacity, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_projector_getOpacity, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_projector_setFieldOfView, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_projector_getFieldOfView, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_projector_setMinClipDistance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_projector_getMinClipDistance, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_projector_setMaxClipDistance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_projector_getMaxClipDistance, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_projector_playMapMovie, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_projector_pauseMapMovie, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_projector_stopMapMovie, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_projector_setClipMaskBit, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_projector_getClipMaskBit, kFamilyHandleGetter, 2, 1, "b0"},
    // scene.
    {kNativeAPI_scene_getName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_scene_getUserCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_getTaggedObjectCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_getObjectCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_getTaggedObject, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_scene_getObjectTag, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_scene_setObjectTag, kFamilyHandleSetter, 3, 1, "b0"},
    {kNativeAPI_scene_setRuntimeObjectTag, kFamilyHandleSetter, 3, 1, "b0"},
    {kNativeAPI_scene_createRuntimeObject, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_scene_destroyRuntimeObject, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_combineRuntimeObjectsGroup, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_scene_setBackgroundColor, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_scene_getBackgroundColor, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_scene_setBackgroundOpacity, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getBackgroundOpacity, kFamilyHandleGetter, 1, 1, "n1"},
    {kNativeAPI_scene_setBackgroundTexture, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_setBackgroundTextureUVOffset, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_scene_setBackgroundTextureUVScale, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_scene_setBackgroundTextureAddressingMode, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_scene_setBackgroundTextureFilteringMode, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_setSkyBoxColor, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_scene_getSkyBoxColor, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_scene_setSkyBoxFaceMap, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_scene_setAmbientColor, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_scene_getAmbientColor, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_scene_setShadowAmbientColor, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_scene_getShadowAmbientColor, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_scene_setFogDensity, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getFogDensity, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setFogColor, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_scene_getFogColor, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_scene_createOcean, kFamilyHandleSetter, 4, 1, "b0"},
    {kNativeAPI_scene_destroyOcean, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_scene_setOceanWavesAmplitude, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanWavesAmplitude, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanWavesMeanHeight, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanWavesMeanHeight, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanWavesFrequency, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanWavesFrequency, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanUnderwaterFogDensity, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanUnderwaterFogDensity, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanUnderwaterFogColor, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_scene_getOceanUnderwaterFogColor, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_scene_setOceanSurfaceColor, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_scene_getOceanSurfaceColor, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_scene_setOceanSurfaceColorFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanSurfaceColorFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanSurfaceColorMaxDistance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanSurfaceColorMaxDistance, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanFoamMap, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_setOceanFoamMapTiling, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanFoamMapTiling, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanNormalMapTiling, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanNormalMapTiling, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanReflectionNoiseScale, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanReflectionNoiseScale, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanRefractionNoiseScale, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanRefractionNoiseScale, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanFresnelPower, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanFresnelPower, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanFresnelBias, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanFresnelBias, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanReflectorBias, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanReflectorBias, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setColorLevels, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_scene_getColorLevels, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_scene_setColorSaturation, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_scene_getColorSaturation, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_scene_setColorContrast, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getColorContrast, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setMonochromeFilter, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_scene_getMonochromeFilter, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_scene_setBloomIntensity, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getBloomIntensity, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setBloomThreshold, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getBloomThreshold, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setBloomColoring, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getBloomColoring, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setBloomMotionBlurFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getBloomMotionBlurFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_getTerrainStatus, kFamilyHandleGetter, 1, 1, "n-1"},
    {kNativeAPI_scene_setTerrainTextureFilteringMode, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_setTerrainVegetationLayerMaxVisibleInstances, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_scene_setTerrainVegetationLayerVisible, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_scene_getTerrainVegetationLayerCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_getDynamicsTimeStep, kFamilyHandleGetter, 1, 1, "n0.00833333"},
    {kNativeAPI_scene_getDynamicsIterationsPerStep, kFamilyHandleGetter, 1, 1, "n10"},
    {kNativeAPI_scene_setPaused, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_setPerPixelLightingMinScreenSize, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getPerPixelLightingMinScreenSize, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setNormalMappingMinScreenSize, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getNormalMappingMinScreenSize, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setNormalMappingFadeScreenSize, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getNormalMappingFadeScreenSize, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setSpecularLightingMinScreenSize, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getSpecularLightingMinScreenSize, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setSpecularLightingFadeScreenSize, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getSpecularLightingFadeScreenSize, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setDynamicShadowsFadeDistance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getDynamicShadowsFadeDistance, kFamilyHandleGetter, 1, 1, "n9999"},
    {kNativeAPI_scene_setDynamicShadowsMaxDistance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getDynamicShadowsMaxDistance, kFamilyHandleGetter, 1, 1, "n9999"},
    {kNativeAPI_scene_setDynamicsGravity, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_scene_getDynamicsGravity, kFamilyHandleGetter, 1, 3, "n0 n0 n0"},
    {kNativeAPI_scene_setDistanceFogStart, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getDistanceFogStart, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setHeightFogLevel, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getHeightFogLevel, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setHeightFogDensityFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getHeightFogDensityFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanDepthAttenuationFactor, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanDepthAttenuationFactor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_scene_setOceanReflectedObjectsMaxSurfaceDistance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanReflectedObjectsMaxSurfaceDistance, kFamilyHandleGetter, 1, 1, "n9999"},
    {kNativeAPI_scene_setOceanFoamMapScrollingSpeed, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_scene_getOceanFoamMapScrollingSpeed, kFamilyHandleGetter, 1, 2, "n0 n0"},
    {kNativeAPI_scene_setOceanNormalMapScrollingSpeed, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_scene_getOceanNormalMapScrollingSpeed, kFamilyHandleGetter, 1, 2, "n0 n0"},
    {kNativeAPI_scene_setOceanUseFramebufferAsRefractionMap, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getOceanUseFramebufferAsRefractionMap, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_scene_setPotentiallyOccludedObjectMaxSize, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_getPotentiallyOccludedObjectMaxSize, kFamilyHandleGetter, 1, 1, "n9999"},
    // hud: the user's HUD, every component's properties and the text components.
    {kNativeAPI_hud_checkValidity, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_getComponentCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getActionCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getTimerCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_destroyComponent, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_setFocus, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_killFocus, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_getFocusedComponent, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_hud_getUnderCursorComponent, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_hud_getUnderCursorListItem, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_hud_getComponentAtPoint, kFamilyHandleGetter, 3, 1, "nil"},
    {kNativeAPI_hud_enterModalMode, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_leaveModalMode, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_setCursorVisible, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setCursorPosition, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getCursorPosition, kFamilyHandleGetter, 1, 2, "n50 n50"},
    {kNativeAPI_hud_forceCursorShape, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_playSound, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_hud_pauseSound, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_resumeSound, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_stopSound, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_stopAllSounds, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_setSoundVolume, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getSoundPlaybackProgress, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_hud_isSoundPlaying, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_isSoundPaused, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_getSoundName, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_hud_getComponentType, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_hud_setComponentZOrder, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentZOrder, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_hud_setComponentContainer, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_getComponentContainer, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_hud_setComponentOrigin, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentOrigin, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setComponentPosition, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getComponentPosition, kFamilyHandleGetter, 1, 2, "n50 n50"},
    {kNativeAPI_hud_setComponentSize, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getComponentSize, kFamilyHandleGetter, 1, 2, "n0 n0"},
    {kNativeAPI_hud_getComponentRotation, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setComponentOpacity, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentOpacity, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setComponentVisible, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setComponentActive, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentBackgroundImageName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_setComponentBackgroundColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_getComponentBackgroundColor, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_hud_setComponentForegroundColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_getComponentForegroundColor, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_hud_setComponentBorderColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_getComponentBorderColor, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_hud_setComponentFillMode, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentFillMode, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setComponentBlendMode, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentBlendMode, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setComponentShapeType, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentShapeType, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setComponentShapeRoundRectangleCornerRadius, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentShapeRoundRectangleCornerRadius, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setComponentOpacityWaveModifier, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_hud_setComponentAspectInvariant, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setComponentIgnoredByMouse, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setComponentAdjustedToNearestPixels, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_addComponentEventHandler, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_removeComponentEventHandler, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentScreenSpaceCenter, kFamilyHandleGetter, 1, 2, "nil nil"},
    {kNativeAPI_hud_getComponentScreenSpaceBottomLeftCorner, kFamilyHandleGetter, 1, 2, "nil nil"},
    {kNativeAPI_hud_getComponentScreenSpaceTopLeftCorner, kFamilyHandleGetter, 1, 2, "nil nil"},
    {kNativeAPI_hud_getComponentScreenSpaceBottomRightCorner, kFamilyHandleGetter, 1, 2, "nil nil"},
    {kNativeAPI_hud_getComponentScreenSpaceTopRightCorner, kFamilyHandleGetter, 1, 2, "nil nil"},
    {kNativeAPI_hud_matchComponentScreenSpaceCenter, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_matchComponentScreenSpaceBottomLeftCorner, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_matchComponentScreenSpaceTopLeftCorner, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_matchComponentScreenSpaceBottomRightCorner, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_matchComponentScreenSpaceTopRightCorner, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setComponentBackgroundImageUVOffset, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getComponentBackgroundImageUVOffset, kFamilyHandleGetter, 1, 2, "n1 n1"},
    {kNativeAPI_hud_setComponentBackgroundImageUVScale, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getComponentBackgroundImageUVScale, kFamilyHandleGetter, 1, 2, "n1 n1"},
    {kNativeAPI_hud_setComponentBackgroundImageAddressingMode, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getComponentBackgroundImageAddressingMode, kFamilyHandleGetter, 1, 2, "n1 n1"},
    {kNativeAPI_hud_isComponentVisible, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_isComponentActive, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_getComponentTag, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_hud_setComponentShapeEllipseMinAngle, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentShapeEllipseMinAngle, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setComponentShapeEllipseMaxAngle, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getComponentShapeEllipseMaxAngle, kFamilyHandleGetter, 1, 1, "n360"},
    {kNativeAPI_hud_getContainerChildCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getLabelText, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_setLabelTextHeight, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getLabelTextHeight, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setLabelTextLetterSpacing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getLabelTextLetterSpacing, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setLabelTextLineSpacing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getLabelTextLineSpacing, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setLabelTextAlignment, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getLabelTextAlignment, kFamilyHandleGetter, 1, 2, "n0 n0"},
    {kNativeAPI_hud_setLabelTextCase, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getLabelTextCase, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setLabelTextEncoding, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getLabelTextEncoding, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setLabelTextDirection, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getLabelTextDirection, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getLabelFontName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_enableLabelTextAntialiasing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_isLabelTextAntialiasingEnabled, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_getLabelTextTotalLineCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getEditText, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_setEditTextHeight, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getEditTextHeight, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setEditTextLetterSpacing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getEditTextLetterSpacing, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setEditTextLineSpacing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getEditTextLineSpacing, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setEditTextAlignment, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getEditTextAlignment, kFamilyHandleGetter, 1, 2, "n0 n0"},
    {kNativeAPI_hud_setEditTextCase, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getEditTextCase, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setEditTextEncoding, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getEditTextEncoding, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setEditTextDirection, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getEditTextDirection, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getEditFontName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_enableEditTextAntialiasing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_isEditTextAntialiasingEnabled, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_getEditTextTotalLineCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getCheckText, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_setCheckTextHeight, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getCheckTextHeight, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setCheckTextLetterSpacing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getCheckTextLetterSpacing, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setCheckTextLineSpacing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getCheckTextLineSpacing, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setCheckTextAlignment, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getCheckTextAlignment, kFamilyHandleGetter, 1, 2, "n0 n0"},
    {kNativeAPI_hud_setCheckTextCase, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getCheckTextCase, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setCheckTextEncoding, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getCheckTextEncoding, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setCheckTextDirection, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getCheckTextDirection, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getCheckFontName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_enableCheckTextAntialiasing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_isCheckTextAntialiasingEnabled, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_getCheckTextTotalLineCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getButtonText, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_setButtonTextHeight, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getButtonTextHeight, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setButtonTextLetterSpacing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getButtonTextLetterSpacing, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setButtonTextLineSpacing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getButtonTextLineSpacing, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setButtonTextAlignment, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getButtonTextAlignment, kFamilyHandleGetter, 1, 2, "n0 n0"},
    {kNativeAPI_hud_setButtonTextCase, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getButtonTextCase, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setButtonTextEncoding, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getButtonTextEncoding, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setButtonTextDirection, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getButtonTextDirection, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getButtonFontName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_enableButtonTextAntialiasing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_isButtonTextAntialiasingEnabled, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_getButtonTextTotalLineCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setLabelTextDisplayRange, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getLabelTextDisplayRange, kFamilyHandleGetter, 1, 2, "n0 n65535"},
    {kNativeAPI_hud_setEditTextDisplayRange, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getEditTextDisplayRange, kFamilyHandleGetter, 1, 2, "n0 n65535"},
    {kNativeAPI_hud_setEditTextMaxLength, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getEditTextMaxLength, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_enableListTextAntialiasing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_isListTextAntialiasingEnabled, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_setEditOnChangedAction, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setEditSecure, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_isEditSecure, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_setEditCursorPosition, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getEditCursorPosition, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getEditTextBeforeCursor, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_getEditTextAfterCursor, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_setCheckOnCheckedAction, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setCheckOnUncheckedAction, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getCheckState, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_hud_setCheckState, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setButtonOnClickAction, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setButtonOnClickedAction, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getButtonOnClickAction, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_hud_getButtonOnClickedAction, kFamilyHandleGetter, 1, 1, "nil"},
    // math: scalar functions, the random generators, vector lengths and ray tests.
    {kNativeAPI_math_atan2, kFamilyComputation, 2, 1, "n0"},
    {kNativeAPI_math_atan, kFamilyComputation, 1, 1, "n0"},
    {kNativeAPI_math_asin, kFamilyComputation, 1, 1, "n0"},
    {kNativeAPI_math_tan, kFamilyComputation, 1, 1, "n0"},
    {kNativeAPI_math_cos, kFamilyComputation, 1, 1, "n1"},
    {kNativeAPI_math_log, kFamilyComputation, 1, 1, "n-inf"},
    {kNativeAPI_math_log10, kFamilyComputation, 1, 1, "n-inf"},
    {kNativeAPI_math_mod, kFamilyComputation, 2, 1, "n0"},
    {kNativeAPI_math_ceil, kFamilyComputation, 1, 1, "n0"},
    {kNativeAPI_math_floor, kFamilyComputation, 1, 1, "n0"},
    {kNativeAPI_math_trunc, kFamilyComputation, 2, 1, "n0"},
    {kNativeAPI_math_roundToNearestInteger, kFamilyComputation, 1, 1, "n0"},
    {kNativeAPI_math_pow, kFamilyComputation, 2, 1, "n1"},
    {kNativeAPI_math_abs, kFamilyComputation, 1, 1, "n0"},
    {kNativeAPI_math_sqrt, kFamilyComputation, 1, 1, "n0"},
    {kNativeAPI_math_random, kFamilyComputation, 2, 1, "n0"},
    {kNativeAPI_math_gaussianRandom, kFamilyComputation, 2, 1, "n?"},
    {kNativeAPI_math_resetRandomSeed, kFamilyComputation, 1, 0, ""},
    {kNativeAPI_math_vectorLength, kFamilyComputation, 3, 1, "n0"},
    {kNativeAPI_math_vectorNormalize, kFamilyComputation, 3, 3, "n0 n0 n0"},
    {kNativeAPI_math_vectorSetLength, kFamilyComputation, 4, 3, "n0 n0 n0"},
    {kNativeAPI_math_computeRayAABoxIntersection, kFamilyComputation, 13, 3, "nil nil nil"},
    {kNativeAPI_math_computeRaySphereIntersection, kFamilyComputation, 11, 3, "nil nil nil"},
    {kNativeAPI_math_computeRayPlaneIntersection, kFamilyComputation, 11, 3, "nil nil nil"},
    // hud: lists.
    {kNativeAPI_hud_getListItemCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListColumnCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListItemsHeight, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListItemsBackgroundImageName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_getListItemsBackgroundColorOdd, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_hud_getListItemsBackgroundColorEven, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_hud_getListItemsBackgroundImageSelectedName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_getListItemsBackgroundColorSelected, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_hud_getListItemsForegroundColorSelected, kFamilyHandleGetter, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_hud_getListTextLeftMargin, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListTextRightMargin, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListTextHeight, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListTextLetterSpacing, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListTextLineSpacing, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListTextFontName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_getListTextCase, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListTextEncoding, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListTextDirection, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListSelectedItemCount, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getListSelectedItemAt, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_hud_setListItemsHeight, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListItemsBackgroundColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_setListItemsBackgroundColorOdd, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_setListItemsBackgroundColorEven, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_setListItemsBackgroundColorSelected, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_setListItemsForegroundColorSelected, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_setListTextLeftMargin, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListTextRightMargin, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListTextHeight, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListTextLetterSpacing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListTextLineSpacing, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListVerticalScrollPos, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getListVerticalScrollPos, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setListVerticalScrollBarWidth, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListVerticalScrollBarArrowHeight, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListOnSelectionChangedAction, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_enableListSelection, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_enableListSingleSelection, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_enableListSingleSelectionToggling, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_enableListSmoothScrolling, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_enableListFingerScrolling, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_enableListMouseWheelHandling, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_addListColumn, kFamilyHandleGetter, 1, 1, "n4.29497e+09"},
    {kNativeAPI_hud_removeListItemAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_removeListAllItems, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_selectListItemAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_selectListAllItems, kFamilyHandleSetter, 2, 0, ""},
    // hud: sliders, progress bars, movies, maps, actions and timers.
    {kNativeAPI_hud_getSliderType, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setSliderType, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getSliderRange, kFamilyHandleGetter, 1, 2, "nil nil"},
    {kNativeAPI_hud_setSliderRange, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_getSliderValue, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setSliderValue, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setSliderOnChangedAction, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getProgressType, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setProgressType, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getProgressValue, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_setProgressValue, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_getPixelMap, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_hud_getPixelMapName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_getRenderMapName, kFamilyHandleGetter, 1, 1, "s"},
    {kNativeAPI_hud_getMovieBufferingProgress, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getMoviePlaybackProgress, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_getMoviePlaybackCursor, kFamilyHandleGetter, 1, 1, "n0"},
    {kNativeAPI_hud_playMovie, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_pauseMovie, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_stopMovie, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_beginActionCommand, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_pushActionCommandRuntimeArgument, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_endActionCommand, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_getActionTag, kFamilyHandleGetter, 1, 1, "nil"},
    {kNativeAPI_hud_destroyAction, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_stopAllActions, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_pauseAllActions, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_resumeAllActions, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_setTimerOnTickAction, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setTimerTickTime, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_startTimer, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_stopTimer, kFamilyHandleSetter, 1, 0, ""},
    {kNativeAPI_hud_destroyTimer, kFamilyHandleSetter, 1, 0, ""},
    // scene, object, group and application: walks by position.
    {kNativeAPI_scene_getObjectAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_scene_getTaggedObjectAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_scene_getTaggedObjectTagAt, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_scene_getUserAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_object_getChildAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_group_getSubObjectAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_application_getUser, kFamilyCurrentGame, 1, 1, "nil"},
    {kNativeAPI_application_getUserAt, kFamilyCurrentGame, 1, 1, "nil"},
    // object, animation and camera: commands on one object.
    {kNativeAPI_animation_setObjectChannel, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_object_bindTransformToParentSkeletonJoint, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_object_matchTranslation, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_camera_setDistortionMap, kFamilyHandleSetter, 3, 0, ""},
    // projector: the map.
    {kNativeAPI_projector_setMap, kFamilyHandleSetter, 3, 0, ""},
    // scene: terrain and ocean samples, physics stepping and terrain settings.
    {kNativeAPI_scene_getTerrainHeight, kFamilyHandleGetter, 3, 1, "nil"},
    {kNativeAPI_scene_getTerrainNormal, kFamilyHandleGetter, 3, 3, "n0 n1 n0"},
    {kNativeAPI_scene_getOceanHeight, kFamilyHandleGetter, 3, 1, "n0"},
    {kNativeAPI_scene_getOceanNormal, kFamilyHandleGetter, 3, 3, "n0 n1 n0"},
    {kNativeAPI_scene_setDynamicsTimeStep, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_setDynamicsIterationsPerStep, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_setTerrainLODSwitchThreshold, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_scene_setTerrainVegetationLayerTextureFilteringMode, kFamilyHandleSetter, 3, 0, ""},
    // shape: material overrides, subset materials and maps, effect map 0 movies, curves, joint names
    {kNativeAPI_shape_overrideMeshMaterialEmissive, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_shape_overrideMeshMaterialAmbient, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_shape_overrideMeshMaterialDiffuse, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_shape_overrideMeshMaterialSpecular, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialEmissive, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialAmbient, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialDiffuse, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialSpecular, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialShininess, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialOpacity, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialOpacityThreshold, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialEffectIntensity, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVOffset, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVScale, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0AdditionalUVRotation, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVOffset, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVScale, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap1AdditionalUVRotation, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialEffectMap0, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialEffectMap1, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialNormalMap, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_overrideMeshSubsetMaterialSpecularMap, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0Override, kFamilyHandleGetter, 2, 2, "s n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1Override, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_shape_getMeshSubsetMaterialNormalMapOverride, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_shape_getMeshSubsetMaterialSpecularMapOverride, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_shape_setMeshSubsetMaterial, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_getMeshSubsetMaterialName, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_shape_compareMeshSubsetMaterial, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0, kFamilyHandleGetter, 2, 2, "s n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap1, kFamilyHandleGetter, 2, 2, "s n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialNormalMap, kFamilyHandleGetter, 2, 2, "s n0"},
    {kNativeAPI_shape_getMeshSubsetMaterialSpecularMap, kFamilyHandleGetter, 2, 2, "s n0"},
    {kNativeAPI_shape_playMeshSubsetMaterialEffectMap0Movie, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_shape_pauseMeshSubsetMaterialEffectMap0Movie, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_shape_stopMeshSubsetMaterialEffectMap0Movie, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MovieBufferingProgress, kFamilyHandleGetter, 2, 1,
     "n-1"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MoviePlaybackProgress, kFamilyHandleGetter, 2, 1, "n-1"},
    {kNativeAPI_shape_getMeshSubsetMaterialEffectMap0MoviePlaybackCursor, kFamilyHandleGetter, 2, 1, "n-1"},
    {kNativeAPI_shape_setMeshSubsetMaterialEffectMap0MovieTransparentColor, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_shape_getCurveLength, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_shape_evaluateCurve, kFamilyHandleGetter, 3, 7, "n0 n0 n0 n0 n0 n0 n0"},
    {kNativeAPI_shape_setCurveStartColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_shape_setCurveEndColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_shape_setCurveStartOpacity, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_setCurveEndOpacity, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_setCurvePoint, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_shape_addCurvePoint, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_shape_removeCurvePoint, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_shape_removeCurve, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_shape_getSkeletonJointNameAt, kFamilyHandleGetter, 2, 1, "s"},
    // table and hashtable: elements by position, reserve, entries by position.
    {kNativeAPI_table_getAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_table_getRangeAt, kFamilyHandleGetter, 3, 0, ""},
    {kNativeAPI_table_setAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_table_setRangeAt, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_table_add, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_table_insertAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_table_removeAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_table_reserve, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hashtable_getAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_hashtable_getKeyAt, kFamilyHandleGetter, 2, 1, "s"},
    // sensor and sfx: sensors added, removed and shaped one at a time; emitters and trails
    // started, paused, stopped and placed one at a time.
    {kNativeAPI_sensor_add, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_sensor_removeAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sensor_setActiveAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sensor_setIDAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sensor_setSphereCenterAt, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_sensor_setSphereRadiusAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_sensor_getSphereCenterAt, kFamilyHandleGetter, 3, 3, "nil nil nil"},
    {kNativeAPI_sensor_getSphereRadiusAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_sensor_setBoxCenterAt, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_sensor_setBoxSizeAt, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_sensor_getBoxCenterAt, kFamilyHandleGetter, 3, 3, "nil nil nil"},
    {kNativeAPI_sensor_getBoxSizeAt, kFamilyHandleGetter, 2, 3, "nil nil nil"},
    {kNativeAPI_sfx_startParticleEmitterAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sfx_pauseParticleEmitterAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sfx_stopParticleEmitterAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sfx_startTrailAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sfx_pauseTrailAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sfx_stopTrailAt, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_sfx_setParticleEmitterTranslationAt, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_sfx_setParticleEmitterRotationAt, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_sfx_setTrailAnchor0At, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_sfx_setTrailAnchor1At, kFamilyHandleSetter, 6, 0, ""},
    // dynamics: joints, their anchors and axes, limits, suspension and motor.
    {kNativeAPI_dynamics_createBallJoint, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_dynamics_createSliderJoint, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_dynamics_createHingeJoint, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_dynamics_createHinge2Joint, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_dynamics_createUniversalJoint, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_dynamics_destroyJoint, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_dynamics_setBallJointAnchor, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_dynamics_setSliderJointAxis, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_dynamics_setHingeJointAnchor, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_dynamics_setHingeJointAxis, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMin, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHingeJointAxisAngleLimitERP, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHingeJointAxisAngleLimitCFM, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAnchor, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAxis1, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAxis2, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMin, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMax, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitERP, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitCFM, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAxis2MotorSpeedLimit, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAxis2MotorAcceleration, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAxis1SuspensionERP, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setHinge2JointAxis1SuspensionCFM, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAnchor, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAxis1, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAxis2, kFamilyHandleSetter, 6, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitMin, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitMax, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitERP, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitCFM, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitMin, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitMax, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitERP, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitCFM, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMin, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMax, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitERP, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitCFM, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitBounce, kFamilyHandleSetter, 3, 0, ""},
    // scene: ray queries against colliders, sensors and terrain chunks.
    {kNativeAPI_scene_getFirstHitCollider, kFamilyHandleGetter, 8, 3, "nil n0 n0"},
    {kNativeAPI_scene_getFirstHitColliderEx, kFamilyHandleGetter, 8, 9, "nil n0 n0 n0 n0 n0 n0 n0 n0"},
    {kNativeAPI_scene_getFirstHitColliderWithID, kFamilyHandleGetter, 9, 2, "nil n0"},
    {kNativeAPI_scene_getFirstHitColliderWithIDEx, kFamilyHandleGetter, 9, 8, "nil n0 n0 n0 n0 n0 n0 n0"},
    {kNativeAPI_scene_getFirstHitSensor, kFamilyHandleGetter, 8, 3, "nil n0 n0"},
    {kNativeAPI_scene_getFirstHitSensorWithID, kFamilyHandleGetter, 9, 2, "nil n0"},
    {kNativeAPI_scene_getFirstHitSensorWithIDInRange, kFamilyHandleGetter, 10, 3, "nil n0 n0"},
    {kNativeAPI_scene_getFirstHitTerrainChunk, kFamilyHandleGetter, 8, 3, "nil n0 n0"},
    // user and application: scene changes and preloading.
    {kNativeAPI_user_setScene, kFamilyHandleGetter, 3, 1, "nil"},
    {kNativeAPI_user_startScenePreloading, kFamilyHandleGetter, 4, 1, "b0"},
    {kNativeAPI_application_setCurrentUserScene, kFamilyCurrentGame, 2, 1, "b0"},
    // hud: defaults, sound bank, templates, timers and actions by tag; component texts, fonts,
    // images, list rows, movies and maps by name.
    {kNativeAPI_hud_setDefaultFont, kFamilyCurrentGame, 2, 1, "b0"},
    {kNativeAPI_hud_getDefaultFontName, kFamilyCurrentGame, 1, 1, "s"},
    {kNativeAPI_hud_setDefaultTextShadowColor, kFamilyCurrentGame, 5, 0, ""},
    {kNativeAPI_hud_getDefaultTextShadowColor, kFamilyCurrentGame, 1, 4, "n0 n0 n0 n0"},
    {kNativeAPI_hud_setSoundBank, kFamilyCurrentGame, 2, 1, "b0"},
    {kNativeAPI_hud_getSoundBankName, kFamilyCurrentGame, 1, 1, "s"},
    {kNativeAPI_hud_newTemplateInstance, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_hud_destroyTemplateInstance, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_newTimer, kFamilyCurrentGame, 1, 1, "nil"},
    {kNativeAPI_hud_setInitialAction, kFamilyCurrentGame, 2, 0, ""},
    {kNativeAPI_hud_callAction, kFamilyCurrentGame, 2, 1, "b0"},
    {kNativeAPI_hud_stopAction, kFamilyCurrentGame, 2, 0, ""},
    {kNativeAPI_hud_pauseAction, kFamilyCurrentGame, 2, 0, ""},
    {kNativeAPI_hud_resumeAction, kFamilyCurrentGame, 2, 0, ""},
    {kNativeAPI_hud_isActionRunning, kFamilyCurrentGame, 2, 1, ""},
    {kNativeAPI_hud_isActionPaused, kFamilyCurrentGame, 2, 1, ""},
    {kNativeAPI_hud_setComponentBackgroundImage, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_setLabelFont, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_setButtonFont, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_setCheckFont, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_setEditFont, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_setListTextFont, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_setSliderThumbImage, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_setListItemsBackgroundImage, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListItemsBackgroundImageSelected, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setPixelMap, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setRenderMap, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListScrollBarArrowImages, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_hud_setListScrollBarForegroundImages, kFamilyHandleGetter, 4, 1, "b0"},
    {kNativeAPI_hud_setListScrollBarBackgroundImages, kFamilyHandleGetter, 4, 1, "b0"},
    {kNativeAPI_hud_setCheckIcons, kFamilyHandleGetter, 3, 1, "b0"},
    {kNativeAPI_hud_setLabelText, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setButtonText, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setCheckText, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setEditText, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_addListItem, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_hud_setListItemTextAt, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_hud_setListItemIconAt, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_hud_setMovieClip, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_setMovieExternalClip, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_hud_setComponentOffscreenOutput, kFamilyHandleGetter, 2, 1, "b0"},
    // string slices and searches; resources and cache files; warnings and client functions;
    // microphone and camera settings; servers and sessions; pixel map brushes.
    {kNativeAPI_string_getSubString, kFamilyComputation, 3, 1, "s"},
    {kNativeAPI_string_getByte, kFamilyComputation, 2, 1, "n-1"},
    {kNativeAPI_string_findFirst, kFamilyComputation, 3, 1, "n-1"},
    {kNativeAPI_string_findFirstMatching, kFamilyComputation, 3, 2, "n-1 n0"},
    {kNativeAPI_application_isResourceLoaded, kFamilyEngineState, 2, 1, "b0"},
    {kNativeAPI_application_getResourceProperty, kFamilyEngineState, 3, 1, "nil"},
    {kNativeAPI_cache_addFile, kFamilyEngineState, 3, 0, ""},
    {kNativeAPI_cache_copyFileContent, kFamilyEngineState, 2, 1, "b0"},
    {kNativeAPI_cache_addFileFromBuffer, kFamilyEngineState, 3, 1, "b0"},
    {kNativeAPI_log_warning, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_system_callClientFunction, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_microphone_setRate, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_microphone_setRecordingQuality, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_microphone_setSpectrumWidth, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_microphone_addUserToDiffusionList, kFamilyCurrentGame, 1, 1, "b0"},
    {kNativeAPI_microphone_removeUserFromDiffusionList, kFamilyCurrentGame, 1, 0, ""},
    {kNativeAPI_video_getCaptureDeviceNameAt, kFamilyEngineState, 1, 1, "s"},
    {kNativeAPI_video_setActiveCaptureDevice, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_video_setCaptureRate, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_video_setCaptureWidth, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_video_setCaptureHeight, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_network_getServerNameAt, kFamilyEngineState, 1, 1, "s"},
    {kNativeAPI_network_searchForServers, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_network_createServer, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_server_getSessionNameAt, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_server_getSessionUserCountAt, kFamilyHandleGetter, 2, 1, "n0"},
    {kNativeAPI_pixelmap_createBrushFromRectangle, kFamilyHandleGetter, 6, 1, "b0"},
    // hud: components, actions and timers by tag or position, container children, list cell
    // texts, new components and actions (the current user for a user handle that names none);
    // action arguments, rotation, list styles and a movie's colour key.
    {kNativeAPI_hud_getComponent, kFamilyCurrentGame, 2, 1, "nil"},
    {kNativeAPI_hud_getAction, kFamilyCurrentGame, 2, 1, "nil"},
    {kNativeAPI_hud_getComponentAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_hud_getActionAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_hud_getTimerAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_hud_getContainerChildAt, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_hud_getListItemTextAt, kFamilyHandleGetter, 3, 1, "s"},
    {kNativeAPI_hud_newComponent, kFamilyCurrentGame, 3, 1, "nil"},
    {kNativeAPI_hud_newAction, kFamilyCurrentGame, 2, 1, "nil"},
    {kNativeAPI_hud_pushActionCommandArgument, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setComponentRotation, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListScrollBarBackgroundColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_setListScrollBarForegroundColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_setListScrollBarArrowColor, kFamilyHandleSetter, 5, 0, ""},
    {kNativeAPI_hud_setListColumnTextAlignmentAt, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_hud_setListColumnWidthAt, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_hud_setListTextDirection, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListTextEncoding, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setListTextCase, kFamilyHandleSetter, 2, 0, ""},
    {kNativeAPI_hud_setMovieTransparentColor, kFamilyHandleSetter, 5, 0, ""},
    // events; the AI models, variables and states of users and objects; user environment
    // variables.
    {kNativeAPI_object_sendEvent, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_object_postEvent, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_object_sendEventImmediate, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_user_sendEvent, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_user_postEvent, kFamilyHandleSetter, 4, 0, ""},
    {kNativeAPI_scene_sendEventToAllObjects, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_scene_sendEventToAllUsers, kFamilyHandleSetter, 3, 0, ""},
    {kNativeAPI_user_getAIVariable, kFamilyHandleGetter, 3, 1, "nil"},
    {kNativeAPI_user_getAIState, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_user_getAIModelNameAt, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_object_getAIModelNameAt, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_user_getEnvironmentVariable, kFamilyHandleGetter, 2, 1, "nil"},
    {kNativeAPI_user_getEnvironmentVariableNameAt, kFamilyHandleGetter, 2, 1, "s"},
    {kNativeAPI_user_saveEnvironmentVariable, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_user_loadEnvironmentVariable, kFamilyHandleGetter, 2, 1, "b0"},
    {kNativeAPI_application_setCurrentUserEnvironmentVariable, kFamilyCurrentGame, 2, 0, ""},
    {kNativeAPI_application_getCurrentUserEnvironmentVariableNameAt, kFamilyCurrentGame, 1, 1, "s"},
};

// The slot of each row's identifier; 0 for an identifier that names no slot.
std::map<u32, const NativeAPIRow *> RowsBySlot()
{
    // Holds pointers into kNativeAPIRows instead of copies. The array has static storage, so the
    // pointers stay valid for as long as the test program runs, whatever happens to the map.
    std::map<u32, const NativeAPIRow *> rows;
    // Assigning through operator[] lets a later row replace an earlier one of the same slot.
    // Nothing is reported here; the loss shows as a map smaller than the table, which the caller
    // compares. Two rows for one slot among 1,442 would leave 1,441 entries. Identifiers without a
    // slot all fall on key 0 in the same way.
    for (const NativeAPIRow &row : kNativeAPIRows)
        rows[PluginEngineAPITable::FindSlot(row.identifier)] = &row;
    // The key 0 is left in the map on purpose for the caller to look for, so a single unknown
    // identifier, which would not change the size, is still found.
    return rows;
}

// The name of each slot in the generated table: "package_function".
const char *const kSlotNames[] = {
#define QEL_NATIVE_API_FUNCTION(slot, identifier, name) #name,
#include "EngineCore/Kernel/NativeAPIIdentifierTable.inc"
#undef QEL_NATIVE_API_FUNCTION
};

// An array of pointers to functions that each return an AIScriptPackage pointer. Storing the
// getters and not their results means no package is asked for while static objects are still being
// initialised; the test calls them when it runs. A package left out of this list makes the first
// of its slots fail with "no such script package", so a new package has to be added here before
// its functions get slots.
AIScriptPackage *(*const kScriptPackages[])() = {
    AIScriptAPI::GetAIPackage,         AIScriptAPI::GetAnimationPackage, AIScriptAPI::GetApplicationPackage,
    AIScriptAPI::GetCameraPackage,     AIScriptAPI::GetCachePackage,     AIScriptAPI::GetDebugPackage,
    AIScriptAPI::GetDynamicsPackage,   AIScriptAPI::GetGroupPackage,     AIScriptAPI::GetHashTablePackage,
    AIScriptAPI::GetHUDPackage,        AIScriptAPI::GetInputPackage,     AIScriptAPI::GetLightPackage,
    AIScriptAPI::GetLogPackage,        AIScriptAPI::GetMathPackage,      AIScriptAPI::GetMeshPackage,
    AIScriptAPI::GetMicrophonePackage, AIScriptAPI::GetMusicPackage,     AIScriptAPI::GetNavigationPackage,
    AIScriptAPI::GetNetworkPackage,    AIScriptAPI::GetObjectPackage,    AIScriptAPI::GetPixelMapPackage,
    AIScriptAPI::GetProjectorPackage,  AIScriptAPI::GetScenePackage,     AIScriptAPI::GetSensorPackage,
    AIScriptAPI::GetServerPackage,     AIScriptAPI::GetSessionPackage,   AIScriptAPI::GetSFXPackage,
    AIScriptAPI::GetShapePackage,      AIScriptAPI::GetSoundPackage,     AIScriptAPI::GetStringPackage,
    AIScriptAPI::GetSystemPackage,     AIScriptAPI::GetTablePackage,     AIScriptAPI::GetUserPackage,
    AIScriptAPI::GetVideoPackage,      AIScriptAPI::GetXMLPackage,
};

// Slots whose function exists only for plug-ins, or has no known name.
const std::set<u32> kNativeOnlySlots = {96, 120, 121, 863, 864, 865, 877, 878};
// Slot numbers count from 1. These three must have neither a callback nor a row, while the slots
// of kNativeOnlySlots above are filled, have rows and are left out of the name check alone. When
// one of these gets a callback, take it out of this set, add its row and raise the registration
// count that the first test looks for in the log.
const std::set<u32> kEmptySlots = {275, 276, 624};

// A result slot no callback wrote.
const u8 kUnwritten = 0x55;

// What reached the host: every kernel service, a client function and the file layer's open
// hook, each counting its calls here.
int hostCalls = 0;
// The parameters follow the type of the launch service, and the two strings are ignored because
// only the fact of the call matters here. The unnamed pointer receives the address given at
// installation, but the count goes straight to the global. It answers true, so the callback that
// launched sees a host that accepted.
bool RecordLaunch(const String &, const String &, void *)
{
    ++hostCalls;
    return true;
}
// Has no result, so the callback behind it learns nothing from the host. A call can be noticed
// only through the counter, which is what the test for calls without a game compares before and
// after each callback.
void RecordOpenURL(const String &, const String &, void *)
{
    ++hostCalls;
}
// Takes the three strings and the flag of a file request without looking at them. No file is added
// anywhere, so later cache calls in the same test work on whatever the engine keeps itself and not
// on a result of this function.
void RecordAddFile(const String &, const String &, const String &, bool, void *)
{
    ++hostCalls;
}
// Serves both the receive status and the send status of the cache, which share one signature. A
// read of a status counts as reaching the host just as a command does, so a getter that asks the
// host without a current game is caught too.
f32 RecordStatus(const String &, void *)
{
    ++hostCalls;
    // A fixed answer, the same for each file name, so that the outcome of a call does not depend
    // on which file was asked about or how often. The tests do not look at the number; they only
    // look at the counter.
    return 1.0f;
}
// Shared by the pause and the resume service, which both take a name and return nothing. The
// counter cannot tell the two apart, which is enough here: the failing callback is named by its
// slot, not by the service it reached.
void RecordName(const String &, void *)
{
    ++hostCalls;
}
// Receives the content as a Buffer by const reference and leaves it alone. It answers true without
// storing anything, so a callback that saves through the host carries on along its successful
// path.
bool RecordStore(const String &, const Buffer &, void *)
{
    ++hostCalls;
    return true;
}
// Answers true for a file that was never there. A caller that looks at the result therefore
// behaves as it would after a removal that worked, and the test needs no real file on disk.
bool RecordRemove(const String &, void *)
{
    ++hostCalls;
    return true;
}
// Takes two strings and reports success, while nothing leaves the machine. That keeps the test
// independent of a network although it exercises the calls that send.
bool RecordSend(const String &, const String &, void *)
{
    ++hostCalls;
    return true;
}
// Used for the two services that take nothing but the user pointer: emptying the cache and
// disconnecting from the network. Each must be installed by itself even though they share this
// function.
void RecordEmpty(void *)
{
    ++hostCalls;
}
// Used both for creating a server and for searching for servers, which share a signature with one
// u32. No socket is opened, so the test can run beside others and without any rights on the
// machine.
void RecordPort(u32, void *)
{
    ++hostCalls;
}
// Counts the request and discards the three strings. Nothing is answered, so a status that the
// engine sets to pending when it authenticates stays as the engine left it.
void RecordAuthenticate(const String &, const String &, const String &, void *)
{
    ++hostCalls;
}
// Stands behind the client function registered as "file.txt" and is reached by name, not through a
// kernel service, so it is not among the 15 counted when the host is installed. It leaves its
// arguments unread, so it accepts whatever number of them the callback passes on.
int RecordClientFunction(int, const void *, void *)
{
    ++hostCalls;
    // The number of results of a client function is its return value by the shape of the type; 0
    // goes with the fact that this one writes nothing.
    return 0;
}
// Belongs to the file layer: it sees an attempt to open a file even when the callback does not go
// through a kernel service. Without it, a callback that reads a cached file directly from disk
// would escape the count. The path and the output pointers are left untouched.
bool RecordOpen(String &, File *, float *, u32 *, u32 *, void *)
{
    ++hostCalls;
    // Answers false together with output parameters that were not written, so a caller has no size
    // or offset from here that it could use.
    return false;
}

// A host in every slot of the kernel, a client function under the name the sweep's texts
// give, and a file open hook.
void InstallRecordingHost(Kernel &kernel, ClientFunction &function)
{
    // The pointer that goes with each function as its user data. One address serves for the whole
    // host, since the functions add to one common counter and have no state of their own.
    int *host = &hostCalls;
    // Fifteen settings follow, one for each service. A service added to the kernel needs a line
    // here and a function of its signature above, or the test without a game would say nothing
    // about the callbacks that use it. The check of the installed count at the end of the list is
    // there to catch a setter that did not take.
    kernel.SetLaunchPackService(RecordLaunch, host);
    kernel.SetOpenURLService(RecordOpenURL, host);
    kernel.SetCacheAddFileService(RecordAddFile, host);
    // The receive status and the send status get the same function but are separate slots in the
    // kernel. Leaving one of them out would lower the installed count by one.
    kernel.SetCacheStatusService(RecordStatus, host);
    // Pausing and resuming are installed one by one for the same reason: sharing the function
    // saves code, but the kernel still asks for each service separately.
    kernel.SetCachePauseService(RecordName, host);
    kernel.SetCacheResumeService(RecordName, host);
    kernel.SetCacheSendStatusService(RecordStatus, host);
    kernel.SetCacheStoreService(RecordStore, host);
    kernel.SetCacheRemoveService(RecordRemove, host);
    kernel.SetCacheSendService(RecordSend, host);
    kernel.SetCacheEmptyService(RecordEmpty, host);
    // The server services close the list together with authentication and disconnection. They
    // matter for the test because the network callbacks may act on the host in two ways: through
    // these services, counted here, or through the server table, which is compared separately.
    kernel.SetCreateServerService(RecordPort, host);
    kernel.SetSearchServersService(RecordPort, host);
    kernel.SetAuthenticateService(RecordAuthenticate, host);
    kernel.SetDisconnectService(RecordEmpty, host);
    // Eleven functions fill 15 services, as four of them serve twice: RecordStatus, RecordName,
    // RecordEmpty and RecordPort, so 11 + 4 = 15. A fatal assertion ends the function it stands
    // in, which is why this helper returns void; the failure is recorded and control goes back to
    // the test body.
    ASSERT_EQ(kernel.GetServices().CountInstalled(), 15u);
    // Filled in place in the caller's object, because that object's address is registered next. A
    // local ClientFunction here would be gone as soon as this helper returned, while the kernel
    // would still know the name.
    function = {1, RecordClientFunction};
    // The name must be the same text as the one in the patterns and in the calls of the reaching
    // list. With another name system.callClientFunction would look for a function that is not
    // registered and the second half of the test would count no call for it.
    ASSERT_TRUE(kernel.RegisterClientFunction(String("file.txt"), &function));
    // Set on the class and not on the kernel, so it acts on each file the whole test program opens
    // from here on, whichever test is running. Whoever calls this helper must set the hook back to
    // null when done.
    File::SetOpenHook(RecordOpen, host);
}

// The fields of the network server table that the host acts on.
std::string ServerTableState(const NetworkServerTable &table)
{
    // Six numbers in a fixed order, joined by spaces, so that one string comparison covers the
    // whole state and a failure prints both versions side by side. With the values 1 to 6 in turn
    // the text would be "1 2 3 4 5 6". Of the keys only their number is taken, so an exchange of
    // one key for another would not show.
    return std::to_string(table.status) + " " + std::to_string(table.currentServer) + " " +
           std::to_string(table.currentServerStatus) + " " + std::to_string(table.currentSession) + " " +
           std::to_string(table.currentSessionStatus) + " " + std::to_string(table.keys.count);
}
} // namespace

// Gets the running engine, kernel, game, log and the plug-in's table from the base fixture and
// adds one helper, Sweep, which turns a single callback call into text that can be compared with a
// row. The tests change which game is current, so each of them sets the fixture's game back after
// its last round.
class NativeAPICompletenessTest : public QelTestPluginFixture
{
  protected:
    // Calls the callback of the row's slot with exactly argCount values on the heap: the
    // first a handle, nil after it. What it wrote, and what it returned.
    std::string Sweep(const NativeAPIRow &row, NativeAPICallback callback, u32 firstHandle, int &returned)
    {
        // An array of exactly the declared size instead of a larger one on the stack: a callback
        // that reads one argument too many then reads outside the allocation, where a memory
        // checker can report it. For a row with argCount 0 the allocation is empty but the pointer
        // is still valid to pass, though not to read.
        std::unique_ptr<QelX::AIVariable[]> arguments(new QelX::AIVariable[row.argCount]);
        // Only the first argument can be the handle. A callback that takes a second handle, such
        // as object.isEqualTo, gets nil for it. With argCount 0 the loop does not run, so
        // firstHandle is not used and both sweeps of such a row make the same call.
        for (u32 i = 0; i < row.argCount; ++i)
            arguments[i] = i == 0 ? NativeHandle(firstHandle) : NativeNil();
        // Far more than the largest row needs, which is 9 results. The spare room lets a callback
        // that writes too many results be seen as extra text in the comparison, where a tight
        // array would be overrun, as long as it stays within 32.
        QelX::AIVariable results[32];
        // Runs before the call and over the whole array, not just over the row's resultCount,
        // because results past the expected ones must be recognisable as well.
        for (QelX::AIVariable &result : results)
        {
            // Puts the value into a defined state before its type is changed, so that nothing left
            // over on the stack can end up in the text. It has to come before the marker: the
            // assignment replaces the type too and would wipe the marker out.
            result = NativeNil();
            // Nil alone could not serve as the sign for an untouched value, since many callbacks
            // write nil as their answer. With this marker a written nil reads as "nil" in the text
            // and an untouched value does not appear at all.
            result.type = kUnwritten;
        }
        // The count the callback claims is handed out separately from the values it wrote. The two
        // are compared on their own later, so a callback that writes three values and returns 2 is
        // caught even though its text is right.
        returned = callback(int(row.argCount), arguments.get(), results);
        // Starts empty and stays empty when nothing is written, which is what the neutral text ""
        // of the setters stands for.
        std::string written;
        // Goes through all 32 values and does not trust the returned count, so results beyond that
        // count are found too.
        for (const QelX::AIVariable &result : results)
        {
            // Skips and goes on instead of stopping, so a value written after a gap is still
            // reported. The position is not part of the text: writing only the first and the third
            // value gives two words, as writing the first two would.
            if (result.type == kUnwritten)
                continue;
            // The space goes in front of each word but the first, so there is none at either end
            // and the words can be counted as spaces plus one. Three zeros read "n0 n0 n0", the
            // same form as the rows.
            written += (written.empty() ? "" : " ") + NativeDescribe(result);
        }
        // The text is compared as a whole by the caller, so the order of the results and their
        // types count as much as their values: "b0" and "n0" are different answers.
        return written;
    }
};

// Sets three views of the API against each other slot by slot: the rows above, a table filled here
// and the table the plug-in got. Each must hold the same slots, and the last two must hold the
// same functions. A callback registered without a row, a row without a callback and a table filled
// in another way all fail here, under the name of the slot.
TEST_F(NativeAPICompletenessTest, SlotsAreFilledExactlyWhereARowIsAndAlikeInBothTables)
{
    // Built once and only read afterwards. Being const, it can be searched with count alone, which
    // adds no key; operator[] would create an entry for each slot that was asked for and spoil the
    // size checks.
    const std::map<u32, const NativeAPIRow *> rows = RowsBySlot();
    // Dividing the size of the array by that of its first element gives the number of rows as
    // written. A smaller map means that two rows share a slot. It is a fatal check because the
    // comparisons below rely on each row having a slot of its own.
    ASSERT_EQ(rows.size(), sizeof(kNativeAPIRows) / sizeof(kNativeAPIRows[0])) << "one row per slot";
    // An unknown identifier gives slot 0, which is outside the range the loop below walks, so the
    // loop would not notice such a row. It is looked for here by its key.
    EXPECT_EQ(rows.count(0), 0u) << "every row's identifier names a slot";

    // Registration reports its total in the log. Clearing first makes sure the message found below
    // comes from the table filled here and not from an earlier registration.
    log.Clear();
    // Filled only by the call below, so its contents show what the engine registers by itself,
    // apart from anything that happened to the plug-in's table since the fixture loaded it.
    PluginEngineAPITable fresh;
    // Fatal on failure, since an empty or half-filled table would make nearly each slot below fail
    // as well and bury the cause.
    ASSERT_TRUE(AIEngine::RegisterNativeAPIFunctions(&fresh));
    // system.getInstallationStatus is registered twice: with every slot filled, 1,443
    // registrations for the 1,442 rows.
    EXPECT_EQ(rows.size(), PluginEngineAPITable::kSlotCount - kEmptySlots.size());
    // The number is a literal and must be raised by hand with each new callback. With 1,445 slots
    // and three of them empty there are 1,445 - 3 = 1,442 rows, and one double registration makes
    // 1,443. Filling one of the empty slots would give 1,443 rows and the text would have to say
    // 1444.
    EXPECT_TRUE(log.Logged(kLogDebug, "Registered 1443 native API functions"));
    // Slots run from 1 up to and including kSlotCount, as 0 stands for no slot. The array of names
    // starts at 0, hence the slot - 1 wherever a name is printed.
    for (u32 slot = 1; slot <= PluginEngineAPITable::kSlotCount; ++slot)
    {
        // Comparing two truth values checks both directions at once: a filled slot without a row
        // fails, and so does a row whose slot is empty. It does not end the test at the first
        // difference, so one run lists each slot that is wrong.
        EXPECT_EQ(fresh.GetSlot(slot) != nullptr, rows.count(slot) == 1) << kSlotNames[slot - 1];
        // Compares the addresses of the functions, so it is not enough that a slot is filled in
        // both tables; it must hold the same callback. For an empty slot both sides have to be
        // null.
        EXPECT_EQ(PluginTable().GetSlot(slot), fresh.GetSlot(slot)) << kSlotNames[slot - 1];
    }
    // The size check above only fixes how many slots are empty; this fixes which ones. Together
    // with the loop before it, which ties each missing row to a null slot, it means that these
    // three hold no callback.
    for (const u32 slot : kEmptySlots)
        EXPECT_EQ(rows.count(slot), 0u) << slot;
}

// A wrong name in the generated table shows as a function its package does not have.
TEST_F(NativeAPICompletenessTest, EverySlotNamesAFunctionOfItsScriptPackage)
{
    // Keyed by the name the package gives itself, because that is the text the slot names begin
    // with. The spelling of the getter is no guide: the prefix is "hashtable" where the getter
    // says GetHashTablePackage.
    std::map<std::string, const AIScriptPackage *> packages;
    // The loop variable is a pointer to a getter, called once for the key and once for the value.
    // Two packages with the same name would leave only the later one in the map, and the functions
    // of the earlier one would then be reported as missing.
    for (AIScriptPackage *(*get)() : kScriptPackages)
        packages[get()->GetName()] = get();
    // A set, so that a package with many slots is reported once and not once for each slot.
    std::set<std::string> waiting;
    // Walks the generated names and not the rows, so a wrong name is found even for a slot whose
    // row is missing. The rows play no part in this test.
    for (u32 slot = 1; slot <= PluginEngineAPITable::kSlotCount; ++slot)
    {
        // Eleven slots are passed over: three that hold nothing and eight that have no counterpart
        // in a script package, so 1,445 - 11 = 1,434 names are looked up. A slot put into one of
        // these sets by mistake would go unchecked, so keep them as small as they can be.
        if (kEmptySlots.count(slot) || kNativeOnlySlots.count(slot))
            continue;
        // Copied into a std::string because the parts before and after the underscore are cut out
        // and compared below.
        const std::string name = kSlotNames[slot - 1];
        // The first underscore ends the package name; any later one belongs to the function. In
        // "application_getName" it is at position 11, which leaves "application" in front and
        // "getName" behind.
        const size_t split = name.find('_');
        // Has to hold before the position is used: npos + 1 wraps round to 0, and the whole name
        // would then be taken as the function.
        ASSERT_NE(split, std::string::npos) << name;
        // An exact, case-sensitive match with the package's own name. The prefix is taken as the
        // characters before the underscore, so its length equals the position of the split.
        const auto found = packages.find(name.substr(0, split));
        // Also protects the next line, since the end iterator must not be read. The usual cause is
        // a misspelt prefix in the generated table or a package that is not in kScriptPackages.
        ASSERT_NE(found, packages.end()) << name << ": no such script package";
        // Only borrowed: the package belongs to whoever stands behind the getter, and the test
        // does not change or free it.
        const AIScriptPackage *package = found->second;
        // A package without any function cannot confirm or refute a name. Its slots are not
        // counted as wrong; the package is noted and listed at the end, so the test can pass while
        // that part is still unchecked.
        if (package->GetFunctionCount() == 0)
        {
            // Inserting a name that is already there does nothing, so this can run once for each
            // slot of the package.
            waiting.insert(package->GetName());
            continue;
        }
        // Starts false for each slot, so that a match found for an earlier name does not carry
        // over.
        bool named = false;
        // Stops at the first match because named is part of the condition. The comparison covers
        // the rest of the name after the underscore, to its end: for "math_clamp" the split is at
        // 4 and the text from 5 on, "clamp", must equal a function's name in full. A function that
        // merely starts with the same letters does not count.
        for (u32 i = 0; i < package->GetFunctionCount() && !named; ++i)
            named = name.compare(split + 1, std::string::npos, package->GetFunction(i)->name) == 0;
        // Not fatal, so a run lists each wrong name together with its slot. Several failures in a
        // row often point to a shift in the table, where each name sits one slot off.
        EXPECT_TRUE(named) << "slot " << slot << ": " << name;
    }
    // Printed on standard output and not reported as a failure. The set is ordered, so the list
    // comes out alphabetically and is the same from run to run.
    for (const std::string &package : waiting)
        std::printf("waiting for the records of the script package %s\n", package.c_str());
}

// Every callback, called with a first handle that names nothing (0, then one above the
// count) and nil everywhere else, writes its row's neutral results and returns their count;
// with a current game and without one.
TEST_F(NativeAPICompletenessTest, SweepGivesTheNeutralResultsOfEveryRow)
{
    // A table of its own, so that the callbacks are called directly with values made here and
    // nothing between a plug-in and the engine can change arguments or results on the way.
    PluginEngineAPITable table;
    ASSERT_TRUE(AIEngine::RegisterNativeAPIFunctions(&table));
    // The round with a game comes first, and the one without finds what the first left behind.
    // That is why some rows expect "n?": microphone.getSpectrumWidth runs before
    // microphone.setSpectrumWidth in the table, yet in the second round the width is already
    // stored. Swapping the rounds would change what such rows see.
    for (const bool withGame : {true, false})
    {
        // The current game is state shared by the whole engine, read by the callbacks themselves
        // and not passed to them. A null pointer is how the engine represents having none.
        GameContext::Get().SetCurrentGame(withGame ? game : nullptr);
        // Goes in table order and not in slot order, which makes the order of the rows part of the
        // expectation where one callback leaves something for another to read.
        for (const NativeAPIRow &row : kNativeAPIRows)
        {
            // Also needed for the messages, since a row carries no printable name. The first test
            // makes sure that no row gives 0 here, which has no entry in the array of names.
            const u32 slot = PluginEngineAPITable::FindSlot(row.identifier);
            // Looked up anew in each round; registration is not repeated, so both rounds call the
            // same function.
            const NativeAPICallback callback = table.GetSlot(slot);
            // Fatal because the pointer is called a few lines below. A row without a callback is
            // already a failure of the first test and would end this one with a crash.
            ASSERT_NE(callback, nullptr) << kSlotNames[slot - 1];
            // Both values name nothing, but they take different paths: 0 is no handle at all,
            // while the other lies just past the last one and tests the upper bound. With 40
            // handles in use it is 41. The list is worked out once per row, before its first call,
            // so handles given out by earlier constructor rows are included. The constructors take
            // no argument, so the value is no concern for them.
            for (const u32 first : {0u, engine->GetHandles().count + 1})
            {
                // No row expects a negative count, so a result that was not set cannot pass for a
                // right one.
                int returned = -1;
                // One call gives both things to be judged: the text of the results, compared first
                // according to the family, and the count, compared for each family in the same
                // place below.
                const std::string written = Sweep(row, callback, first, returned);
                // Comes first because the neutral text of a constructor describes the round
                // without a game only. Without a game the row falls through to the plain
                // comparison, where "nil" is expected.
                if (row.family == kFamilyConstructor && withGame)
                {
                    // Taking one letter instead of the whole text leaves the number of the handle
                    // open. An empty text gives an empty piece and fails the comparison without
                    // throwing, so a constructor that wrote nothing is reported like any other
                    // failure. The full text goes into the message.
                    EXPECT_EQ(written.substr(0, 1), "h") << kSlotNames[slot - 1] << ": " << written;
                }
                else if (row.family == kFamilyCurrentGame && withGame)
                {
                    // Words are counted as spaces plus one: "n0 n0 n0 n0" has three spaces and so
                    // four results, and an empty text is taken as 0 because it would otherwise
                    // count as one. This relies on the strings among the results containing no
                    // space, since a space inside one would be counted as a separator.
                    EXPECT_EQ(written.empty() ? 0 : std::count(written.begin(), written.end(), ' ') + 1,
                              row.resultCount)
                        << kSlotNames[slot - 1] << ": " << written;
                }
                else if (row.neutral && std::string(row.neutral) == "n?")
                {
                    // For values that move between runs or rounds, such as the memory in use or a
                    // gaussian random number. Only the leading letter of the text is compared; how
                    // many results there were is checked below with the count.
                    EXPECT_EQ(written.substr(0, 1), "n") << kSlotNames[slot - 1];
                }
                else if (row.neutral)
                {
                    // Covers the rows of the other families in both rounds, and constructors and
                    // current-game calls in the round without a game. The message names the handle
                    // and the round, as the same row is judged four times. A row whose neutral is
                    // null reaches none of these branches and is checked by its count alone.
                    EXPECT_EQ(written, row.neutral)
                        << kSlotNames[slot - 1] << " handle " << first << (withGame ? "" : " without a game");
                }
                // A call on the current user may write fewer results without a game: as many
                // as its neutral text names.
                const bool noGame = row.family == kFamilyCurrentGame && !withGame && row.neutral;
                // The count comes from the neutral text only for a current-game row in the round
                // without a game. hud.getDefaultTextShadowColor has "n0 n0 n0 n0", three spaces,
                // so 4; hud.isActionRunning has "", so 0, although its resultCount is 1. In each
                // other case resultCount is the answer. The test for the first character keeps an
                // empty text from counting as one word.
                const int expected =
                    noGame
                        ? (*row.neutral
                               ? int(std::count(row.neutral, row.neutral + std::strlen(row.neutral), ' ')) + 1
                               : 0)
                        : row.resultCount;
                // The script side relies on this number to know how many results to take, so it is
                // checked even where the values are not, as for system.getOSVersion with its three
                // results.
                EXPECT_EQ(returned, expected) << kSlotNames[slot - 1];
            }
        }
    }
    // The last round left no game current. The fixture's own game goes back in place so that
    // whatever runs after the loop finds the state the fixture set up.
    GameContext::Get().SetCurrentGame(game);
}

// Without a current game no callback reaches the host, whatever it is given: a plug-in that
// calls between frames, or once its client is gone, finds every service, client function and
// cached file out of reach, and the server table the host acts on unchanged. With the game
// current, the same calls reach the host.
TEST_F(NativeAPICompletenessTest, WithoutACurrentGameNoCallbackReachesTheHost)
{
    // Separate from the plug-in's table, so the first half can go through each slot by number. The
    // second half goes through the fixture's Call instead, by identifier.
    PluginEngineAPITable table;
    ASSERT_TRUE(AIEngine::RegisterNativeAPIFunctions(&table));
    // Lives in the test body because its address is handed to the kernel by the helper. It must
    // stay in scope until the name is unregistered at the end of the test.
    ClientFunction function;
    // Done while the game is still current and before the server table is read, so that the
    // installation itself cannot count as a change made by a callback.
    InstallRecordingHost(*kernel, function);
    // Kept as text and not as a pointer or a reference: the table is changed in place, so a
    // reference would show the new values and the comparison at the end would compare the table
    // with itself.
    const std::string serverTable = ServerTableState(*kernel->GetNetworkServerTable());
    // One value of each kind, so that a callback which turns back at an argument of the wrong type
    // gets past that check with another pattern. The text is the name of the registered client
    // function and serves as a file name as well. Handle 1 is the lowest number apart from 0, in
    // contrast to the sweep, whose handles are chosen to miss.
    const QelX::AIVariable patterns[] = {NativeNil(), NativeNumber(1.0f), NativeText("file.txt"),
                                         NativeBoolean(true), NativeHandle(1)};
    // From here until the game is set again, the absence of a current game has to stop each
    // callback before it reaches the host. The host itself stays fully installed, so a call that
    // slips through is counted and does not vanish in an empty service.
    GameContext::Get().SetCurrentGame(nullptr);
    // The counter is global, and installing the host or an earlier test may have moved it. The
    // checks below compare differences, so this only keeps the numbers in a failure message small
    // and easy to read.
    hostCalls = 0;
    // Goes by slot and not by row, so a callback that has been registered but has no row yet is
    // held to the same rule.
    for (u32 slot = 1; slot <= PluginEngineAPITable::kSlotCount; ++slot)
    {
        // Null for the slots that are meant to be empty. This test does not judge which ones those
        // are; the first test does.
        const NativeAPICallback callback = table.GetSlot(slot);
        // Passing over them leaves 1,442 callbacks, each called with the five patterns, so 7,210
        // calls in which the counter must not move.
        if (!callback)
            continue;
        // The pattern is copied into each argument, so a single run tests one type in all
        // positions. Mixed lists, such as a handle followed by a text, are left to the rows and to
        // the tests of the single callbacks.
        for (const QelX::AIVariable &pattern : patterns)
        {
            // Eight values whatever the row declares. Most callbacks thus get more than they need,
            // and the count passed with the array tells those that want more, such as the 13 of
            // math.computeRayAABoxIntersection, how many there are. The array is made anew for
            // each call, so nothing carries over from one callback to the next.
            const QelX::AIVariable arguments[8] = {pattern, pattern, pattern, pattern,
                                                   pattern, pattern, pattern, pattern};
            // The results are not looked at, since the neutral values are the sweep's business.
            // The array is as large as the one in Sweep so that each callback has room for what it
            // writes.
            QelX::AIVariable results[32];
            // Taken before each single call, so that a failure points to one callback and one
            // pattern and does not make the later ones fail with it.
            const int before = hostCalls;
            // The returned count is dropped for the same reason as the results: the question here
            // is only what the call does to the outside.
            callback(8, arguments, results);
            // Equality, so not even a harmless read such as a status query is allowed. The test
            // goes on after a failure, and the message gives the slot's name and the pattern in
            // the form the sweep uses, for example "n1" for the number.
            EXPECT_EQ(hostCalls, before) << kSlotNames[slot - 1] << " " << NativeDescribe(pattern);
        }
    }
    // Closes the other way to the host. The host acts on the fields of this table, so a callback
    // that set a server or a status there would have an effect without any service being called,
    // and the counter would not move. One comparison after the whole loop is enough to show that
    // something changed, though not which callback did it.
    EXPECT_EQ(ServerTableState(*kernel->GetNetworkServerTable()), serverTable);

    // The second half is the check on the first. If the recording functions were not connected,
    // the counter would stand still without a game as well and the loop above would pass for the
    // wrong reason.
    GameContext::Get().SetCurrentGame(game);
    // Twelve calls taken from the system, cache and network packages. They run in this order and
    // share the kernel's state: the file is added before its status is asked and before it is
    // removed, and the server is created before the disconnection. Keep to that order when adding
    // an entry for the same file or server.
    const NativeAPIIdentifier reaching[] = {
        kNativeAPI_system_launch,
        kNativeAPI_system_openURL,
        kNativeAPI_system_install,
        kNativeAPI_system_isInstalled,
        kNativeAPI_system_callClientFunction,
        kNativeAPI_cache_addFile,
        kNativeAPI_cache_getFileStatus,
        kNativeAPI_cache_removeFile,
        kNativeAPI_cache_empty,
        kNativeAPI_network_createServer,
        kNativeAPI_network_disconnect,
        kNativeAPI_network_authenticate,
    };
    // No arguments are listed with the identifiers because each call gets the same three texts. An
    // entry that needs a number or a handle to reach the host would have to be called separately.
    for (const NativeAPIIdentifier identifier : reaching)
    {
        // Read again for each identifier, so the calls counted for one entry cannot stand in for
        // those of the next.
        const int before = hostCalls;
        // Three texts cover the longest list among these calls, the name and two more for
        // cache.addFile and network.authenticate. Those that take fewer, down to none for
        // cache.empty, get more than they declare. The first text is the name under which the
        // client function is registered, which system.callClientFunction needs.
        Call(identifier, {NativeText("file.txt"), NativeText("file.txt"), NativeText("file.txt")});
        // More than before, not exactly one more: a single callback may turn to the host several
        // times, for instance to a service and to the file layer. What matters is that the way to
        // the host is open when a game is current.
        EXPECT_GT(hostCalls, before) << kSlotNames[PluginEngineAPITable::FindSlot(identifier) - 1];
    }
    // Assigning a newly made set of services replaces the fifteen entries at once, so a service
    // added later is cleared here without a line of its own. From here on the recording functions
    // are no longer called by the kernel.
    kernel->GetServices() = KernelServices();
    // Takes the name out while the ClientFunction above is still in scope. Leaving it registered
    // would keep an entry for a local object whose lifetime ends with this test.
    kernel->UnregisterClientFunction(String("file.txt"));
    // The hook belongs to the file layer as a whole and would otherwise outlast this test: each
    // later test that opens a file would be answered by RecordOpen with false. Both the function
    // and its user pointer are set back to null.
    File::SetOpenHook(nullptr, nullptr);
}
