// RendererHelpers: the navigation graph pass: the scene's navigation nodes sent to the device
// in point batches, one colour and marker style per node state, then the current paths of
// the objects that navigate.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// The most points one batch hands to the device.
constexpr u32 kNavigationBatchSize = 64;

// A node marked for removal (bit 0x1 of its selection byte) goes with the next rebuild.
constexpr u8 kNavigationNodeRemoved = 0x1;

// The node classes in the order they are sent, each with its colour and marker style.
struct NavigationNodeClass
{
    u32 color;
    u32 style;
};
const NavigationNodeClass kNavigationNodeClasses[] = {
    {0xFF0000FFu, 5}, // marked for removal
    {0xFF00FFFFu, 7}, // occupied by a navigating object
    {0x404040FFu, 3}, // disabled
    {0xFFFF00FFu, 3}, // free, inside the mesh
    {0x00FF00FFu, 5}, // free, on the mesh's border
};

// The class of a node, an index into kNavigationNodeClasses.
u32 NavigationNodeClassOf(const SceneNavigationNode &node)
{
    if (node.selection & kNavigationNodeRemoved)
        return 0;
    if (node.flags & SceneNavigationNode::kFlagInUse)
        return 1;
    if (node.flags & SceneNavigationNode::kFlagDisabled)
        return 2;
    return (node.flags & SceneNavigationNode::kFlagBorder) ? 4 : 3;
}

// The nodes of one class in batches of at most 64: a batch goes out when it is full or at
// the last node, whatever it then holds, so each class ends with one send, empty or not.
void SendNavigationNodeClass(GFXDevice *device, const SceneNavigationManager &manager, u32 nodeClass)
{
    Vector3 batch[kNavigationBatchSize];
    u32 count = 0;
    const NavigationNodeClass &style = kNavigationNodeClasses[nodeClass];
    const u32 nodeCount = manager.GetNodeCount();
    for (u32 i = 0; i < nodeCount; ++i)
    {
        const SceneNavigationNode &node = *manager.GetNode(s32(i));
        if (NavigationNodeClassOf(node) == nodeClass)
            batch[count++] = node.position;
        if (count == kNavigationBatchSize || i + 1 == nodeCount)
        {
            device->DrawPointBatch(batch, count, sizeof(Vector3), style.color, style.style);
            count = 0;
        }
    }
}
} // namespace

bool RendererHelpers::DrawNavigation(Scene *scene)
{
    const SceneEditorState *state = scene ? scene->GetEditorState() : nullptr;
    const SceneNavigationManager *manager = scene ? scene->GetNavigationManager() : nullptr;
    if (!state || !manager || !state->HasDisplayFlag(kEditorShowNavigation))
        return true;

    if (GFXDevice *device = Device())
    {
        device->SetColorWriteEnable(true);
        device->SetDepthState(true, false);
        device->SetMaterial(materials[kHelperMaterialGreenFlat]);
        device->fogEnabled = 0;
        device->ClearLights();
        device->skinMatrices.Clear(false);
        // The cube's buffers stay bound under the batches; the primitive kind is left as it is.
        GFXMesh *cube = meshes[kHelperMeshCube3];
        if (cube && cube->GetSubsetCount() > 0)
        {
            GFXMeshSubset *subset = cube->GetSubset(0);
            device->SetVertexBuffer(subset->GetVertexBuffer());
            device->SetIndexBuffer(subset->GetIndexBuffer());
        }
        ReplaceReference(device->colorStream, static_cast<GFXVertexBuffer *>(nullptr));
        Matrix44 identity;
        identity.SetIdentity();
        device->SetModelMatrix(identity, nullptr);
        for (u32 nodeClass = 0;
             nodeClass < sizeof(kNavigationNodeClasses) / sizeof(kNavigationNodeClasses[0]); ++nodeClass)
            SendNavigationNodeClass(device, *manager, nodeClass);
    }

    for (u32 i = 0; i < scene->GetObjectCount(); ++i)
    {
        Object *object = scene->GetObjectAt(i);
        if (!object)
            break;
        if (object->flags & Object::kFlagHasNAVController)
            DrawNavigationPath(object, scene);
    }
    return true;
}
