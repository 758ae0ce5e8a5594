// SceneNavigationManager: the navigation mesh of a scene, its nodes and clusters, and the
// path search over it.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class File;
class Object;
class Scene;
struct BoundingBox;

// One node of the mesh: a grid point on a walkable surface and its links to up to eight
// neighbours (slots 0 to 3 orthogonal: -z, +z, +x, -x; 4 to 7 diagonal: +x-z, +x+z, -x-z,
// -x+z).
struct SceneNavigationNode
{
    enum Flags : u16
    {
        kFlagBorder = 0x0001,
        kFlagInUse = 0x0100,
        kFlagDisabled = 0x0200,
    };

    u16 flags;
    u8 selection;
    u8 searchStamp;
    s32 cluster;
    // Scratch of the path search, meaningless between searches.
    f32 f, g, h;
    SceneNavigationNode *parent;
    Vector3 position;
    s32 links[8];
};

// A run of sorted nodes of (nearly) the same x.
struct SceneNavigationLookupEntry
{
    f32 x;
    u32 firstNode;
    u32 nodeCount;
};

// One cluster: its nodes are clusterNodes[first .. first + count - 1], in flood order.
struct SceneNavigationCluster
{
    u32 first;
    u32 count;
};

// Owned by its scene, which makes it, tells it the scene and destroys it.
class SceneNavigationManager
{
  public:
    static constexpr u8 kStoredVersion = 6;

    SceneNavigationManager();
    ~SceneNavigationManager();
    SceneNavigationManager(const SceneNavigationManager &) = delete;
    SceneNavigationManager &operator=(const SceneNavigationManager &) = delete;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    f32 GetSpacing() const { return spacing; }
    // A spacing within 1e-6 of the current one changes nothing; another clears the mesh.
    // A spacing that is not a positive finite number is refused (false).
    bool SetSpacing(f32 value);

    // Derives order, links, border flags, lookup table and clusters from the node positions.
    bool Build();
    // The scene file's navigation content (stored version 6). Load reads every version
    // from 1 on: sections older than 6, and stored links, clusters or lookup ranges that
    // do not fit the nodes, are rebuilt from the positions; a section whose positions
    // cannot be read is dropped (false, logged).
    bool Save(File &file) const;
    bool Load(File &file);
    // Takes copies of the other mesh's nodes, lookup table, clusters and spacing.
    bool Copy(const SceneNavigationManager &other);
    // Empties the mesh and releases its storage; the spacing stays.
    void Clear();
    void Release() { Clear(); }

    u32 GetNodeCount() const { return nodes.count; }
    // Null for an index outside the table.
    SceneNavigationNode *GetNode(s32 index);
    const SceneNavigationNode *GetNode(s32 index) const;
    u32 GetLookupEntryCount() const { return lookup.count; }
    const SceneNavigationLookupEntry &GetLookupEntry(u32 index) const { return lookup.items[index]; }
    u32 GetClusterCount() const { return clusters.count; }
    // The cluster's node count and list (in flood order); 0 and null out of range.
    u32 GetClusterNodes(s32 cluster, const u32 **list) const;

    // Node queries; -1 where no node qualifies.
    s32 FindLookupNode(const Vector3 &p) const;
    s32 FindNearestNode(const Vector3 &p) const;
    s32 FindNearestEnabledNode(const Vector3 &p) const;
    s32 FindNearestNodeInCluster(const Vector3 &p, s32 cluster) const;
    s32 GetRandomNode(s32 cluster) const;
    void EnableNodesInBox(const BoundingBox &box, bool enable);
    bool GetClosestPoint(const Vector3 &p, Vector3 &out) const;
    Vector3 ComputeNodeNormal(s32 index) const;
    u32 GetMemorySize() const { return nodes.count * 72 + lookup.count * 12; }

    // A* search from start to goal over the links, passing over disabled nodes and nodes in
    // use other than the goal. Appends the goal, its parents and the start to path (goal
    // first). True also when start = goal (nothing appended); false when the goal cannot be
    // reached or either index is outside the table.
    bool FindPath(s32 start, s32 goal, Array<u32> &path);

    // Editing: removes the nodes whose selection bit 0 is set, then builds.
    bool RemoveSelectedNodes();
    // Appends an unlinked node at a position (a build then derives the rest); false when the
    // array cannot grow.
    bool AddNode(const Vector3 &position);
    // Lays a node on each grid point over the objects' shapes where a vertical segment
    // (jittered, up to 16 tries) meets the shape, at the height of the hit, then builds.
    // False when no object has a shape.
    bool GenerateNodes(const Array<Object *> &objects);
    bool GenerateNodesFromObject(Object *object);
    // Removes the nodes whose vertical segment through the object's box meets its shape,
    // then builds. False when the object has no shape.
    bool RemoveNodesUnderObject(Object *object);

  private:
    void SortNodes(f32 eps);
    void CleanNodes(f32 eps);
    void ConnectNodes(f32 eps);
    void FindBorderNodes();
    void BuildLookupTable();
    void BuildClusters();
    void FloodCluster(u32 start, s32 cluster);
    void CheckIntegrity();
    bool HasValidLinks() const;
    bool HasValidClusters() const;
    bool HasValidLookupTable() const;
    bool LoadNodes(File &file, u8 version);
    bool LoadLookupTable(File &file);
    bool LoadClusters(File &file);
    void PushOpen(SceneNavigationNode *node);
    SceneNavigationNode *PopOpen();
    void RaiseOpen(SceneNavigationNode *node);
    void ClearStampsWhenWrapped();

    Scene *scene;
    Array<SceneNavigationNode, kMemNavigation> nodes;
    Array<SceneNavigationLookupEntry, kMemNavigation> lookup;
    Array<SceneNavigationCluster, kMemNavigation> clusters;
    Array<u32, kMemNavigation> clusterNodes;
    f32 spacing;
    Array<SceneNavigationNode *, kMemNavigation> openList;
    u8 openStamp;
    u8 closedStamp;
};
