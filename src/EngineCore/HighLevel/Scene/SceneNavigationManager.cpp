// SceneNavigationManager: building the mesh from its node positions, and the node queries.
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "EngineCore/LowLevel/Core/Timer.h"

namespace
{
// Turns a loose list of node positions into a navigation mesh and answers position queries on it.
// Build sorts the nodes into columns, thins each column, links every node to its up to eight grid
// neighbours, marks borders, and fills the lookup rows and clusters, in that order, since each
// step reads what the earlier ones left. Links, rows and cluster lists refer to nodes by index, so
// adding or removing nodes calls for a new Build. The queries read these tables and return a node
// index, or -1 when there is none.
constexpr f32 kColumnHeight = 1.6f;
// How closely x and z must agree for a lookup to treat two nodes as one column. It is a fixed
// distance, unlike the build steps' tolerance of a quarter of the spacing.
constexpr f32 kLookupEpsilon = 1e-6f;
// Compared with squared lengths, so it stands for a length of 1e-5.
constexpr f32 kTinySquared = 1e-10f;

// Three-way node order: columns ascending in x, then z (both within eps), then the column's
// nodes from the highest down.
int CompareNodes(const SceneNavigationNode &a, const SceneNavigationNode &b, f32 eps)
{
    if (a.position.x < b.position.x - eps)
        return -1;
    if (a.position.x > b.position.x + eps)
        return 1;
    if (a.position.z < b.position.z - eps)
        return -1;
    if (a.position.z > b.position.z + eps)
        return 1;
    // There is no equal result: nodes closer in height than eps give -1 whichever comes first.
    // With eps 0.25, heights 1.0 and 1.1 compare as -1 both ways, so the sort must tolerate an
    // inconsistent order.
    return a.position.y > b.position.y - eps ? -1 : 1;
}

// Height is left out on purpose: nodes above each other belong to one column.
bool SameColumn(const Vector3 &a, const Vector3 &b, f32 eps)
{
    return std::fabs(a.x - b.x) < eps && std::fabs(a.z - b.z) < eps;
}

bool Near(f32 a, f32 b, f32 eps)
{
    return std::fabs(a - b) < eps;
}

// Very short vectors become zero instead of being divided by a length near 0, and callers rely on
// this when two nodes coincide.
Vector3 UnitOrZero(const Vector3 &v)
{
    const f32 squared = v.GetSquaredLength();
    if (squared <= kTinySquared)
        return {0, 0, 0};
    return v * (1.0f / std::sqrt(squared));
}

// Announces a build step and, closed, its time; the host's busy hook runs after each line.
void AnnounceStep(const char *text)
{
    Log::Message(kLogDebug, text);
    WorldContext::Get().CallIdleCallback();
}

// The format must hold exactly one %d, for the elapsed time cut to a whole number. The timer is
// reset afterwards, so that the next step does not include this one.
void CloseStep(const char *format, Timer &timer)
{
    timer.Update();
    Log::MessageF(kLogDebug, format, static_cast<int>(timer.elapsed));
    timer.Reset();
    WorldContext::Get().CallIdleCallback();
}
} // namespace

SceneNavigationManager::SceneNavigationManager() : scene(nullptr), spacing(1.0f), openStamp(2), closedStamp(3)
{
}

SceneNavigationManager::~SceneNavigationManager()
{
    Release();
}

// Drops the nodes together with everything that refers to them by index, and puts both stamps back
// to their values from the constructor. The spacing is kept.
void SceneNavigationManager::Clear()
{
    nodes.Clear(true);
    lookup.Clear(true);
    clusters.Clear(true);
    clusterNodes.Clear(true);
    openList.Clear(true);
    openStamp = 2;
    closedStamp = 3;
}

