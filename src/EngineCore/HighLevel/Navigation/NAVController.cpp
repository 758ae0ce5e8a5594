// NAVController: the per-frame walk along a path, node reservation and waiting.
#include "EngineCore/HighLevel/Navigation/NAVController.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Transform.h"

namespace
{
const Vector3 kZero = {0, 0, 0};

// Both cases work in global space. The dirty mark comes after the move, so that what depends on
// the transform is brought up to date from the new place. The owner must not be null.
void MoveOwner(Object *owner, const Vector3 &v, bool absolute)
{
    if (absolute)
        owner->transform.SetTranslation(v, Transform::kGlobalSpace);
    else
        owner->transform.Translate(v, Transform::kGlobalSpace);
    SetObjectTransformDirty(owner, true, true);
}
} // namespace

NAVController::~NAVController()
{
    // Reset reaches the reserved nodes through the owner and its scene, so the owner must still be
    // alive when its controller is destroyed.
    Reset();
}

SceneNavigationManager *NAVController::GetMesh() const
{
    Scene *scene = owner ? owner->GetScene() : nullptr;
    return scene ? scene->GetNavigationManager() : nullptr;
}

s32 NAVController::CheckNode(const SceneNavigationManager *mesh, s32 node) const
{
    return mesh && mesh->GetNode(node) ? node : -1;
}

// A null mesh or an index that names no node is ignored, so callers pass -1 without a test. The
// flag is one bit and does not say who set it: clearing it frees the node for everyone.
void NAVController::SetInUse(SceneNavigationManager *mesh, s32 node, bool inUse)
{
    SceneNavigationNode *n = mesh ? mesh->GetNode(node) : nullptr;
    if (!n)
        return;
    if (inUse)
        n->flags |= SceneNavigationNode::kFlagInUse;
    else
        n->flags &= static_cast<u16>(~SceneNavigationNode::kFlagInUse);
}

void NAVController::Wait(f32 dt)
{
    // The time adds up over successive waits, and a successful reservation sets it back to 0. With
    // a timeout of 1 and steps of 0.25, four waits keep the path (1.0 is not above 1) and the
    // fifth drops it.
    waitTime += dt;
    speed = 0;
    velocity = kZero;
    if (waitTime > waitTimeout)
    {
        // The target node stays set, so the next Update finds an empty path and searches again
        // from the current node. waitTime is not cleared here: until a reservation succeeds, each
        // further wait drops the new path at once.
        targetDistance = 0;
        progress = 0;
        path.Clear(false);
    }
}

// The mesh must not be null. An unknown node also gives false, but without counting as a wait.
bool NAVController::ReserveNext(SceneNavigationManager *mesh, u32 n, f32 dt)
{
    SceneNavigationNode *node = mesh->GetNode(static_cast<s32>(n));
    if (!node)
        return false;
    if (node->flags & SceneNavigationNode::kFlagInUse)
    {
        Wait(dt);
        return false;
    }
    nextNode = static_cast<s32>(n);
    waitTime = 0;
    node->flags |= SceneNavigationNode::kFlagInUse;
    return true;
}

void NAVController::Update(f32 dt)
{
    if (dt <= 1e-6f)
        return;
    SceneNavigationManager *mesh = GetMesh();
    if (!mesh)
        return;
    // Arrived, or neither node is set. The node stood on keeps its in-use flag, and with the
    // target at -1 an owner standing on a node leaves later updates at the next test.
    if (targetNode == currentNode)
    {
        waitTime = 0;
        speed = 0;
        targetDistance = 0;
        targetNode = -1;
        return;
    }
    if (currentNode == -1 || targetNode == -1)
        return;
    if (path.count == 0)
    {
        if (static_cast<u32>(currentNode) >= mesh->GetNodeCount())
            return;
        if (!mesh->FindPath(currentNode, targetNode, path))
            return;
        // The path is trimmed while the current node is still its last entry, so that the limit
        // counts the first leg too. If that leg is already too long, only the current node is left
        // and becomes the target, and the next Update ends the walk as an arrival.
        TrimPath();
        progress = 0;
        // The last entry must be the node to head for, not the one stood on: from node 4, a path
        // of 9, 7, 4 becomes 9, 7 and the owner heads for 7.
        path.RemoveAt(path.count - 1);
        if (path.count == 0)
            return;
    }
    const u32 n = path.items[path.count - 1];
    // When the entry is already nextNode, an earlier step reserved it. Testing its flag again
    // would make the controller wait for itself.
    if (static_cast<s32>(n) != nextNode && !ReserveNext(mesh, n, dt))
        return;
    // Each step adds half of acceleration × dt: with acceleration 2 and dt 0.5 the speed gains
    // 0.5, up to the limit.
    speed += acceleration * 0.5f * dt;
    if (speed > speedLimit)
        speed = speedLimit;
    if (speed > 0 && !WalkStep(mesh, dt))
        return;
    const Vector3 target = mesh->GetNode(targetNode) ? mesh->GetNode(targetNode)->position : kZero;
    // The straight distance to the target, not the length of path left. It is measured from the
    // owner's own place, so heightOffset is part of it.
    targetDistance = (owner->transform.GetTranslation(Transform::kParentSpace) - target).GetLength();
}

