// The native callbacks of the navigation package: an object's navigation controller (its
// target, speed, acceleration, height, path and placement on the node nearest to another
// object) and the nodes of a scene's navigation graph. Each does what its script function of
// the same name does, through the operations both share, but for navigation.isNodeInUse,
// which answers whether the node is in use where the script function answers whether it is
// free. Nodes are numbers, indices into the graph; a controller's node of -1 is nil. Only
// navigation.setNearestNode makes a controller.
#include <cfloat>

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

using NativeCallback::Arguments;
using namespace AIScriptAPI::Navigation;

namespace
{
// Argument indices count from 0 here, so the object that a script function reads at argument 1 is
// at index 0. The result can be null, and the callbacks test it before use.
Object *ObjectAt(const Arguments &a, u32 index)
{
    return a.Handle<Object>(index, kAIHandleObject);
}

// ControllerOf takes a null object as well as one without a controller, so one null test in the
// callback covers both. Nothing is created here.
NAVController *ControllerAt(const Arguments &a)
{
    return ControllerOf(ObjectAt(a, 0));
}

// Scene at argument 0, node index at argument 1. NodeOf compares the unsigned index with the node
// count before it asks the graph for the node, so a null scene, a scene without a graph and an
// index past the end all come back as null.
SceneNavigationNode *NodeAt(const Arguments &a)
{
    return NodeOf(a.Handle<Scene>(0, kAIHandleScene), a.Unsigned(1));
}

// A node index as plug-ins see it: nil for none (-1).
int Node(QelX::AIVariable &result, s32 node)
{
    // Tests for any negative value, not just -1. Node 0 is a real node and gives the number 0, so
    // a plug-in has to tell 0 from nil. An f32 holds every index up to 16777216 exactly.
    return node < 0 ? NativeCallback::Nil(result) : NativeCallback::Number(result, f32(node));
}

int NavigationSetTargetNode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    NAVController *controller = ControllerAt(a);
    // The && keeps a null controller from being dereferenced and makes the answer false. The index
    // stays unsigned until the shared function has checked it against the node count.
    return NativeCallback::Boolean(results[0], controller && SetTargetNode(*controller, a.Unsigned(1)));
}

// False also when the object is in no scene or the graph offers no node for the controller's
// cluster.
int NavigationSetRandomTargetNode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    NAVController *controller = ControllerAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], controller && SetRandomTargetNode(*controller));
}

// Starts from the object and not from its controller, because the shared operation may have to
// create the controller first.
int NavigationSetNearestNode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Object *object = ObjectAt(a, 0);
    // A null second object is passed on deliberately: it means leaving the mesh and succeeds. Only
    // a null first object fails here.
    return NativeCallback::Boolean(results[0], object && SetNearestNode(*object, ObjectAt(a, 1)));
}

// Unlike in setNearestNode, a null second object is a failure here. Only the position of that
// object is used, while the graph and the cluster searched are those of the first.
int NavigationSetNearestTargetNode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    NAVController *controller = ControllerAt(a);
    const Object *other = ObjectAt(a, 1);
    return NativeCallback::Boolean(results[0],
                                   controller && other && SetNearestTargetNode(*controller, *other));
}

// Written straight to the field with no clamp, so a negative value is kept, unlike in the speed
// limit setter.
int NavigationSetAcceleration(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (NAVController *controller = ControllerAt(a))
        controller->acceleration = a.Number(1);
    return 0;
}

// Not below 0; NaN gives 0.
int NavigationSetSpeedLimit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (NAVController *controller = ControllerAt(a))
    {
        const f32 limit = a.Number(1);
        // The order of the comparison matters: NaN > 0 is false and so selects 0, while a test for
        // limit < 0 would let NaN through. For example, -2 gives 0 and 3.5 stays 3.5.
        controller->speedLimit = limit > 0.0f ? limit : 0.0f;
    }
    return 0;
}