// The spacing sets the tolerances, the neighbour distance and the smallest gap in a column, so a
// mesh built for another value is of no use. A real change therefore clears the nodes too, and
// they must be added again before the next Build. A value that is zero, negative, infinite or not
// a number is refused and leaves the mesh alone.
bool SceneNavigationManager::SetSpacing(f32 value)
{
    if (!std::isfinite(value) || value <= 0.0f)
    {
        Log::ErrorF(kLogDebug, "Navigation mesh : refused spacing %g", static_cast<double>(value));
        return false;
    }
    // Nearly the same value counts as no change, which keeps the existing nodes.
    if (std::fabs(value - spacing) <= 1e-6f)
        return true;
    spacing = value;
    Clear();
    return true;
}

SceneNavigationNode *SceneNavigationManager::GetNode(s32 index)
{
    // Checking the sign first lets an empty link of -1 be passed in directly; the result is then
    // null. The pointer leads into the node array, so adding or removing nodes can invalidate it.
    return index >= 0 && static_cast<u32>(index) < nodes.count ? &nodes.items[index] : nullptr;
}

const SceneNavigationNode *SceneNavigationManager::GetNode(s32 index) const
{
    return index >= 0 && static_cast<u32>(index) < nodes.count ? &nodes.items[index] : nullptr;
}

// Hands out a stretch of the shared clusterNodes array rather than a copy, so the list is good
// only until the clusters are rebuilt or cleared. A cluster out of range gives 0 nodes and a null
// list.
u32 SceneNavigationManager::GetClusterNodes(s32 cluster, const u32 **list) const
{
    if (cluster < 0 || static_cast<u32>(cluster) >= clusters.count)
    {
        *list = nullptr;
        return 0;
    }
    const SceneNavigationCluster &c = clusters.items[cluster];
    *list = clusterNodes.items + c.first;
    return c.count;
}

// Only appends the node, with no links and no cluster. Lookups and cluster queries do not take it
// into account until Build has run. The result is false when the array could not take it.
bool SceneNavigationManager::AddNode(const Vector3 &position)
{
    SceneNavigationNode node;
    std::memset(&node, 0, sizeof(node));
    node.cluster = -1;
    node.position = position;
    for (s32 &link : node.links)
        link = -1;
    return nodes.Add(node) != kNoIndex;
}

// ---- Build ----

bool SceneNavigationManager::Build()
{
    Timer timer;
    // A quarter of the spacing absorbs small errors in the positions while columns one spacing
    // apart stay distinct: with a spacing of 2, eps is 0.5.
    const f32 eps = spacing * 0.25f;
    AnnounceStep("Navigation mesh : sorting nodes...");
    // Must come first: cleaning expects a column's nodes side by side with the highest first, and
    // connecting and the lookup rows expect ascending x.
    SortNodes(eps);
    CloseStep("Navigation mesh : sorted nodes in %ds", timer);
    AnnounceStep("Navigation mesh : cleaning nodes...");
    CleanNodes(eps);
    CloseStep("Navigation mesh : cleaned nodes in %ds", timer);
    AnnounceStep("Navigation mesh : connecting nodes...");
    // Links are indices, so they can be set only after cleaning has removed its last node.
    ConnectNodes(eps);
    CloseStep("Navigation mesh : connected nodes in %ds", timer);
    AnnounceStep("Navigation mesh : finding border nodes...");
    FindBorderNodes();
    CloseStep("Navigation mesh : found border nodes in %ds", timer);
    AnnounceStep("Navigation mesh : building lookup table...");
    BuildLookupTable();
    CloseStep("Navigation mesh : built lookup table in %ds", timer);
    AnnounceStep("Navigation mesh : building clusters table...");
    BuildClusters();
    CloseStep("Navigation mesh : built clusters table in %ds", timer);
    AnnounceStep("Navigation mesh : checking integrity...");
    // Runs last, so the cluster walk before it does its own range check on links.
    CheckIntegrity();
    CloseStep("Navigation mesh : checked integrity in %ds", timer);
    Log::MessageF(kLogDebug, "Navigation mesh updated : %d nodes (%dKo+%dKo)", static_cast<int>(nodes.count),
                  static_cast<int>((nodes.count * 72u) / 1024u),
                  static_cast<int>((lookup.count * 12u) / 1024u));
    WorldContext::Get().CallIdleCallback();
    return true;
}

