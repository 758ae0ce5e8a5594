// SceneNavigationManager: the stored form in the scene file, and copying a mesh.
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Versions: 2 adds the lookup table, 3 the spacing, 4 the diagonal links, 6 the node
// cluster and the clusters table.
constexpr u8 kSinceLookup = 2;
constexpr u8 kSinceSpacing = 3;
constexpr u8 kSinceDiagonals = 4;
// No constant names version 5, so a section of that version is read with the version 4 layout.
constexpr u8 kSinceClusters = 6;

// Bytes one node takes in the file: 50 for version 6 (2 + 12 + 32 + 4), 46 for version 4, 30 for
// version 3. It has to agree with what Save writes and LoadNodes reads, and it is 64-bit so that
// its product with a stored count cannot wrap.
u64 NodeRecordSize(u8 version)
{
    const u64 links = version >= kSinceDiagonals ? 8 : 4;
    return 2 + 12 + links * 4 + (version >= kSinceClusters ? 4 : 0);
}
} // namespace

// Writes the fields in the order in which Load reads them, so a change of layout needs a new
// version number and a matching branch there. The path search's scratch and the selection are left
// out; LoadNodes starts them at zero.
bool SceneNavigationManager::Save(File &file) const
{
    file.WriteByte(kStoredVersion);
    file.WriteFloat(spacing);
    file.WriteUInt32(nodes.count);
    for (u32 i = 0; i < nodes.count; ++i)
    {
        const SceneNavigationNode &node = nodes.items[i];
        file.WriteUInt16(node.flags);
        file.WriteFloat(node.position.x);
        file.WriteFloat(node.position.y);
        file.WriteFloat(node.position.z);
        for (s32 link : node.links)
            file.WriteInt32(link);
        file.WriteInt32(node.cluster);
    }
    file.WriteUInt32(lookup.count);
    for (u32 i = 0; i < lookup.count; ++i)
    {
        file.WriteFloat(lookup.items[i].x);
        file.WriteUInt32(lookup.items[i].firstNode);
        file.WriteUInt32(lookup.items[i].nodeCount);
    }
    // A cluster's first index is not stored: LoadClusters derives it from the lists read so far,
    // so lists of 3 and 2 nodes begin at 0 and 3.
    file.WriteUInt32(clusters.count);
    for (u32 i = 0; i < clusters.count; ++i)
    {
        const SceneNavigationCluster &cluster = clusters.items[i];
        file.WriteUInt32(cluster.count);
        for (u32 k = 0; k < cluster.count; ++k)
            file.WriteUInt32(clusterNodes.items[cluster.first + k]);
    }
    return true;
}

bool SceneNavigationManager::Load(File &file)
{
    u8 version = 0;
    if (!file.ReadByte(&version) || version == 0 || version > kStoredVersion)
    {
        Log::ErrorF(kLogLoadSave, "Navigation mesh : unknown version %u, mesh dropped",
                    static_cast<unsigned>(version));
        Clear();
        return false;
    }
    if (version >= kSinceSpacing)
    {
        // The spacing has to be set before the nodes are read, as a changed spacing clears the
        // mesh. Sections of versions 1 and 2 hold none and keep the manager's current one.
        f32 stored = 0;
        if (!file.ReadFloat(&stored) || !SetSpacing(stored))
        {
            Log::Error(kLogLoadSave, "Navigation mesh : bad spacing, mesh dropped");
            Clear();
            return false;
        }
    }
    // Needed even after SetSpacing, which leaves the mesh alone when the spacing is unchanged; the
    // loaders below append to the arrays.
    Clear();
    if (!LoadNodes(file, version))
    {
        Log::Error(kLogLoadSave, "Navigation mesh : node records truncated or damaged, mesh dropped");
        Clear();
        return false;
    }
    bool intact = true;
    if (version >= kSinceLookup)
        intact = LoadLookupTable(file);
    // For versions 2 to 5 the outcome of the lookup read is not consulted, since Build derives
    // that table from the positions.
    if (version < kSinceClusters)
        return Build();
    // The order counts: HasValidClusters indexes clusterNodes through ranges that LoadClusters
    // must have filled completely, and the short circuit skips it otherwise.
    intact = intact && LoadClusters(file) && HasValidLinks() && HasValidClusters() && HasValidLookupTable();
    if (!intact)
    {
        Log::Warning(kLogLoadSave,
                     "Navigation mesh : stored links or tables do not fit the nodes, rebuilding");
        return Build();
    }
    return true;
}

bool SceneNavigationManager::LoadNodes(File &file, u8 version)
{
    u32 count = 0;
    if (!file.ReadUInt32(&count))
        return false;
    // Tested before memory is reserved, so a damaged count cannot ask for more than the file could
    // fill: 1000 nodes of version 6 need 50000 bytes left.
    if (static_cast<u64>(count) * NodeRecordSize(version) > file.GetRemaining())
        return false;
    if (count > 0 && !nodes.SetCapacity(count))
        return false;
    const u32 linkCount = version >= kSinceDiagonals ? 8 : 4;
    for (u32 i = 0; i < count; ++i)
    {
        SceneNavigationNode node;
        std::memset(&node, 0, sizeof(node));
        // Minus one stands for no cluster and, below, for no link. It remains where older records
        // have no value: the cluster before version 6, slots 4 to 7 before version 4.
        node.cluster = -1;
        for (s32 &link : node.links)
            link = -1;
        f32 xyz[3];
        if (!file.ReadUInt16(&node.flags) || !file.ReadVector3(xyz))
            return false;
        // NaN compares false with every number, so a single such position would upset the sorting
        // of the nodes.
        if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
            return false;
        node.position = {xyz[0], xyz[1], xyz[2]};
        for (u32 k = 0; k < linkCount; ++k)
        {
            if (!file.ReadInt32(&node.links[k]))
                return false;
        }
        if (version >= kSinceClusters && !file.ReadInt32(&node.cluster))
            return false;
        // Controllers' reservations and disabled nodes belong to a running scene.
        node.flags &=
            static_cast<u16>(~(SceneNavigationNode::kFlagInUse | SceneNavigationNode::kFlagDisabled));
        nodes.Add(node);
    }
    return true;
}