// Covers speed × dt along the path, passing as many nodes as that distance reaches; false
// when a node ahead is in use and the controller waits.
bool NAVController::WalkStep(SceneNavigationManager *mesh, f32 dt)
{
    // Without both ends of the leg there is nothing to walk; true lets Update go on to the target
    // distance.
    if (!mesh->GetNode(currentNode) || !mesh->GetNode(nextNode))
        return true;
    f32 d = speed * dt;
    Vector3 a = mesh->GetNode(currentNode)->position;
    Vector3 b = mesh->GetNode(nextNode)->position;
    // progress is the share of the leg already covered. With a leg of 4 at progress 0.75, 1 is
    // left; a step of 2.5 passes the node and carries 1.5 into the next leg, which at length 3
    // ends at progress 0.5.
    f32 remaining = (1 - progress) * (b - a).GetLength();
    while (remaining < d)
    {
        if (path.count > 0)
            path.RemoveAt(path.count - 1);
        progress = 0;
        previousNode = currentNode;
        currentNode = nextNode;
        // The clear comes before the set, so that a node which is both previous and current ends
        // up in use.
        SetInUse(mesh, previousNode, false);
        SetInUse(mesh, currentNode, true);
        if (path.count > 0)
        {
            const u32 m = path.items[path.count - 1];
            SceneNavigationNode *node = mesh->GetNode(static_cast<s32>(m));
            if (node && (node->flags & SceneNavigationNode::kFlagInUse))
            {
                // nextNode still equals currentNode here, so the next Update tries to reserve the
                // same path entry again. The owner is not moved in this step, and the rest of the
                // distance is dropped.
                Wait(dt);
                return false;
            }
            if (node)
            {
                nextNode = static_cast<s32>(m);
                waitTime = 0;
                node->flags |= SceneNavigationNode::kFlagInUse;
            }
        }
        // No new node was taken, so the path has run out. Zeroing d discards the distance left
        // over and ends the step below.
        if (currentNode == nextNode)
        {
            d = 0;
            break;
        }
        d -= remaining;
        a = mesh->GetNode(currentNode)->position;
        b = mesh->GetNode(nextNode)->position;
        remaining = (b - a).GetLength();
    }
    const f32 length = (b - a).GetLength();
    // Two nodes at the same place would otherwise divide by zero.
    if (length >= 1e-6f)
        progress += d / length;
    if (progress > 1)
        progress = 1;
    if (d <= 0)
        return true;
    const Vector3 p = GetCurvePoint();
    const Vector3 t = {p.x, p.y + heightOffset, p.z};
    const Vector3 toward = t - owner->transform.GetGlobalTranslation();
    const f32 squared = toward.GetSquaredLength();
    // Worked out before the move, while the owner is still at its old place. The direction points
    // to the new place and the length is the current speed; for a move of 0.00001 or less there is
    // no usable direction and the velocity is zero.
    velocity = squared <= 1e-10f ? kZero : toward * (speed / std::sqrt(squared));
    MoveOwner(owner, t, true);
    return true;
}

Vector3 NAVController::GetCurvePoint()
{
    const SceneNavigationManager *mesh = GetMesh();
    const SceneNavigationNode *current = mesh ? mesh->GetNode(currentNode) : nullptr;
    const SceneNavigationNode *next = mesh ? mesh->GetNode(nextNode) : nullptr;
    if (!current)
        return kZero;
    if (!next || nextNode == currentNode)
        return current->position;
    // The clamped value is stored back into the controller, so a call can change progress.
    progress = progress < 0 ? 0 : progress > 1 ? 1 : progress;
    const f32 t = progress;
    const Vector3 p1 = current->position, p2 = next->position;
    const SceneNavigationNode *previous = mesh->GetNode(previousNode);
    const Vector3 p0 = previous ? previous->position : p1;
    // The last entry is the next node itself, so the one after it is at count - 2. At either end
    // of the path the missing neighbour is replaced by the near end of the leg.
    const SceneNavigationNode *after =
        path.count >= 2 ? mesh->GetNode(static_cast<s32>(path.items[path.count - 2])) : nullptr;
    const Vector3 p3 = after ? after->position : p2;
    auto spline = [t](f32 q0, f32 q1, f32 q2, f32 q3)
    {
        // t = 0 gives q1 and t = 1 gives q2, so the owner passes through the nodes. For the values
        // 0, 0, 4, 4 the result is 2 at t = 0.5 and 0.8125 at t = 0.25.
        return 0.5f * (2 * q1 + t * ((q2 - q0) + t * ((2 * q0 - 5 * q1 + 4 * q2 - q3) +
                                                      t * (-q0 + 3 * q1 - 3 * q2 + q3))));
    };
    return {spline(p0.x, p1.x, p2.x, p3.x), p1.y + (p2.y - p1.y) * t, spline(p0.z, p1.z, p2.z, p3.z)};
}