// A bottom-up merge sort: it needs no consistent order from the comparator to stay inside
// the array, which matters for positions read from a file.
void SceneNavigationManager::SortNodes(f32 eps)
{
    const u32 count = nodes.count;
    if (count < 2)
        return;
    Array<SceneNavigationNode, kMemNavigation> scratch;
    // Only the capacity is reserved; the passes below write to the items directly and never use
    // the scratch array's count.
    if (!scratch.SetCapacity(count))
    {
        Log::Error(kLogDebug, "Navigation mesh : no memory to sort nodes");
        return;
    }
    SceneNavigationNode *from = nodes.items;
    SceneNavigationNode *to = scratch.items;
    // Each pass merges neighbouring sorted runs of width nodes into runs twice as long. Five nodes
    // take three passes, with widths 1, 2 and 4.
    for (u32 width = 1; width < count; width *= 2)
    {
        for (u32 left = 0; left < count; left += 2 * width)
        {
            // Both ends are clamped to count, so the last pair may have a short or empty right
            // run, whose nodes are then just copied across.
            const u32 middle = left + width < count ? left + width : count;
            const u32 right = middle + width < count ? middle + width : count;
            u32 i = left, j = middle, k = left;
            while (i < middle && j < right)
                to[k++] = CompareNodes(from[j], from[i], eps) < 0 ? from[j++] : from[i++];
            while (i < middle)
                to[k++] = from[i++];
            while (j < right)
                to[k++] = from[j++];
        }
        // The arrays change roles after each pass, so the newest order is the one from points to.
        SceneNavigationNode *swap = from;
        from = to;
        to = swap;
        // Doubling a larger width would wrap to 0, and the loop condition would then hold forever.
        if (width > 0x7FFFFFFFu)
            break;
    }
    // After an odd number of passes the result lies in the scratch array and must be copied back,
    // as with the three passes for five nodes.
    if (from != nodes.items)
        std::memcpy(static_cast<void *>(nodes.items), from, sizeof(SceneNavigationNode) * count);
}

void SceneNavigationManager::CleanNodes(f32 eps)
{
    // Nodes of one column must lie at least this far apart in height: 1.6 for a spacing of 1, 3.2
    // for a spacing of 2.
    const f32 minimumGap = kColumnHeight * spacing;
    for (u32 j = 0; j < nodes.count; ++j)
    {
        SceneNavigationNode &node = nodes.items[j];
        // Clears the disabled flag as well as the border flag, so nodes turned off with
        // EnableNodesInBox are on again after a Build.
        node.flags = 0;
        node.cluster = -1;
        // Sorting has moved the nodes, so links from an earlier build would point at the wrong
        // ones.
        for (s32 &link : node.links)
            link = -1;
        u32 k = j + 1;
        while (k < nodes.count && SameColumn(nodes.items[j].position, nodes.items[k].position, eps))
        {
            // The higher node stays and those too close below it go. With a spacing of 1, heights
            // 5, 4 and 3 leave 5 and 3: 5 is less than 4 + 1.6, but not less than 3 + 1.6.
            if (nodes.items[j].position.y < nodes.items[k].position.y + minimumGap)
                nodes.RemoveAt(k);
            else
                ++k;
        }
    }
}

