// The script package "navigation": what its script functions and their native twins share
// (the controller an object holds, the graph of its scene, the nodes of a scene's graph, and
// the placement on the node nearest to another object).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class NAVController;
class Object;
class Scene;
class SceneNavigationManager;
struct SceneNavigationNode;
struct Vector3;

namespace AIScriptAPI
{
namespace Navigation
{
// The object's navigation controller; null for a null object or one without a controller.
NAVController *ControllerOf(const Object *object);
// The graph of the scene the controller's object is in; null outside a scene.
SceneNavigationManager *GraphOf(const NAVController &controller);
// The graph of a scene; null for a null scene.
SceneNavigationManager *GraphOf(const Scene *scene);
// The node of the scene's graph; null for a null scene or an index not below the node count.
SceneNavigationNode *NodeOf(const Scene *scene, u32 node);
// Makes a node of the graph the target; false for an index not below the node count, a node
// of another cluster, and an object outside a scene.
bool SetTargetNode(NAVController &controller, u32 node);
// A node of the controller's cluster at random made the target; false without one.
bool SetRandomTargetNode(NAVController &controller);
// Enables or disables the nodes in the box of the two corners, given in any order.
void EnableNodesInBox(SceneNavigationManager &graph, const Vector3 &a, const Vector3 &b, bool enable);
// Without another object the object leaves the graph when it has a controller (true); with
// one it is placed on the node of its scene's graph nearest to the other, and gets a
// controller when it has none. False outside a scene, without a node, and when no controller
// can be made.
bool SetNearestNode(Object &object, const Object *other);
// The node of the controller's cluster nearest to the other object made the target; false
// outside a scene and without such a node.
bool SetNearestTargetNode(NAVController &controller, const Object &other);
} // namespace Navigation
} // namespace AIScriptAPI
