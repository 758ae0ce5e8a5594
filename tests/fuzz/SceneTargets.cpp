// Fuzz targets of the scene file and of the object record: each input is read by the scene's
// or the object's own reader, and what was read is written back by its writer.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
bool OpenScratch(File &file)
{
    return file.OpenForWrite((DataFolder() + "/scene-scratch").c_str(), true, 1024);
}
} // namespace

void RunSceneFile(const uint8_t *data, size_t size)
{
    InitEngine();
    WriteDataFile("Scenes/Fuzz.scn", data, size);
    SceneFactory *factory = Kernel::GetInstance()->GetSceneFactory();
    Scene *scene = factory ? factory->GetScene(String("Fuzz")) : nullptr;
    if (!scene)
        return;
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
    ObjectFactory *factory = Kernel::GetInstance()->GetObjectFactory();
    if (!factory || !file.OpenForRead(path.c_str(), true, nullptr, false, 0, false))
        return;
    Object *object = factory->CreateObject(0, 0);
    if (!object)
        return;
    object->LoadRecord(file);
    File scratch;
    if (OpenScratch(scratch))
        object->Save(scratch);
    object->Release();
}
} // namespace fuzz