// Slots 0 to 3 are the straight neighbours at -z, +z, +x and -x; slots 4 to 7 are the diagonals
// (+x, -z), (+x, +z), (-x, -z) and (-x, +z). FindBorderNodes and ComputeNodeNormal depend on this
// layout. With a spacing of 1, a node at (3, 0.4, 4) lands in slot 5 of a node at (2, 0, 3).
void SceneNavigationManager::ConnectNodes(f32 eps)
{
    const f32 s = spacing;
    const s32 count = static_cast<s32>(nodes.count);
    for (s32 i = 0; i < count; ++i)
    {
        SceneNavigationNode &node = nodes.items[i];
        node.flags &= static_cast<u16>(~SceneNavigationNode::kFlagBorder);
        const Vector3 p = node.position;
        u32 found = 0;
        // Slot of k around i, -1 when k is past the neighbouring columns (the scan stops),
        // -2 when k is too high or low to be linked (skipped).
        auto slotOf = [&](s32 k) -> s32
        {
            const Vector3 q = nodes.items[k].position;
            // A step of a full spacing or more in height is too steep to link, even when x and z
            // fit.
            if (std::fabs(p.y - q.y) >= s)
                return -2;
            if (Near(p.z, q.z, eps))
                return Near(q.x, p.x + s, eps) ? 2 : Near(q.x, p.x - s, eps) ? 3 : -3;
            if (Near(p.x, q.x, eps))
                return Near(q.z, p.z + s, eps) ? 1 : Near(q.z, p.z - s, eps) ? 0 : -3;
            if (Near(q.x, p.x + s, eps))
                return Near(q.z, p.z + s, eps) ? 5 : Near(q.z, p.z - s, eps) ? 4 : -3;
            if (Near(q.x, p.x - s, eps))
                return Near(q.z, p.z + s, eps) ? 7 : Near(q.z, p.z - s, eps) ? 6 : -3;
            return -1;
        };
        // Forward, then backward, under one count of found links.
        for (const s32 step : {1, -1})
        {
            // In sorted order the neighbours at greater x, or at the same x and greater z, come
            // later (slots 1, 2, 4 and 5); the other four come earlier. Both directions are
            // therefore needed.
            for (s32 k = i + step; k >= 0 && k < count && found < 8; k += step)
            {
                // The nodes are sorted by x, so leaving the neighbouring columns ends the scan in
                // this direction and spares a pass over the whole mesh for each node.
                const s32 slot = slotOf(k);
                if (slot == -1)
                    break;
                if (slot >= 0)
                {
                    node.links[slot] = k;
                    ++found;
                }
            }
        }
    }
}

void SceneNavigationManager::FindBorderNodes()
{
    for (u32 i = 0; i < nodes.count; ++i)
    {
        SceneNavigationNode &node = nodes.items[i];
        // Only the four straight neighbours count; a missing diagonal does not make a node a
        // border node.
        if (node.links[0] < 0 || node.links[1] < 0 || node.links[2] < 0 || node.links[3] < 0)
            node.flags |= SceneNavigationNode::kFlagBorder;
    }
}

void SceneNavigationManager::BuildLookupTable()
{
    lookup.Clear(false);
    if (nodes.count == 0)
        return;
    // The same quarter of the spacing that the sort uses, so nodes it treats as level in x share a
    // row.
    const f32 tolerance = spacing * 0.25f;
    SceneNavigationLookupEntry entry = {nodes.items[0].position.x, 0, 1};
    u32 last = lookup.Add(entry);
    for (u32 j = 1; j < nodes.count; ++j)
    {
        const f32 x = nodes.items[j].position.x;
        // Measured from the x of the row's first node. Nodes at x 0, 0, 0, 1, 1 with a spacing of
        // 1 give two rows: first node 0 with 3 nodes, and first node 3 with 2. If the last row
        // could not be stored, a new one is tried.
        if (last != kNoIndex && x <= lookup.items[last].x + tolerance)
        {
            ++lookup.items[last].nodeCount;
            continue;
        }
        entry = {x, j, 1};
        last = lookup.Add(entry);
    }
}

