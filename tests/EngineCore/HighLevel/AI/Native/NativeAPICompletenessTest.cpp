// The native API as a whole: which slots hold a callback (one row each below), that the
// engine fills a new table and a plug-in's table alike, that every slot's name in the
// generated table names a function of its script package, and a sweep that calls every
// callback with a handle that names nothing and nil everywhere else. Each callback added to
// the engine adds its row here.
#include <gtest/gtest.h>

#include <algorithm>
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
// game gives a new handle and without one nil; a call on the current game or its current
// user, whose sweep gives its neutral results without a game and with one as many results.
enum NativeFamily
{
    kFamilyEngineState,
    kFamilyCurrentGame,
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
    // (for a constructor, without a current game); null for what depends on the machine and
    // the clock, of which only the count is checked.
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
    {kNativeAPI_microphone_getSpectrumWidth, kFamilyEngineState, 0, 1, "n256"},
    {kNativeAPI_microphone_getSpectrumLevels, kFamilyHandleGetter, 1, 1, "b0"},
    {kNativeAPI_microphone_startRecordingAsMusic, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_microphone_stopRecording, kFamilyEngineState, 0, 0, ""},
    {kNativeAPI_microphone_startDiffusion, kFamilyEngineState, 0, 1, "b0"},
    {kNativeAPI_microphone_stopDiffusion, kFamilyEngineState, 0, 0, ""},
    {kNativeAPI_microphone_isUserInDiffusionList, kFamilyEngineState, 1, 1, "b0"},
    {kNativeAPI_microphone_emptyDiffusionList, kFamilyEngineState, 0, 0, ""},
    {kNativeAPI_microphone_getDiffusionListUserCount, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_microphone_getDiffusionListUserIDAt, kFamilyEngineState, 1, 1, "nil"}, // system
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
    {kNativeAPI_network_getStatus, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_network_getServerCount, kFamilyEngineState, 0, 1, "n0"},
    {kNativeAPI_network_setCurrentServer, kFamilyEngineState, 1, 0, ""},
    {kNativeAPI_network_getCurrentServer, kFamilyEngineState, 0, 1, "nil"},
    // server
    // The sweep of network.setCurrentServer before it left no server current, pending.
    {kNativeAPI_server_getStatus, kFamilyHandleGetter, 1, 1, "n1"},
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
                {
                    EXPECT_EQ(written.substr(0, 1), "h") << kSlotNames[slot - 1] << ": " << written;
                }
                else if (row.family == kFamilyCurrentGame && withGame)
                {
                    EXPECT_EQ(written.empty() ? 0 : std::count(written.begin(), written.end(), ' ') + 1,
                              row.resultCount)
                        << kSlotNames[slot - 1] << ": " << written;
                }
                else if (row.neutral)
                {
                    EXPECT_EQ(written, row.neutral)
                        << kSlotNames[slot - 1] << " handle " << first << (withGame ? "" : " without a game");
                }
                EXPECT_EQ(returned, row.resultCount) << kSlotNames[slot - 1];
            }
        }
    }
    GameContext::Get().SetCurrentGame(game);
}