bool SceneNavigationManager::LoadLookupTable(File &file)
{
    u32 count = 0;
    if (!file.ReadUInt32(&count) || static_cast<u64>(count) * 12 > file.GetRemaining())
        return false;
    if (count > 0 && !lookup.SetCapacity(count))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        SceneNavigationLookupEntry entry;
        if (!file.ReadFloat(&entry.x) || !file.ReadUInt32(&entry.firstNode) ||
            !file.ReadUInt32(&entry.nodeCount))
            return false;
        lookup.Add(entry);
    }
    return true;
}

bool SceneNavigationManager::LoadClusters(File &file)
{
    u32 count = 0;
    // Each cluster takes at least the four bytes of its size, which bounds the count before any
    // list is read.
    if (!file.ReadUInt32(&count) || static_cast<u64>(count) * 4 > file.GetRemaining())
        return false;
    if (count > 0 && !clusters.SetCapacity(count))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        u32 size = 0;
        if (!file.ReadUInt32(&size) || static_cast<u64>(size) * 4 > file.GetRemaining())
            return false;
        // The lists together may not hold more entries than there are nodes. The sum is 64-bit
        // because 5 + 4294967295 would wrap to 4 in 32 bits.
        if (static_cast<u64>(clusterNodes.count) + size > nodes.count)
            return false;
        if (size > 0 && !clusterNodes.SetCapacity(clusterNodes.count + size))
            return false;
        // Built before the list is appended, while clusterNodes.count is still the index where
        // this cluster begins. The node indices are checked later, by HasValidClusters.
        const SceneNavigationCluster cluster = {clusterNodes.count, size};
        for (u32 k = 0; k < size; ++k)
        {
            u32 node = 0;
            if (!file.ReadUInt32(&node))
                return false;
            clusterNodes.Add(node);
        }
        clusters.Add(cluster);
    }
    return true;
}

// With 10 nodes, -1 (an empty slot) and 0 to 9 pass, while -2 and 10 fail. FindPath tests links
// only for being negative, so it relies on this range.
bool SceneNavigationManager::HasValidLinks() const
{
    for (u32 i = 0; i < nodes.count; ++i)
    {
        for (s32 link : nodes.items[i].links)
        {
            if (link != -1 && (link < 0 || static_cast<u32>(link) >= nodes.count))
                return false;
        }
    }
    return true;
}

// Every node in exactly one cluster list, and its own cluster the list that holds it.
bool SceneNavigationManager::HasValidClusters() const
{
    if (clusterNodes.count != nodes.count)
        return false;
    for (u32 c = 0; c < clusters.count; ++c)
    {
        const SceneNavigationCluster &cluster = clusters.items[c];
        for (u32 k = 0; k < cluster.count; ++k)
        {
            const u32 node = clusterNodes.items[cluster.first + k];
            // The range test has to come first, as the index read from the file is then used on
            // the node table.
            if (node >= nodes.count || nodes.items[node].cluster != static_cast<s32>(c))
                return false;
        }
    }
    for (u32 i = 0; i < nodes.count; ++i)
    {
        if (nodes.items[i].cluster < 0 || static_cast<u32>(nodes.items[i].cluster) >= clusters.count)
            return false;
    }
    return true;
}

// Entries consecutive, none empty, and covering every node.
bool SceneNavigationManager::HasValidLookupTable() const
{
    // Holds the first node the next entry must name: with 7 nodes, entries (0, 4) and (4, 3) move
    // it from 0 to 4 to 7. It is 64-bit so that large stored counts cannot wrap round to a match.
    // An empty mesh passes with no entries.
    u64 next = 0;
    for (u32 i = 0; i < lookup.count; ++i)
    {
        if (lookup.items[i].firstNode != next || lookup.items[i].nodeCount == 0)
            return false;
        next += lookup.items[i].nodeCount;
    }
    return next == nodes.count;
}

bool SceneNavigationManager::Copy(const SceneNavigationManager &other)
{
    // Without this test, Clear would empty the source as well.
    if (&other == this)
        return true;
    Clear();
    nodes.Copy(other.nodes);
    lookup.Copy(other.lookup);
    clusters.Copy(other.clusters);
    clusterNodes.Copy(other.clusterNodes);
    // Assigned directly, because SetSpacing would clear the mesh just copied if the value
    // differed.
    spacing = other.spacing;
    // Parents point into the other mesh: they are scratch, but must not dangle.
    for (u32 i = 0; i < nodes.count; ++i)
        nodes.items[i].parent = nullptr;
    // Comparing the counts is how an array copy that fell short is noticed; the mesh is then left
    // partly filled.
    return nodes.count == other.nodes.count && lookup.count == other.lookup.count &&
           clusters.count == other.clusters.count && clusterNodes.count == other.clusterNodes.count;
}