void SceneNavigationManager::BuildClusters()
{
    clusters.Clear(false);
    clusterNodes.Clear(false);
    // The value -1 means not yet visited, and the walk relies on it, so clusters from an earlier
    // build have to be wiped first.
    for (u32 i = 0; i < nodes.count; ++i)
        nodes.items[i].cluster = -1;
    for (u32 i = 0; i < nodes.count; ++i)
    {
        if (nodes.items[i].cluster != -1)
            continue;
        // A cluster is a stretch of clusterNodes starting at the current end. Its count can be
        // filled in only after the walk has appended its nodes.
        const SceneNavigationCluster cluster = {clusterNodes.count, 0};
        const u32 index = clusters.Add(cluster);
        // Without memory for the cluster the node keeps -1 and belongs to none.
        if (index == kNoIndex)
            continue;
        FloodCluster(i, static_cast<s32>(index));
        clusters.items[index].count = clusterNodes.count - clusters.items[index].first;
    }
}

// Depth-first pre-order walk in slot order, kept on an explicit stack of (node, next slot)
// so that a large cluster cannot exhaust the call stack.
void SceneNavigationManager::FloodCluster(u32 start, s32 cluster)
{
    struct Frame
    {
        u32 node;
        u32 slot;
    };
    Array<Frame, kMemNavigation> stack;
    // Nodes are marked when they are pushed, not when they are popped, so a node reached by
    // several links is listed once and loops in the mesh cannot keep the walk going.
    nodes.items[start].cluster = cluster;
    clusterNodes.Add(start);
    stack.Add({start, 0});
    while (stack.count > 0)
    {
        Frame &top = stack.items[stack.count - 1];
        if (top.slot >= 8)
        {
            --stack.count;
            continue;
        }
        // The slot is advanced before the push below, because adding to the stack may move its
        // storage and leave top dangling. It must not be used after that Add.
        const s32 link = nodes.items[top.node].links[top.slot++];
        if (link < 0 || static_cast<u32>(link) >= nodes.count || nodes.items[link].cluster != -1)
            continue;
        nodes.items[link].cluster = cluster;
        clusterNodes.Add(static_cast<u32>(link));
        stack.Add({static_cast<u32>(link), 0});
    }
}

void SceneNavigationManager::CheckIntegrity()
{
    for (u32 i = 0; i < nodes.count; ++i)
    {
        SceneNavigationNode &node = nodes.items[i];
        bool fixed = false;
        for (s32 &link : node.links)
        {
            // An empty link of -1 becomes the largest unsigned value and passes this test as well,
            // so each node with a free slot has its border flag worked out again, with the same
            // rule as in FindBorderNodes.
            if (static_cast<u32>(link) >= nodes.count)
            {
                link = -1;
                fixed = true;
            }
        }
        if (!fixed)
            continue;
        node.flags &= static_cast<u16>(~SceneNavigationNode::kFlagBorder);
        if (node.links[0] < 0 || node.links[1] < 0 || node.links[2] < 0 || node.links[3] < 0)
            node.flags |= SceneNavigationNode::kFlagBorder;
    }
}

// ---- Queries ----

s32 SceneNavigationManager::FindLookupNode(const Vector3 &p) const
{
    if (lookup.count == 0)
        return -1;
    // The last row is the default and serves points beyond the last x, which the scan below does
    // not match.
    u32 row = lookup.count - 1;
    if (p.x <= lookup.items[0].x)
        row = 0;
    else
    {
        for (u32 e = 0; e + 1 < lookup.count; ++e)
        {
            const f32 x0 = lookup.items[e].x, x1 = lookup.items[e + 1].x;
            if (x0 <= p.x && p.x <= x1)
            {
                // The row with the closer x wins, and a tie goes to the later one. With rows at x
                // 0, 1 and 2, a point at 1.3 lies 0.3 from row 1 and 0.7 from row 2, so row 1 is
                // taken.
                row = std::fabs(x0 - p.x) < std::fabs(x1 - p.x) ? e : e + 1;
                break;
            }
        }
    }
    const SceneNavigationLookupEntry &entry = lookup.items[row];
    // A row always has at least one node, so hi is never below lo. The search halves this range by
    // z, which works because the sort put the row's nodes in ascending z.
    u32 lo = entry.firstNode, hi = entry.firstNode + entry.nodeCount - 1;
    u32 candidate;
    for (;;)
    {
        const f32 zLo = nodes.items[lo].position.z, zHi = nodes.items[hi].position.z;
        if (p.z <= zLo)
        {
            candidate = lo;
            break;
        }
        if (zHi <= p.z)
        {
            candidate = hi;
            break;
        }
        // The two ends are next to each other and the point lies between them in z, so the closer
        // one is taken, the lower index on a tie.
        if (hi <= lo + 1)
        {
            candidate = std::fabs(p.z - zHi) < std::fabs(p.z - zLo) ? hi : lo;
            break;
        }
        // With at least one node between them, mid differs from both lo and hi, so the range
        // shrinks on every turn.
        const u32 mid = (lo + hi) / 2;
        if (nodes.items[mid].position.z < p.z)
            lo = mid;
        else
            hi = mid;
    }
    const Vector3 column = nodes.items[candidate].position;
    f32 best = std::fabs(column.y - p.y);
    for (u32 k = candidate + 1; k < nodes.count; ++k)
    {
        const Vector3 &q = nodes.items[k].position;
        if (!SameColumn(q, column, kLookupEpsilon))
            break;
        const f32 d = std::fabs(q.y - p.y);
        if (d < best)
        {
            best = d;
            candidate = k;
        }
    }
    return static_cast<s32>(candidate);
}