// For values the controller takes through a method instead of a plain field write, so that the
// method's own work, such as cutting the path to a new maximum length, is not bypassed. Each
// method used in the table makes its own function with the plain callback signature.
template <void (NAVController::*set)(f32)>
int NavigationSetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (NAVController *controller = ControllerAt(a))
        (controller->*set)(a.Number(1));
    return 0;
}

// A number field; 0 without a controller.
template <f32 NAVController::*field>
int NavigationGetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NAVController *controller = ControllerAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], controller ? controller->*field : 0.0f);
}

// The largest float without a controller.
int NavigationGetPathMaxLength(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NAVController *controller = ControllerAt(Arguments(count, arguments));
    // Kept apart from NavigationGetNumber because its fallback of 0 would read as the shortest
    // possible limit.
    return NativeCallback::Number(results[0], controller ? controller->pathMaxLength : FLT_MAX);
}

// Serves the current node and the target node. The -1 used without a controller is also the
// controller's own value for no node, so both cases reach the plug-in as nil.
template <s32 NAVController::*field>
int NavigationGetNode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NAVController *controller = ControllerAt(Arguments(count, arguments));
    return Node(results[0], controller ? controller->*field : -1);
}

int NavigationGetVelocity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NAVController *controller = ControllerAt(Arguments(count, arguments));
    // Both branches write three results, so a plug-in can read x, y and z without first checking
    // for a controller.
    return controller ? NativeCallback::Vector(results, controller->velocity)
                      : NativeCallback::Zeros(results, 3);
}

// An empty path and a missing controller both give 0. Valid indices for getPathNodeAt run from 0
// to this count less one.
int NavigationGetPathNodeCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const NAVController *controller = ControllerAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], controller ? f32(controller->path.count) : 0.0f);
}

int NavigationGetPathNodeAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const NAVController *controller = ControllerAt(a);
    const u32 index = a.Unsigned(1);
    // The controller is tested first because the path belongs to it. With a path of three nodes,
    // index 0 is the target, 2 the next node to reach, and 3 gives nil; with an empty path every
    // index gives nil.
    if (!controller || index >= controller->path.count)
        return NativeCallback::Nil(results[0]);
    // Path entries are unsigned. One above 0x7FFFFFFF turns negative in the cast, as 0xFFFFFFFF
    // becomes -1, and Node then gives nil, which matches the explicit range test in the script
    // function.
    return Node(results[0], s32(controller->path.items[index]));
}

int NavigationEnableNodesInBox(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The corners start at arguments 1 and 4, three numbers each, and the switch follows at 7. The
    // shared function sorts each axis by itself, so x values of 5 and 2 become a minimum of 2 and
    // a maximum of 5.
    if (SceneNavigationManager *graph = GraphOf(a.Handle<Scene>(0, kAIHandleScene)))
        EnableNodesInBox(*graph, a.Vector(1), a.Vector(4), a.Boolean(7));
    return 0;
}

// An index at or past the node count changes nothing.
int NavigationEnableNode(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (SceneNavigationNode *node = NodeAt(a))
    {
        // The stored bit means disabled, so enabling clears it and disabling sets it; the other
        // flags keep their values. The complement is computed as an int, and the cast brings it
        // back to the 16 bits of the flags.
        if (a.Boolean(2))
            node->flags &= u16(~SceneNavigationNode::kFlagDisabled);
        else
            node->flags |= SceneNavigationNode::kFlagDisabled;
    }
    return 0;
}

int NavigationGetNodeTranslation(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SceneNavigationNode *node = NodeAt(Arguments(count, arguments));
    if (node)
        return NativeCallback::Vector(results, node->position);
    // Each of the three results is set to nil, so the result count is the same as for a valid
    // node. The return value of each Nil call is dropped and the total returned below.
    for (int i = 0; i < 3; ++i)
        NativeCallback::Nil(results[i]);
    return 3;
}

