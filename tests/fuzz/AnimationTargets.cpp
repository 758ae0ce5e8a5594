// Fuzz targets of the animation files: a clip file loaded, sampled, reduced and saved again;
// a bank file with the clip it names, played through an animation controller's blend onto an
// object's own transform and the joints of its skinned mesh.
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
// A clip that fails to load is still released, and an input that can't be read costs nothing
// further, since sampling and saving depend on Load succeeding.
void RunAnimClip(const uint8_t *data, size_t size)
{
    InitEngine();
    WriteDataFile("Resources/AnimClips/Fuzz.ani", data, size);
    AnimClip *clip = static_cast<AnimClip *>(Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(
        kResourceAnimClip, String("Fuzz"), false));
    if (!clip)
        return;
    if (clip->Load())
    {
        // Positions before, inside and past the keys. For keys 0 to 10 they are -1, 0, 0.5, 0 and
        // 10.5, so both clamping ends and a point between two keys are asked for.
        const f32 positions[] = {-1.0f, 0.0f, 0.5f, f32(clip->GetFirstKeyFrame()),
                                 f32(clip->GetLastKeyFrame()) + 0.5f};
        for (u32 c = 0; c < clip->GetChannelCount(); ++c)
        {
            const AnimChannel &channel = *clip->GetChannelAt(c);
            // A channel need not have every track, so these pointers may be null and are checked
            // before sampling.
            const AnimKeyTrack *tracks[] = {
                channel.translation,         channel.rotation,         channel.scale,
                channel.perFrameTranslation, channel.perFrameRotation, channel.perFrameScale};
            for (const AnimKeyTrack *track : tracks)
            {
                for (f32 position : positions)
                {
                    Vector3 v;
                    Quaternion q;
                    if (track)
                    {
                        // Each track is sampled both ways, whatever it holds: a translation track
                        // is also asked for a quaternion and a rotation track for a vector. The
                        // results are dropped; only the reads matter.
                        track->SampleVector3(position, v);
                        track->SampleQuaternion(position, q);
                    }
                }
            }
        }
        // These change the clip, so they follow the sampling, which has to see the keys as they
        // were read. Save then writes the reduced and scaled clip, not the input.
        clip->RemoveRedundantKeys();
        clip->ScaleTranslations(2.0f);
        clip->Save();
    }
    clip->Release();
}

namespace
{
// An object showing a skinned mesh whose skeleton has the joints the seed clips animate.
Object *NewSkinnedObject()
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    // Gives null when no object could be made, and an object without a mesh when the skeleton or
    // mesh is missing. The caller releases the object.
    Object *object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeShape, 0);
    GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(factory->CreateTemporaryResource(kResourceSkeleton));
    GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh));
    if (object && skeleton && mesh)
    {
        for (const char *joint : {"Hip", "Knee", "Foot"})
            skeleton->AddJoint(String(joint));
        // The parent is stored as a joint's key, not its index, so the joints must be added before
        // this. The bind pose is computed after the link and the offset are set, so that it takes
        // them in.
        skeleton->GetJoint(1).parentKey = skeleton->GetJointKey(0);
        skeleton->GetJoint(1).translation = {0.0f, 1.0f, 0.0f};
        skeleton->ComputeBindPose();
        mesh->SetSkeleton(skeleton);
        static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))->SetMesh(mesh);
    }
    // Done outside the block above, so that when only one of the two could be made, that one is
    // still given back.
    if (skeleton)
        skeleton->Release();
    if (mesh)
        mesh->Release();
    return object;
}
} // namespace

void RunAnimBank(const uint8_t *data, size_t size)
{
    InitEngine();
    // One input carries both files: the part taken here becomes the bank, and what data and size
    // cover after the call becomes the clip. Both are written before the bank is requested,
    // because the bank refers to its clip by name.
    const std::string bank = TakePart(data, size);
    WriteDataFile("Resources/AnimBanks/Fuzz.anb", reinterpret_cast<const uint8_t *>(bank.data()),
                  bank.size());
    WriteDataFile("Resources/AnimClips/Fuzz.ani", data, size);
    AnimBank *loaded = static_cast<AnimBank *>(GetNamedResource(kResourceAnimBank, "Fuzz"));
    // An object exists only if the bank loaded, which is why the block below uses the bank without
    // checking it.
    Object *object = loaded ? NewSkinnedObject() : nullptr;
    if (object && object->CreateAnimController())
    {
        AnimController *controller = object->GetAnimController();
        controller->SetAnimBank(loaded);
        // Hip is also a joint of the skeleton, so one channel is aimed at both the object's
        // transform and a joint.
        controller->SetObjectChannel(String("Hip"));
        // Every layer on a clip index of the bank, in every playback and blend mode.
        for (u32 layer = 0; layer < AnimController::kLayerCount; ++layer)
        {
            // Layers beyond the bank's clips use their own number, which the bank may not know.
            // With two clips, layers 0 and 1 take real indices and layer 2 asks for 2.
            const u32 clip = layer < loaded->GetClipCount() ? loaded->GetIndexAt(layer) : layer;
            controller->SetCurrentClip(layer, clip);
            // The two cycles differ in length, so modes pair up differently from layer to layer:
            // layer 1 gets 1 and 1, layer 6 gets 1 and 0.
            controller->SetPlaybackMode(layer, layer % 5);
            controller->SetPlaybackBlendMode(layer, layer & 1);
            // The levels grow by layer and are not normalised: the first three are 0.25, 0.35 and
            // 0.45, already 1.05 together.
            controller->SetPlaybackLevel(layer, 0.25f + 0.1f * f32(layer));
            // Layer 0 stands still at speed 0, layer 3 runs backwards, and layer 2 gets 60.
            controller->SetPlaybackSpeed(layer, layer == 3 ? -90.0f : 30.0f * f32(layer));
            controller->SetPlaybackIgnoreNotAnimatedChannels(layer, layer == 2);
            controller->SetSkeletonScale(layer, layer == 4 ? 2.0f : 1.0f);
        }
        // A reversed key range, from 2 to 1, and a cursor far beyond any sensible clip. They are
        // set after the loop so that its setters can't replace them.
        controller->SetPlaybackKeyFrameBegin(5, 2);
        controller->SetPlaybackKeyFrameEnd(5, 1);
        controller->SetPlaybackCursor(6, 1e9f);
        for (f32 dt : {0.0f, 1.0f / 60.0f, 0.5f, 1.0f / 60.0f, 7.0f})
            controller->Update(dt, nullptr, true);
        // Set only for the last update, so the steps above run with the controller's own flags.
        controller->flags |= AnimController::kFlagIgnoreJointsScaleTracks;
        controller->Update(0.1f, nullptr, true);
    }
    // The object goes before the bank its controller plays from. The bank is saved whenever it
    // loaded, even if no object or controller could be made.
    if (object)
        object->Release();
    if (loaded)
    {
        loaded->Save();
        loaded->Release();
    }
}
} // namespace fuzz
