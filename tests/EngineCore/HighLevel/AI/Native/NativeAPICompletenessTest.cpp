// The native API as a whole: which slots hold a callback (one row each below), that the
// engine fills a new table and a plug-in's table alike, that every slot's name in the
// generated table names a function of its script package, and a sweep that calls every
// callback with a handle that names nothing and nil everywhere else. Each callback added to
// the engine adds its row here.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

namespace
{
// The families of the frame, as the rows name them: a call that reads engine state and no
// handle; a computation of its arguments alone; a callback that does nothing; a getter of
// what a handle names; a setter through a handle; a constructor, whose sweep with a current
// game gives a new handle and without one nil.
enum NativeFamily
{
    kFamilyEngineState,
    kFamilyComputation,
    kFamilyInert,
    kFamilyHandleGetter,
    kFamilyHandleSetter,
    kFamilyConstructor,
};

struct NativeAPIRow
{
    NativeAPIIdentifier identifier;
    NativeFamily family;
    // The arguments of the script function, and the results the callback writes.
    u32 argCount;
    int resultCount;
    // What the sweep's call writes, each result as NativeDescribe gives it, joined by " "
    // (for a constructor, without a current game).
    const char *neutral;
};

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
};

// The slot of each row's identifier; 0 for an identifier that names no slot.
std::map<u32, const NativeAPIRow *> RowsBySlot()
{
    std::map<u32, const NativeAPIRow *> rows;
    for (const NativeAPIRow &row : kNativeAPIRows)
        rows[PluginEngineAPITable::FindSlot(row.identifier)] = &row;
    return rows;
}

// The name of each slot in the generated table: "package_function".
const char *const kSlotNames[] = {
#define QEL_NATIVE_API_FUNCTION(slot, identifier, name) #name,
#include "EngineCore/Kernel/NativeAPIIdentifierTable.inc"
#undef QEL_NATIVE_API_FUNCTION
};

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
const std::set<u32> kEmptySlots = {275, 276, 624};

// A result slot no callback wrote.
const u8 kUnwritten = 0x55;
} // namespace

class NativeAPICompletenessTest : public QelTestPluginFixture
{
  protected:
    // Calls the callback of the row's slot with exactly argCount values on the heap: the
    // first a handle, nil after it. What it wrote, and what it returned.
    std::string Sweep(const NativeAPIRow &row, NativeAPICallback callback, u32 firstHandle, int &returned)
    {
        std::unique_ptr<QelX::AIVariable[]> arguments(new QelX::AIVariable[row.argCount]);
        for (u32 i = 0; i < row.argCount; ++i)
            arguments[i] = i == 0 ? NativeHandle(firstHandle) : NativeNil();
        QelX::AIVariable results[32];
        for (QelX::AIVariable &result : results)
        {
            result = NativeNil();
            result.type = kUnwritten;
        }
        returned = callback(int(row.argCount), arguments.get(), results);
        std::string written;
        for (const QelX::AIVariable &result : results)
        {
            if (result.type == kUnwritten)
                continue;
            written += (written.empty() ? "" : " ") + NativeDescribe(result);
        }
        return written;
    }
};

TEST_F(NativeAPICompletenessTest, SlotsAreFilledExactlyWhereARowIsAndAlikeInBothTables)
{
    const std::map<u32, const NativeAPIRow *> rows = RowsBySlot();
    ASSERT_EQ(rows.size(), sizeof(kNativeAPIRows) / sizeof(kNativeAPIRows[0])) << "one row per slot";
    EXPECT_EQ(rows.count(0), 0u) << "every row's identifier names a slot";

    log.Clear();
    PluginEngineAPITable fresh;
    ASSERT_TRUE(AIEngine::RegisterNativeAPIFunctions(&fresh));
    EXPECT_TRUE(log.Logged(kLogDebug, "Registered " + std::to_string(rows.size()) + " native API functions"));
    for (u32 slot = 1; slot <= PluginEngineAPITable::kSlotCount; ++slot)
    {
        EXPECT_EQ(fresh.GetSlot(slot) != nullptr, rows.count(slot) == 1) << kSlotNames[slot - 1];
        EXPECT_EQ(PluginTable().GetSlot(slot), fresh.GetSlot(slot)) << kSlotNames[slot - 1];
    }
    for (const u32 slot : kEmptySlots)
        EXPECT_EQ(rows.count(slot), 0u) << slot;
}

// A wrong name in the generated table shows as a function its package does not have.
TEST_F(NativeAPICompletenessTest, EverySlotNamesAFunctionOfItsScriptPackage)
{
    std::map<std::string, const AIScriptPackage *> packages;
    for (AIScriptPackage *(*get)() : kScriptPackages)
        packages[get()->GetName()] = get();
    std::set<std::string> waiting;
    for (u32 slot = 1; slot <= PluginEngineAPITable::kSlotCount; ++slot)
    {
        if (kEmptySlots.count(slot) || kNativeOnlySlots.count(slot))
            continue;
        const std::string name = kSlotNames[slot - 1];
        const size_t split = name.find('_');
        ASSERT_NE(split, std::string::npos) << name;
        const auto found = packages.find(name.substr(0, split));
        ASSERT_NE(found, packages.end()) << name << ": no such script package";
        const AIScriptPackage *package = found->second;
        if (package->GetFunctionCount() == 0)
        {
            waiting.insert(package->GetName());
            continue;
        }
        bool named = false;
        for (u32 i = 0; i < package->GetFunctionCount() && !named; ++i)
            named = name.compare(split + 1, std::string::npos, package->GetFunction(i)->name) == 0;
        EXPECT_TRUE(named) << "slot " << slot << ": " << name;
    }
    for (const std::string &package : waiting)
        std::printf("waiting for the records of the script package %s\n", package.c_str());
}

// Every callback, called with a first handle that names nothing (0, then one above the
// count) and nil everywhere else, writes its row's neutral results and returns their count;
// with a current game and without one.
TEST_F(NativeAPICompletenessTest, SweepGivesTheNeutralResultsOfEveryRow)
{
    PluginEngineAPITable table;
    ASSERT_TRUE(AIEngine::RegisterNativeAPIFunctions(&table));
    for (const bool withGame : {true, false})
    {
        GameContext::Get().SetCurrentGame(withGame ? game : nullptr);
        for (const NativeAPIRow &row : kNativeAPIRows)
        {
            const u32 slot = PluginEngineAPITable::FindSlot(row.identifier);
            const NativeAPICallback callback = table.GetSlot(slot);
            ASSERT_NE(callback, nullptr) << kSlotNames[slot - 1];
            for (const u32 first : {0u, engine->GetHandles().count + 1})
            {
                int returned = -1;
                const std::string written = Sweep(row, callback, first, returned);
                if (row.family == kFamilyConstructor && withGame)
                    EXPECT_EQ(written.substr(0, 1), "h") << kSlotNames[slot - 1] << ": " << written;
                else
                    EXPECT_EQ(written, row.neutral)
                        << kSlotNames[slot - 1] << " handle " << first << (withGame ? "" : " without a game");
                EXPECT_EQ(returned, row.resultCount) << kSlotNames[slot - 1];
            }
        }
    }
    GameContext::Get().SetCurrentGame(game);
}
