// The script package "navigation": scripts reach its functions as navigation.name. They drive
// the navigation controller that walks an object over its scene's navigation mesh, and read
// and switch the nodes of a scene's mesh. Nodes are named by their index in the mesh.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cfloat>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"

using namespace AIScriptAPI;

using namespace AIScriptAPI::Navigation;

NAVController *AIScriptAPI::Navigation::ControllerOf(const Object *object)
{
    return object && (object->flags & Object::kFlagHasNAVController) ? object->GetNAVController() : nullptr;
}

SceneNavigationManager *AIScriptAPI::Navigation::GraphOf(const NAVController &controller)
{
    return GraphOf(controller.owner ? controller.owner->GetScene() : nullptr);
}

SceneNavigationManager *AIScriptAPI::Navigation::GraphOf(const Scene *scene)
{
    return scene ? scene->GetNavigationManager() : nullptr;
}

SceneNavigationNode *AIScriptAPI::Navigation::NodeOf(const Scene *scene, u32 node)
{
    SceneNavigationManager *graph = GraphOf(scene);
    return graph && node < graph->GetNodeCount() ? graph->GetNode(s32(node)) : nullptr;
}

bool AIScriptAPI::Navigation::SetTargetNode(NAVController &controller, u32 node)
{
    const SceneNavigationManager *graph = GraphOf(controller);
    return graph && node < graph->GetNodeCount() && controller.SetTargetNode(s32(node));
}

bool AIScriptAPI::Navigation::SetRandomTargetNode(NAVController &controller)
{
    const SceneNavigationManager *graph = GraphOf(controller);
    const s32 node = graph ? graph->GetRandomNode(controller.cluster) : -1;
    return node >= 0 && controller.SetTargetNode(node);
}