// Whether the node's flag is set (or, with `clear`, clear); false for no such node.
template <u16 flag, bool clear>
int NavigationNodeFlag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SceneNavigationNode *node = NodeAt(Arguments(count, arguments));
    // The flag test is first reduced to a bool, then compared with clear. For isNodeEnabled, which
    // passes the disabled flag and clear = true, a disabled node gives true != true, so false, and
    // an enabled one false != true, so true. The null test comes first, so a missing node is false
    // in either mode.
    return NativeCallback::Boolean(results[0], node && ((node->flags & flag) != 0) != clear);
}

// Short names for the member pointers and flags given as template arguments in the table below.
typedef NAVController C;
typedef SceneNavigationNode N;

// Each row ties a callback identifier to its function. The templates get their field, method or
// flag here, so a wrong argument in a row still compiles if its type fits and would answer with
// another value.
const NativeCallback::Registration kNavigationRegistrations[] = {
    {kNativeAPI_navigation_setTargetNode, NavigationSetTargetNode},
    {kNativeAPI_navigation_setAcceleration, NavigationSetAcceleration},
    {kNativeAPI_navigation_getAcceleration, NavigationGetNumber<&C::acceleration>},
    {kNativeAPI_navigation_setSpeedLimit, NavigationSetSpeedLimit},
    {kNativeAPI_navigation_getSpeedLimit, NavigationGetNumber<&C::speedLimit>},
    {kNativeAPI_navigation_setHeightOffset, NavigationSetNumber<&C::SetHeightOffset>},
    {kNativeAPI_navigation_getHeightOffset, NavigationGetNumber<&C::heightOffset>},
    {kNativeAPI_navigation_getNode, NavigationGetNode<&C::currentNode>},
    {kNativeAPI_navigation_getTargetNode, NavigationGetNode<&C::targetNode>},
    {kNativeAPI_navigation_getTargetNodeDistance, NavigationGetNumber<&C::targetDistance>},
    {kNativeAPI_navigation_getSpeed, NavigationGetNumber<&C::speed>},
    {kNativeAPI_navigation_getVelocity, NavigationGetVelocity},
    {kNativeAPI_navigation_setRandomTargetNode, NavigationSetRandomTargetNode},
    {kNativeAPI_navigation_setNearestTargetNode, NavigationSetNearestTargetNode},
    {kNativeAPI_navigation_setNearestNode, NavigationSetNearestNode},
    {kNativeAPI_navigation_setPathMaxLength, NavigationSetNumber<&C::SetPathMaxLength>},
    {kNativeAPI_navigation_getPathMaxLength, NavigationGetPathMaxLength},
    {kNativeAPI_navigation_getPathNodeCount, NavigationGetPathNodeCount},
    {kNativeAPI_navigation_getPathNodeAt, NavigationGetPathNodeAt},
    {kNativeAPI_navigation_enableNodesInBox, NavigationEnableNodesInBox},
    {kNativeAPI_navigation_enableNode, NavigationEnableNode},
    {kNativeAPI_navigation_getNodeTranslation, NavigationGetNodeTranslation},
    {kNativeAPI_navigation_isNodeOnBorder, NavigationNodeFlag<N::kFlagBorder, false>},
    {kNativeAPI_navigation_isNodeEnabled, NavigationNodeFlag<N::kFlagDisabled, true>},
    {kNativeAPI_navigation_isNodeInUse, NavigationNodeFlag<N::kFlagInUse, false>},
    {kNativeAPI_navigation_setWaitTimeout, NavigationSetNumber<&C::SetWaitTimeout>},
    {kNativeAPI_navigation_getWaitTimeout, NavigationGetNumber<&C::waitTimeout>},
};
} // namespace

// The list is built from the table's address and a count taken from its size, so a new row is
// included without further change. The table has static storage and outlives the call.
NativeCallback::RegistrationList NativeCallback::GetNavigationRegistrations()
{
    return {kNavigationRegistrations, sizeof(kNavigationRegistrations) / sizeof(kNavigationRegistrations[0])};
}