// Keeps the path's first nodes (from the current one) up to pathMaxLength; the farthest
// node kept becomes the target.
void NAVController::TrimPath()
{
    SceneNavigationManager *mesh = GetMesh();
    if (!mesh || path.count == 0)
        return;
    // With legs of 3, 4 and 5 from the walker's end and a limit of 8, the sums are 3, 7 and 12, so
    // three nodes are kept. A leg with an unknown node adds nothing.
    u32 keep = 1;
    f32 sum = 0;
    for (u32 i = path.count - 1; i > 0; --i)
    {
        const SceneNavigationNode *from = mesh->GetNode(static_cast<s32>(path.items[i]));
        const SceneNavigationNode *to = mesh->GetNode(static_cast<s32>(path.items[i - 1]));
        if (from && to)
            sum += (to->position - from->position).GetLength();
        if (pathMaxLength < sum)
            break;
        ++keep;
    }
    // The goal is at the front, so removing entry 0 cuts the far end and leaves the node headed
    // for in place.
    while (path.count > keep)
        path.RemoveAt(0);
    targetNode = static_cast<s32>(path.items[0]);
}

void NAVController::SetPathMaxLength(f32 length)
{
    // Raising the limit does not bring back nodes already cut, since the cut also replaced the
    // target.
    pathMaxLength = length;
    TrimPath();
}

void NAVController::SetCurrentNode(s32 node)
{
    SceneNavigationManager *mesh = GetMesh();
    node = CheckNode(mesh, node);
    if (node == currentNode || !mesh)
        return;
    // The old nodes are freed before the new one is taken, because the new node may be one of
    // them.
    SetInUse(mesh, previousNode, false);
    SetInUse(mesh, currentNode, false);
    SetInUse(mesh, nextNode, false);
    SetInUse(mesh, node, true);
    currentNode = node;
    speed = progress = targetDistance = 0;
    velocity = kZero;
    targetNode = nextNode = previousNode = cluster = -1;
    path.Clear(false);
    // The owner stays where it is, with no cluster, until it is put on a node again.
    if (node == -1)
        return;
    const SceneNavigationNode *n = mesh->GetNode(node);
    MoveOwner(owner, n->position, true);
    MoveOwner(owner, {0, heightOffset, 0}, false);
    cluster = n->cluster;
}

bool NAVController::SetTargetNode(s32 node)
{
    if (node == targetNode)
        return true;
    SceneNavigationManager *mesh = GetMesh();
    if (!mesh)
        return false;
    const SceneNavigationNode *n = mesh->GetNode(node);
    // The cluster was stored by SetCurrentNode, so a current node must be set first. Asking for -1
    // clears the target and returns true.
    targetNode = n && n->cluster == cluster ? node : -1;
    // The node ahead is given back, but not when it is the node the owner stands on. The emptied
    // path makes the next Update search for a new one.
    if (nextNode != -1 && nextNode != currentNode)
        SetInUse(mesh, nextNode, false);
    velocity = kZero;
    speed = progress = targetDistance = 0;
    path.Clear(false);
    return targetNode == node;
}

void NAVController::SetHeightOffset(f32 h)
{
    if (h == heightOffset)
        return;
    // Only the difference is applied: going from 0.5 to 2 lifts the owner by 1.5. Outside a scene
    // the offset is just stored, and later placements use it.
    if (owner && owner->GetScene())
        MoveOwner(owner, {0, h - heightOffset, 0}, false);
    heightOffset = h;
}

void NAVController::SetNearestNode()
{
    SceneNavigationManager *mesh = GetMesh();
    if (mesh)
        SetCurrentNode(mesh->FindNearestNode(owner->transform.GetTranslation(Transform::kGlobalSpace)));
}

void NAVController::Reset()
{
    // The nodes must be freed before their indices are lost, and while the owner still points to
    // the scene they belong to. heightOffset keeps its value.
    SceneNavigationManager *mesh = GetMesh();
    SetInUse(mesh, previousNode, false);
    SetInUse(mesh, currentNode, false);
    SetInUse(mesh, nextNode, false);
    speed = 0;
    pathMaxLength = FLT_MAX;
    targetNode = previousNode = currentNode = nextNode = -1;
    path.Clear(true);
    acceleration = 1.0f;
    speedLimit = 10.0f;
    waitTime = 0;
    velocity = kZero;
    waitTimeout = 1.0f;
}

bool NAVController::CopyFrom(const NAVController *source)
{
    if (!source)
        return false;
    // The fields are set directly, so the owner is not moved and a current path is not cut. Nodes
    // and path are not taken over, because reservations belong to the walking controller.
    acceleration = source->acceleration;
    speedLimit = source->speedLimit;
    heightOffset = source->heightOffset;
    pathMaxLength = source->pathMaxLength;
    waitTimeout = source->waitTimeout;
    return true;
}

bool NAVController::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    return file.EndWriteChunk();
}

bool NAVController::Load(File &file)
{
    return file.SkipChunk();
}