void AIScriptAPI::Navigation::EnableNodesInBox(SceneNavigationManager &graph, const Vector3 &a,
                                               const Vector3 &b, bool enable)
{
    BoundingBox box;
    box.min = {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
    box.max = {a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y, a.z < b.z ? b.z : a.z};
    graph.EnableNodesInBox(box, enable);
}

bool AIScriptAPI::Navigation::SetNearestNode(Object &object, const Object *other)
{
    if (!other)
    {
        if (NAVController *controller = ControllerOf(&object))
            controller->SetCurrentNode(-1);
        return true;
    }
    const SceneNavigationManager *graph = GraphOf(object.GetScene());
    if (!graph || !object.CreateNAVController())
        return false;
    const s32 node = graph->FindNearestNode(other->transform.GetTranslation(Transform::kGlobalSpace));
    if (node < 0)
        return false;
    NAVController *controller = object.GetNAVController();
    controller->SetCurrentNode(node);
    return controller->currentNode == node;
}

bool AIScriptAPI::Navigation::SetNearestTargetNode(NAVController &controller, const Object &other)
{
    const SceneNavigationManager *graph = GraphOf(controller);
    if (!graph)
        return false;
    const Vector3 point = other.transform.GetTranslation(Transform::kGlobalSpace);
    const s32 node = graph->FindNearestNodeInCluster(point, controller.cluster);
    return node >= 0 && controller.SetTargetNode(node);
}

namespace
{
Object *GetObjectArgument(lua_State *L, int index)
{
    return static_cast<Object *>(ResolveHandle(L, index, kAIHandleObject));
}

// The navigation controller of the object argument 1 names; null for a bad handle or an
// object without one.
NAVController *GetControllerArgument(lua_State *L)
{
    return ControllerOf(GetObjectArgument(L, 1));
}

// The node a scene handle (argument 1) and a node index (argument 2) name; null for a bad
// handle, a scene without a graph or an index not below the node count.
SceneNavigationNode *GetNodeArguments(lua_State *L)
{
    return NodeOf(static_cast<Scene *>(ResolveHandle(L, 1, kAIHandleScene)), GetUnsignedArgument(L, 2));
}

// A node index as scripts see it: nil for none (-1).
int PushNode(lua_State *L, s32 node)
{
    return node < 0 ? PushNil(L) : PushNumber(L, f32(node));
}

// navigation.setTargetNode (hObject, hNode) -> bOK: an index not below the node count
// changes nothing.
int NavigationSetTargetNode(lua_State *L)
{
    NAVController *controller = GetControllerArgument(L);
    return PushBoolean(L, controller && SetTargetNode(*controller, GetUnsignedArgument(L, 2)));
}

// navigation.setAcceleration (hObject, nAccel): stored as given.
int NavigationSetAcceleration(lua_State *L)
{
    if (NAVController *controller = GetControllerArgument(L))
        controller->acceleration = GetNumberArgument(L, 2);
    return 0;
}

// navigation.getAcceleration (hObject) -> nAccel
int NavigationGetAcceleration(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushNumber(L, controller ? controller->acceleration : 0.0f);
}

// navigation.setSpeedLimit (hObject, nLimit): not below 0; NaN gives 0.
int NavigationSetSpeedLimit(lua_State *L)
{
    if (NAVController *controller = GetControllerArgument(L))
    {
        const f32 limit = GetNumberArgument(L, 2);
        controller->speedLimit = limit > 0.0f ? limit : 0.0f;
    }
    return 0;
}

// navigation.getSpeedLimit (hObject) -> nLimit
int NavigationGetSpeedLimit(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushNumber(L, controller ? controller->speedLimit : 0.0f);
}

// navigation.setHeightOffset (hObject, nHeight): an object in a scene moves by the change.
int NavigationSetHeightOffset(lua_State *L)
{
    if (NAVController *controller = GetControllerArgument(L))
        controller->SetHeightOffset(GetNumberArgument(L, 2));
    return 0;
}

// navigation.getHeightOffset (hObject) -> nHeight
int NavigationGetHeightOffset(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushNumber(L, controller ? controller->heightOffset : 0.0f);
}

// navigation.setWaitTimeout (hObject, nTimeout)
int NavigationSetWaitTimeout(lua_State *L)
{
    if (NAVController *controller = GetControllerArgument(L))
        controller->SetWaitTimeout(GetNumberArgument(L, 2));
    return 0;
}

// navigation.getWaitTimeout (hObject) -> nTimeout
int NavigationGetWaitTimeout(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushNumber(L, controller ? controller->waitTimeout : 0.0f);
}

// navigation.getNode (hObject) -> hNode; nil when the object stands on no node.
int NavigationGetNode(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushNode(L, controller ? controller->currentNode : -1);
}

// navigation.getTargetNode (hObject) -> hNode; nil without a target.
int NavigationGetTargetNode(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushNode(L, controller ? controller->targetNode : -1);
}

// navigation.getTargetNodeDistance (hObject) -> nDistance
int NavigationGetTargetNodeDistance(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushNumber(L, controller ? controller->targetDistance : 0.0f);
}

// navigation.getSpeed (hObject) -> nSpeed
int NavigationGetSpeed(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushNumber(L, controller ? controller->speed : 0.0f);
}

// navigation.getVelocity (hObject) -> vx, vy, vz
int NavigationGetVelocity(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushVector(L, controller ? controller->velocity : Vector3{0.0f, 0.0f, 0.0f});
}

// navigation.setRandomTargetNode (hObject) -> bOK: a node of the object's cluster.
int NavigationSetRandomTargetNode(lua_State *L)
{
    NAVController *controller = GetControllerArgument(L);
    return PushBoolean(L, controller && SetRandomTargetNode(*controller));
}

// navigation.setNearestTargetNode (hObject, hOtherObject) -> bOK: the enabled node of the
// object's cluster nearest to the other object, which needs no controller.
int NavigationSetNearestTargetNode(lua_State *L)
{
    NAVController *controller = GetControllerArgument(L);
    const Object *other = GetObjectArgument(L, 2);
    return PushBoolean(L, controller && other && SetNearestTargetNode(*controller, *other));
}

// navigation.setNearestNode (hObject, hOtherObject) -> bOK: without another object the
// object leaves the mesh (true); with one it is placed on the node nearest to it, and gets
// a controller when it has none.
int NavigationSetNearestNode(lua_State *L)
{
    Object *object = GetObjectArgument(L, 1);
    return PushBoolean(L, object && SetNearestNode(*object, GetObjectArgument(L, 2)));
}

// navigation.setPathMaxLength (hObject, nMaxLength): the current path is cut to it.
int NavigationSetPathMaxLength(lua_State *L)
{
    if (NAVController *controller = GetControllerArgument(L))
        controller->SetPathMaxLength(GetNumberArgument(L, 2));
    return 0;
}

// navigation.getPathMaxLength (hObject) -> nMaxLength; the largest float without a
// controller.
int NavigationGetPathMaxLength(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushNumber(L, controller ? controller->pathMaxLength : FLT_MAX);
}

// navigation.getPathNodeCount (hObject) -> nCount
int NavigationGetPathNodeCount(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    return PushNumber(L, f32(controller ? controller->path.count : 0));
}

// navigation.getPathNodeAt (hObject, nIndex) -> hNode: 0 is the target end, the last index
// the next node to reach.
int NavigationGetPathNodeAt(lua_State *L)
{
    const NAVController *controller = GetControllerArgument(L);
    const u32 index = GetUnsignedArgument(L, 2);
    if (!controller || index >= controller->path.count || controller->path.items[index] > 0x7FFFFFFFu)
        return PushNil(L);
    return PushNumber(L, f32(controller->path.items[index]));
}

// navigation.enableNodesInBox (hScene, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY,
// nBoxMaxZ, bEnable): the corners may come in any order.
int NavigationEnableNodesInBox(lua_State *L)
{
    SceneNavigationManager *graph = GraphOf(static_cast<Scene *>(ResolveHandle(L, 1, kAIHandleScene)));
    if (graph)
        EnableNodesInBox(*graph, GetVectorArgument(L, 2), GetVectorArgument(L, 5), GetBooleanArgument(L, 8));
    return 0;
}

// navigation.enableNode (hScene, hNode, bEnable)
int NavigationEnableNode(lua_State *L)
{
    if (SceneNavigationNode *node = GetNodeArguments(L))
    {
        if (GetBooleanArgument(L, 3))
            node->flags &= u16(~SceneNavigationNode::kFlagDisabled);
        else
            node->flags |= SceneNavigationNode::kFlagDisabled;
    }
    return 0;
}

// navigation.getNodeTranslation (hScene, hNode) -> x, y, z; nil, nil, nil for a bad node.
int NavigationGetNodeTranslation(lua_State *L)
{
    const SceneNavigationNode *node = GetNodeArguments(L);
    return node ? PushVector(L, node->position) : PushNils(L, 3);
}

// navigation.isNodeOnBorder (hScene, hNode) -> bYes
int NavigationIsNodeOnBorder(lua_State *L)
{
    const SceneNavigationNode *node = GetNodeArguments(L);
    return PushBoolean(L, node && (node->flags & SceneNavigationNode::kFlagBorder));
}

// navigation.isNodeEnabled (hScene, hNode) -> bYes
int NavigationIsNodeEnabled(lua_State *L)
{
    const SceneNavigationNode *node = GetNodeArguments(L);
    return PushBoolean(L, node && !(node->flags & SceneNavigationNode::kFlagDisabled));
}

// navigation.isNodeInUse (hScene, hNode) -> bYes: true when the node's in-use flag is clear
// and false when a navigating object stands on it or has reserved it, the answer scripts
// written for this function and its native plug-in twin rely on.
int NavigationIsNodeInUse(lua_State *L)
{
    const SceneNavigationNode *node = GetNodeArguments(L);
    return PushBoolean(L, node && !(node->flags & SceneNavigationNode::kFlagInUse));
}

const AIFunctionRecord kFunctions[] = {
    {"setTargetNode", NavigationSetTargetNode, "bOK", "hObject, hNode", "", 0},
    {"setAcceleration", NavigationSetAcceleration, "", "hObject, nAccel", "", 0},
    {"getAcceleration", NavigationGetAcceleration, "nAccel", "hObject", "", 0},
    {"setSpeedLimit", NavigationSetSpeedLimit, "", "hObject, nLimit", "", 0},
    {"getSpeedLimit", NavigationGetSpeedLimit, "nLimit", "hObject", "", 0},
    {"setHeightOffset", NavigationSetHeightOffset, "", "hObject, nHeight", "", 0},
    {"getHeightOffset", NavigationGetHeightOffset, "nHeight", "hObject", "", 0},
    {"setWaitTimeout", NavigationSetWaitTimeout, "", "hObject, nTimeout", "", 0},
    {"getWaitTimeout", NavigationGetWaitTimeout, "nTimeout", "hObject", "", 0},
    {"getNode", NavigationGetNode, "hNode", "hObject", "", 0},
    {"getTargetNode", NavigationGetTargetNode, "hNode", "hObject", "", 0},
    {"getTargetNodeDistance", NavigationGetTargetNodeDistance, "nDistance", "hObject", "", 0},
    {"getSpeed", NavigationGetSpeed, "nSpeed", "hObject", "", 0},
    {"getVelocity", NavigationGetVelocity, "vx, vy, vz", "hObject", "", 0},
    {"setRandomTargetNode", NavigationSetRandomTargetNode, "bOK", "hObject", "", 0},
    {"setNearestTargetNode", NavigationSetNearestTargetNode, "bOK", "hObject, hOtherObject", "", 0},
    {"setNearestNode", NavigationSetNearestNode, "bOK", "hObject, hOtherObject", "", 0},
    {"setPathMaxLength", NavigationSetPathMaxLength, "", "hObject, nMaxLength", "", 0},
    {"getPathMaxLength", NavigationGetPathMaxLength, "nMaxLength", "hObject", "", 0},
    {"getPathNodeCount", NavigationGetPathNodeCount, "nCount", "hObject", "", 0},
    {"getPathNodeAt", NavigationGetPathNodeAt, "hNode", "hObject, nIndex", "", 0},
    {"enableNodesInBox", NavigationEnableNodesInBox, "",
     "hScene, nBoxMinX, nBoxMinY, nBoxMinZ, nBoxMaxX, nBoxMaxY, nBoxMaxZ, bEnable", "", 0},
    {"enableNode", NavigationEnableNode, "", "hScene, hNode, bEnable", "", 0},
    {"getNodeTranslation", NavigationGetNodeTranslation, "x, y, z", "hScene, hNode", "", 0},
    {"isNodeOnBorder", NavigationIsNodeOnBorder, "bYes", "hScene, hNode", "", 0},
    {"isNodeEnabled", NavigationIsNodeEnabled, "bYes", "hScene, hNode", "", 0},
    {"isNodeInUse", NavigationIsNodeInUse, "bYes", "hScene, hNode", "", 0},
};

class AIScriptAPI_Navigation final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "navigation"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Navigation package;
} // namespace

AIScriptPackage *AIScriptAPI::GetNavigationPackage()
{
    return &package;
}
