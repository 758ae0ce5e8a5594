// SceneNavigationManager: the A* path search over the node links.
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

#include <cmath>

namespace
{
// The costs keep roughly the ratio of a grid cell's side to its diagonal, 1 to 1.414. Two diagonal
// steps and one orthogonal step cost 38.
constexpr f32 kOrthogonalCost = 10.0f;
constexpr f32 kDiagonalCost = 14.0f;

void SwapEntries(SceneNavigationNode **heap, u32 a, u32 b)
{
    SceneNavigationNode *swap = heap[a];
    heap[a] = heap[b];
    heap[b] = swap;
}
} // namespace

// Stamps tell open and closed nodes of this search from those of earlier ones; when the
// closed stamp reaches 255 every node is cleared once and the stamps start over.
void SceneNavigationManager::ClearStampsWhenWrapped()
{
    // Moving both stamps on makes the marks of the last search match neither, without touching the
    // nodes. From 252 and 253 they reach 254 and 255, so the nodes are cleared and this search
    // uses 2 and 3.
    openStamp = static_cast<u8>(openStamp + 2);
    closedStamp = static_cast<u8>(closedStamp + 2);
    if (closedStamp != 255)
        return;
    for (u32 i = 0; i < nodes.count; ++i)
        nodes.items[i].searchStamp = 0;
    openStamp = 2;
    closedStamp = 3;
}

// The heap's top is entry 0; for i >= 1 the parent of i is i / 2 and its children 2i and
// 2i + 1, so entry 0 has the single child 1.
void SceneNavigationManager::PushOpen(SceneNavigationNode *node)
{
    if (openList.Add(node) == kNoIndex)
        return;
    SceneNavigationNode **heap = openList.items;
    u32 j = openList.count - 1;
    // With f values 50, 60, 70 and a new 40 at entry 3, the 40 passes entry 1 and then entry 0. On
    // equal f the newer node also rises.
    while (j > 0 && heap[j]->f <= heap[j / 2]->f)
    {
        SwapEntries(heap, j, j / 2);
        j /= 2;
    }
}

// Needs a list that is not empty, which FindPath checks. The last entry replaces the top and then
// sinks below smaller children.
SceneNavigationNode *SceneNavigationManager::PopOpen()
{
    SceneNavigationNode **heap = openList.items;
    SceneNavigationNode *top = heap[0];
    const u32 count = openList.count - 1;
    SwapEntries(heap, 0, count);
    openList.count = count;
    u32 g = 0;
    while (2 * g + 1 < count)
    {
        // For entry 0, 2 * g is the entry itself, so only child 1 can take its place. Elsewhere
        // the smaller child wins: 50 over 40 and 30 swaps with the 30.
        u32 c = heap[g]->f >= heap[2 * g]->f ? 2 * g : g;
        const f32 smaller = heap[g]->f < heap[2 * g]->f ? heap[g]->f : heap[2 * g]->f;
        if (smaller >= heap[2 * g + 1]->f)
            c = 2 * g + 1;
        if (c == g)
            return top;
        SwapEntries(heap, g, c);
        g = c;
    }
    // The loop needs both children; here only the left one is left, as for entry 1 when three
    // entries remain.
    if (2 * g + 1 == count && 2 * g != g && heap[g]->f >= heap[2 * g]->f)
        SwapEntries(heap, g, 2 * g);
    return top;
}

void SceneNavigationManager::RaiseOpen(SceneNavigationNode *node)
{
    SceneNavigationNode **heap = openList.items;
    u32 j = 0;
    // Nodes do not record their place in the heap, so it is found by a linear scan.
    while (j < openList.count && heap[j] != node)
        ++j;
    if (j == openList.count)
        return;
    while (j > 1 && heap[j]->f < heap[j / 2]->f)
    {
        SwapEntries(heap, j, j / 2);
        j /= 2;
    }
}

bool SceneNavigationManager::FindPath(s32 start, s32 goal, Array<u32> &path)
{
    SceneNavigationNode *first = GetNode(start);
    SceneNavigationNode *target = GetNode(goal);
    if (!first || !target)
        return false;
    if (start == goal)
        return true;
    ClearStampsWhenWrapped();
    first->f = first->g = first->h = 0;
    // The walk that collects the path stops at a null parent; one left from an earlier search
    // would lead it past the start.
    first->parent = nullptr;
    openList.count = 0;
    if (openList.capacity == 0)
        openList.SetCapacity(4);
    openList.Add(first);
    // Ends as soon as the goal is opened, not when it is popped.
    while (target->searchStamp != openStamp)
    {
        if (openList.count == 0)
            return false;
        SceneNavigationNode *current = PopOpen();
        current->searchStamp = closedStamp;
        for (u32 slot = 0; slot < 8; ++slot)
        {
            const s32 link = current->links[slot];
            if (link < 0)
                continue;
            SceneNavigationNode *next = &nodes.items[link];
            // The goal may be in use but not disabled. The flags of the start are not tested.
            if (next->searchStamp == closedStamp || (next->flags & SceneNavigationNode::kFlagDisabled) ||
                ((next->flags & SceneNavigationNode::kFlagInUse) && next != target))
                continue;
            const f32 g = current->g + (slot <= 3 ? kOrthogonalCost : kDiagonalCost);
            if (next->searchStamp == openStamp)
            {
                // A node opened at g 28 and reached again at 24 gets the new parent; its h stays,
                // as the goal is the same.
                if (next->g <= g)
                    continue;
                next->parent = current;
                next->g = g;
                next->f = g + next->h;
                RaiseOpen(next);
                continue;
            }
            next->g = g;
            next->h = kOrthogonalCost * (std::fabs(next->position.x - target->position.x) +
                                         std::fabs(next->position.z - target->position.z));
            next->parent = current;
            next->f = next->g + next->h;
            PushOpen(next);
            next->searchStamp = openStamp;
        }
    }
    for (const SceneNavigationNode *node = target; node; node = node->parent)
        path.Add(static_cast<u32>(node - nodes.items));
    return true;
}
