// Fuzz targets of the animation files: a clip file loaded, sampled, reduced and saved again.
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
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
        const f32 positions[] = {-1.0f, 0.0f, 0.5f, f32(clip->GetFirstKeyFrame()),
                                 f32(clip->GetLastKeyFrame()) + 0.5f};
        for (u32 c = 0; c < clip->GetChannelCount(); ++c)
        {
            const AnimChannel &channel = *clip->GetChannelAt(c);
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
                        track->SampleVector3(position, v);
                        track->SampleQuaternion(position, q);
                    }
                }
            }
        }
        clip->RemoveRedundantKeys();
        clip->ScaleTranslations(2.0f);
        clip->Save();
    }
    clip->Release();
}
} // namespace fuzz
