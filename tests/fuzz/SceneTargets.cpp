// Fuzz targets of the scene file, the object record, the object model file and the stored
// sector tree: each input is read by its own reader, and what was read is written back by its
// writer.
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// Each target that writes back uses this one path under the data folder, so a later write reuses
// the earlier one's name. Callers skip the write when the open fails and carry on with the rest of
// their steps.
bool OpenScratch(File &file)
{
    return file.OpenForWrite((DataFolder() + "/scene-scratch").c_str(), true, 1024);
}
} // namespace

// The input is stored where the scene factory can find it by name, then goes through the factory's
// scene object instead of being handed to a reader directly.
void RunSceneFile(const uint8_t *data, size_t size)
{
    InitEngine();
    WriteDataFile("Scenes/Fuzz.scn", data, size);
    SceneFactory *factory = WorldContext::Get().sceneFactory;
    Scene *scene = factory ? factory->GetScene(String("Fuzz")) : nullptr;
    if (!scene)
        return;
    // Only a scene whose load succeeded is checked and written back. Clear and Release below run
    // either way, so whatever a failed load left behind is torn down too.
    if (scene->Load())
    {
        scene->CheckIntegrity(true);
        File scratch;
        if (OpenScratch(scratch))
            scene->WriteSections(scratch);
    }
    scene->Clear();
    scene->Release();
}

void RunObjectRecord(const uint8_t *data, size_t size)
{
    InitEngine();
    const std::string path = WriteDataFile("record.bin", data, size);
    File file;
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    if (!factory || !file.OpenForRead(path.c_str(), true, nullptr, false, 0, false))
        return;
    Object *object = factory->CreateObject(0, 0);
    if (!object)
        return;
    // The result of the load is not looked at: the object is saved with whatever the record
    // managed to fill in, so the writer also meets half-read state.
    object->LoadRecord(file);
    File scratch;
    if (OpenScratch(scratch))
        object->Save(scratch);
    object->Release();
}
// The same bytes take two routes: the factory's load by name followed by a save, then the reader
// that only gathers resource references.
void RunModelFile(const uint8_t *data, size_t size)
{
    InitEngine();
    WriteDataFile("Models/Fuzz.mdo", data, size);
    ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
    if (!factory)
        return;
    if (ObjectModel *model = factory->LoadModel(String("Fuzz")))
    {
        model->SaveFile();
        model->Release();
    }
    // A second file name gives the reference reader the input itself, whatever SaveFile did with
    // the loaded model.
    const std::string path = WriteDataFile("Models/Listed.mdo", data, size);
    File file;
    if (!file.OpenForRead(path.c_str(), true, " ", true, 0, false))
        return;
    ResourceReferenceList list;
    ObjectModelFactory::ReadFileReferences(file, list);
}

void RunNavigationMesh(const uint8_t *data, size_t size)
{
    InitEngine();
    const std::string stored = WriteDataFile("navigation.bin", data, size);
    File file;
    if (!file.OpenForRead(stored.c_str(), true, nullptr, false, 0, false))
        return;
    SceneNavigationManager mesh;
    mesh.Load(file);
    File scratch;
    if (OpenScratch(scratch))
        mesh.Save(scratch);
    // Five nodes give 4, but an empty mesh gives -1, which goes unchecked into the path search and
    // the normal computation, as does node 0, which does not exist then either.
    const s32 last = static_cast<s32>(mesh.GetNodeCount()) - 1;
    Array<u32> path;
    mesh.FindPath(0, last, path);
    Vector3 point;
    mesh.GetClosestPoint({0.5f, 0.0f, 0.5f}, point);
    mesh.FindNearestNodeInCluster({0.0f, 0.0f, 0.0f}, 0);
    mesh.GetRandomNode(0);
    mesh.ComputeNodeNormal(last);
    // The rebuild works on a copy, so Build starts from data that has been through both Load and
    // Copy.
    SceneNavigationManager copy;
    copy.Copy(mesh);
    copy.Build();
}

void RunSectorTree(const uint8_t *data, size_t size)
{
    InitEngine();
    // Without this check, an empty input would make size - 1 wrap round to a huge length and
    // data[0] would be read past the end. A single byte is enough: it gives a version and an empty
    // section.
    if (size < 1)
        return;
    // The first byte is the scene file version the section is read as.
    const std::string path = WriteDataFile("sectors.bin", data + 1, size - 1);
    File file;
    if (!file.OpenForRead(path.c_str(), true, nullptr, false, 0, false))
        return;
    SceneSectorManager manager;
    manager.Load(file, data[0]);
    File scratch;
    if (OpenScratch(scratch))
        manager.Save(scratch);
    // The result is passed on whatever it is, and with no sectors the other index is -1, so the
    // relation test also meets indices that name no sector.
    const s32 found = manager.FindSector({0.0f, 0.0f, 0.0f});
    manager.AreSectorsRelated(found, (s32)manager.GetSectorCount() - 1);
    BoundingBox box = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    manager.FindSectorForBox(0, box);
    // The planes come from the faces of the box above, 2 units a side about the origin, so no
    // camera is needed.
    Frustum frustum;
    for (u32 face = 0; face < Frustum::kPlaneCount; ++face)
        frustum.planes[face].SetFromBoxFace(box, face, false);
    manager.StampVisibleSectors(frustum);
    SceneSectorManager copy;
    copy.Copy(manager);
}
void RunLightmaps(const uint8_t *data, size_t size)
{
    InitEngine();
    Kernel *kernel = Kernel::GetInstance();
    const std::string path = WriteDataFile("lightmaps.bin", data, size);
    File file;
    Scene *scene =
        WorldContext::Get().sceneFactory ? WorldContext::Get().sceneFactory->NewScene(nullptr) : nullptr;
    // Either half can fail alone, so a scene that was created is released here when the file did
    // not open.
    if (!scene || !file.OpenForRead(path.c_str(), true, nullptr, false, 0, false))
    {
        if (scene)
            scene->Release();
        return;
    }
    // Objects 1 and 2 can carry lightmaps; an authoring host keeps the pixels.
    GFXMesh *mesh =
        static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    if (mesh)
        mesh->AddSubset();
    for (u32 id = 1; id <= 2; ++id)
    {
        Object *object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeShape, id);
        if (!object)
            continue;
        static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))->SetMesh(mesh);
        // The scene takes the object under the ID it was created with, 1 or 2; the reference from
        // CreateObject is dropped right after.
        scene->AddObjectKeepID(object);
        object->Release();
    }
    // The mesh is shared by both objects, so this reference is held until the loop has handed it
    // to each of them.
    if (mesh)
        mesh->Release();
    // The kernel outlives this run, so its flag is saved here and put back after the lightmap
    // work; otherwise later inputs in the same process would run with it cleared.
    const u32 clientFlag = kernel->GetClientFlag();
    kernel->SetClientFlag(0);
    SceneLightmapManager *manager = scene->GetLightmapManager();
    if (manager)
    {
        manager->Load(file);
        manager->ResizeLightmaps(4);
        File scratch;
        if (OpenScratch(scratch))
            manager->Save(scratch);
    }
    kernel->SetClientFlag(clientFlag);
    scene->Clear();
    scene->Release();
}
} // namespace fuzz