// Looks at every node, so it costs more than the table lookup and serves as the fallback. Squared
// distances suffice, as they rank the nodes in the same order. The result is -1 when all nodes are
// disabled or there are none.
s32 SceneNavigationManager::FindNearestEnabledNode(const Vector3 &p) const
{
    s32 best = -1;
    f32 bestDistance = FLT_MAX;
    for (u32 i = 0; i < nodes.count; ++i)
    {
        if (nodes.items[i].flags & SceneNavigationNode::kFlagDisabled)
            continue;
        const f32 d = (nodes.items[i].position - p).GetSquaredLength();
        if (d < bestDistance)
        {
            bestDistance = d;
            best = static_cast<s32>(i);
        }
    }
    return best;
}

// The lookup goes by x, then z, then height and does not look at flags. Only when it lands on a
// disabled node does the full scan take over, which measures straight distance instead.
s32 SceneNavigationManager::FindNearestNode(const Vector3 &p) const
{
    const s32 found = FindLookupNode(p);
    if (found >= 0 && (nodes.items[found].flags & SceneNavigationNode::kFlagDisabled))
        return FindNearestEnabledNode(p);
    return found;
}

// Cluster -1 means no restriction. A cluster out of range has an empty list and so gives -1, as
// does one whose nodes are all disabled.
s32 SceneNavigationManager::FindNearestNodeInCluster(const Vector3 &p, s32 cluster) const
{
    if (cluster == -1)
        return FindNearestNode(p);
    const u32 *list;
    const u32 count = GetClusterNodes(cluster, &list);
    s32 best = -1;
    f32 bestDistance = FLT_MAX;
    for (u32 i = 0; i < count; ++i)
    {
        const SceneNavigationNode &node = nodes.items[list[i]];
        if (node.flags & SceneNavigationNode::kFlagDisabled)
            continue;
        const f32 d = (node.position - p).GetSquaredLength();
        if (d < bestDistance)
        {
            bestDistance = d;
            best = static_cast<s32>(list[i]);
        }
    }
    return best;
}

// Flags are not looked at, so the result can be a disabled node. It is -1 for an empty mesh or a
// cluster out of range.
s32 SceneNavigationManager::GetRandomNode(s32 cluster) const
{
    if (nodes.count == 0)
        return -1;
    if (cluster == -1)
        return static_cast<s32>(static_cast<f32>(nodes.count - 1) * Random::NextFloat());
    const u32 *list;
    const u32 count = GetClusterNodes(cluster, &list);
    if (count == 0)
        return -1;
    u32 pick = static_cast<u32>(static_cast<f32>(count - 1) * Random::NextFloat());
    // An f32 holds whole numbers exactly only up to 2^24, so for a larger cluster count - 1 can
    // round up to count. This keeps the index inside the list.
    if (pick >= count)
        pick = count - 1;
    return static_cast<s32>(list[pick]);
}

// Nodes exactly on the box's faces are included. Only the flag changes; links and clusters stay,
// so no Build is needed, but a later Build clears the flag and the call has to be repeated.
void SceneNavigationManager::EnableNodesInBox(const BoundingBox &box, bool enable)
{
    for (u32 i = 0; i < nodes.count; ++i)
    {
        SceneNavigationNode &node = nodes.items[i];
        const Vector3 &q = node.position;
        if (q.x < box.min.x || q.y < box.min.y || q.z < box.min.z || q.x > box.max.x || q.y > box.max.y ||
            q.z > box.max.z)
            continue;
        if (enable)
            node.flags &= static_cast<u16>(~SceneNavigationNode::kFlagDisabled);
        else
            node.flags |= SceneNavigationNode::kFlagDisabled;
    }
}

// Starts from the nearest node and tries the edges to its linked neighbours, so the result is a
// point on one of those edges or the node itself. When there is no node it returns false and
// leaves out unchanged.
bool SceneNavigationManager::GetClosestPoint(const Vector3 &p, Vector3 &out) const
{
    const s32 n = FindNearestNode(p);
    if (n < 0)
        return false;
    const SceneNavigationNode &node = nodes.items[n];
    out = node.position;
    f32 best = (p - node.position).GetLength();
    for (s32 link : node.links)
    {
        if (link < 0)
            continue;
        const Vector3 edge = nodes.items[link].position - node.position;
        const Vector3 d = UnitOrZero(edge);
        // The distance along the edge at which p projects onto it, held between the two ends
        // below. For a node at the origin, a neighbour at (1, 0, 0) and p at (0.4, 0, 0.3), t is
        // 0.4 and the point (0.4, 0, 0) lies 0.3 away, closer than the node's 0.5.
        const f32 t = (p - node.position).Dot(d);
        Vector3 point = node.position + d * t;
        if (t < 0)
            point = node.position;
        else if (t > edge.GetLength())
            point = nodes.items[link].position;
        const f32 distance = (p - point).GetLength();
        if (distance < best)
        {
            best = distance;
            out = point;
        }
    }
    return true;
}

Vector3 SceneNavigationManager::ComputeNodeNormal(s32 index) const
{
    // Pairs of adjacent straight slots, going round the node in one direction. The order within a
    // pair decides the sign: on flat ground slots 0 and 2 give (0, 0, 1) x (1, 0, 0), which is (0,
    // 1, 0), and the other pairs point up as well.
    static const int kPairs[4][2] = {{0, 2}, {2, 1}, {1, 3}, {3, 0}};
    const SceneNavigationNode *node = GetNode(index);
    Vector3 sum = {0, 0, 0};
    if (node)
    {
        for (const auto &pair : kPairs)
        {
            const s32 a = node->links[pair[0]], b = node->links[pair[1]];
            // A corner with a missing neighbour adds nothing, so a border node gets its normal
            // from the corners it has.
            if (a < 0 || b < 0)
                continue;
            const Vector3 u = UnitOrZero(node->position - nodes.items[a].position);
            const Vector3 v = UnitOrZero(nodes.items[b].position - node->position);
            sum += u.Cross(v);
        }
    }
    // Straight up is the answer for an index out of range and for a node without a complete
    // corner.
    if (sum.x == 0 && sum.y == 0 && sum.z == 0)
        return {0, 1, 0};
    return UnitOrZero(sum);
}

bool SceneNavigationManager::RemoveSelectedNodes()
{
    // Runs from the end, so a removal shifts only nodes that have already been looked at.
    for (u32 i = nodes.count; i-- > 0;)
    {
        if (nodes.items[i].selection & 1)
            nodes.RemoveAt(i);
    }
    // Removal shifts the indices kept in links, rows and clusters, so all of them are built again.
    // This happens even when nothing was selected.
    return Build();
}
