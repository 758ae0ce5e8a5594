// GFXParticleSystemInstance: emission, spawning and the simulation step of the back buffer,
// run by the main thread or the updater thread from a snapshot of the settings.
#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

namespace
{

// Emits particles into an emitter's back buffer and advances them by one time step, reading the
// settings from a snapshot. Simulate first lets Emit turn elapsed time into spawns, with
// SpawnParticle filling the next slot from ShapeStart's offset and direction; then one loop ages,
// collides, moves, colours and spins what is alive. A dead particle is replaced by the last one,
// so the buffer stays dense but unordered. Random numbers come through Draw, from the caller's
// generator or, when that is null, from the main thread's.
f32 Draw(s32 *randomState)
{
    return randomState ? Random::NextFloat(*randomState) : Random::NextFloat();
}

// v reduced by up to p / 255 of it; r is drawn only for p != 0.
f32 Randomize(f32 v, u8 p, s32 *randomState)
{
    const f32 fraction = (f32)p / 255.0f;
    // The smallest non-zero p gives 1 / 255, far above 1e-6, so the draw is skipped for p = 0
    // alone. With v 100, p 51 and a draw of 0.5 the result is 100 * (1 - 0.2 * 0.5) = 90.
    return fraction >= 1e-6f ? v * (1.0f - fraction * Draw(randomState)) : v;
}

f32 RandomAngle(s32 *randomState)
{
    return 2.0f * Math::kPi * Draw(randomState) - Math::kPi;
}

// Start position (relative to the emitter) and direction of a shape; shapes above 5 start at
// the emitter without velocity.
void ShapeStart(const GFXParticleSnapshot &s, s32 *randomState, Vector3 &offset, Vector3 &direction)
{
    const f32 a = s.shapeA, b = s.shapeB;
    offset = Vector3{0.0f, 0.0f, 0.0f};
    direction = Vector3{0.0f, 0.0f, 0.0f};
    switch (s.shape)
    {
    case GFXParticleSystem::kShapePoint:
    {
        const f32 x = 2.0f * Draw(randomState) - 1.0f;
        const f32 y = 2.0f * Draw(randomState) - 1.0f;
        const f32 z = 2.0f * Draw(randomState) - 1.0f;
        direction = Vector3{x, y, z};
        break;
    }
    case GFXParticleSystem::kShapeCone:
    {
        const f32 angle = a * Draw(randomState);
        const f32 theta = RandomAngle(randomState);
        // The cone opens around -Z: angle 0 gives (0, 0, -1), and a is the widest tilt from that
        // axis.
        direction = Vector3{Math::FastSin(angle) * Math::FastSin(theta),
                            Math::FastSin(angle) * Math::FastCos(theta), -Math::FastCos(angle)};
        break;
    }
    case GFXParticleSystem::kShapeDisc:
    case GFXParticleSystem::kShapeRing:
    {
        const f32 radius = s.shape == GFXParticleSystem::kShapeDisc ? b * Draw(randomState) : b;
        const f32 theta = RandomAngle(randomState);
        offset = Vector3{radius * Math::FastCos(theta), radius * Math::FastSin(theta), 0.0f};
        direction = Vector3{Math::FastCos(theta) * Math::FastSin(a), Math::FastSin(theta) * Math::FastSin(a),
                            -Math::FastCos(a)};
        break;
    }
    case GFXParticleSystem::kShapeSphere:
    {
        const f32 phi = RandomAngle(randomState);
        const f32 psi = RandomAngle(randomState);
        offset = Vector3{Math::FastCos(phi) * Math::FastCos(psi), Math::FastSin(phi) * Math::FastCos(psi),
                         Math::FastSin(psi)} *
                 b;
        // The whole start position, emitter included, gives the direction.
        direction = (s.position + offset) * a;
        break;
    }
    case GFXParticleSystem::kShapeLine:
    {
        const f32 along = std::fabs(2.0f * b) < 1e-6f ? -b : -b + 2.0f * b * Draw(randomState);
        offset = Vector3{along, 0.0f, 0.0f};
        direction = Vector3{0.0f, Math::FastSin(a), -Math::FastCos(a)};
        break;
    }
    default:
        break;
    }
}

// X blended toward Y byte by byte.
u32 BlendColor(u32 x, u32 y, f32 f)
{
    if (!(f >= 1e-6f))
        return x;
    if (f > 0.999999f)
        return y;
    const s32 k = Math::SaturateToInt(f * 255.0f);
    u32 result = 0;
    for (u32 shift = 0; shift < 32; shift += 8)
    {
        // Signed, because b may be below a: from 200 to 100 with k = 51 gives 200 - 100 * 51 / 255
        // = 180.
        const s32 a = (s32)((x >> shift) & 0xFF), b = (s32)((y >> shift) & 0xFF);
        result |= ((u32)(a + (b - a) * k / 255) & 0xFF) << shift;
    }
    return result;
}

// The velocity without its component along the contact normal.
Vector3 Slide(const Vector3 &v, const Vector3 &n)
{
    // Needs a unit normal. For v (1, -1, 0) and n (0, 1, 0) the mirror image is (1, 1, 0), and the
    // mean of both is (1, 0, 0).
    const Vector3 mirrored = v - n * (2.0f * v.Dot(n));
    return (v + mirrored) * 0.5f;
}

bool OutsideBox(const Vector3 &p, const Vector3 &low, const Vector3 &high)
{
    return p.x < low.x || p.y < low.y || p.z < low.z || p.x > high.x || p.y > high.y || p.z > high.z;
}
} // namespace

// Spawns one particle per interval of accumulated time. maxParticles 100, rateFactor 1 and
// emissionRate 51 give a rate of 0.2, so 20 particles per second and an interval of 0.05; a clock
// 0.12 ahead of the phase spawns two and keeps 0.02 for later steps.
void GFXParticleSystemInstance::Emit(const GFXParticleSnapshot &s, f32 dt, s32 *randomState)
{
    const f32 rate = s.rateFactor * (f32)s.emissionRate / 255.0f;
    if (backCount < capacity && rate > 1e-6f && s.maxParticles)
    {
        const f32 interval = 1.0f / ((f32)s.maxParticles * rate);
        while (emissionClock - emissionPhase > interval)
        {
            SpawnParticle(s, randomState);
            emissionClock -= interval;
            if (backCount >= capacity)
                break;
        }
    }
    // Added after the loop, so the time of this step spawns particles from the next step on.
    emissionClock += dt;
}

// Fills slot backCount and raises the count at the end. The order of the draws is part of the
// result: moving one changes the values the later ones get.
void GFXParticleSystemInstance::SpawnParticle(const GFXParticleSnapshot &s, s32 *randomState)
{
    if (backCount >= capacity)
        return;
    GFXParticle &p = backParticles[backCount];
    Vector3 offset, direction;
    ShapeStart(s, randomState, offset, direction);
    p.position = s.position + offset;
    p.age = 0.0f;
    // Single precision, in this order.
    const f32 life = (f32)s.lifeTime * 0.003921569f * 255.0f;
    const u32 lifeValue = Math::SaturateToUInt(Randomize(life, s.lifeRandomness, randomState));
    // The limit comes before the cast, since a cast to u8 would wrap 256 to 0.
    p.life = (u8)(lifeValue > 255 ? 255 : lifeValue);
    const f32 gravity = (f32)s.gravity * 0.007874016f * 127.0f;
    const s32 gravityValue = Math::SaturateToInt(Randomize(gravity, s.gravityRandomness, randomState));
    p.gravity = (s8)(gravityValue > 127 ? 127 : (gravityValue < -128 ? -128 : gravityValue));
    const f32 squared = direction.GetSquaredLength();
    if (squared > 1e-10f)
    {
        const f32 speed =
            Randomize(s.speedFactor8 * (f32)s.initialSpeed / 255.0f, s.speedRandomness, randomState);
        p.velocity = direction * (1.0f / std::sqrt(squared)) * speed;
    }
    else
    {
        p.velocity = Vector3{0.0f, 0.0f, 0.0f};
    }
    if (s.sizeRandomness == 0)
        p.sizeFactor = 255;
    else
    {
        const u32 factor =
            Math::SaturateToUInt((1.0f - (f32)s.sizeRandomness / 255.0f * Draw(randomState)) * 255.0f);
        p.sizeFactor = (u8)(factor > 255 ? 255 : factor);
    }
    p.size = (f32)p.sizeFactor * s.sizes[0] / 255.0f;
    p.color = s.colors[0];
    if ((f32)s.rotationSpeed / 255.0f > 1e-6f)
    {
        p.angle = (u16)Math::SaturateToUInt(Draw(randomState) * 65535.0f);
        if (p.angle >= 65535)
            p.angle = 0;
        const f32 spread =
            s.rotationRandomness ? (f32)s.rotationRandomness / 255.0f * Draw(randomState) : 0.0f;
        const f32 t = 2.0f * Draw(randomState) - 1.0f;
        const f32 sign = t > 0.0f ? 1.0f : (t < 0.0f ? -1.0f : 0.0f);
        // rotationRandomness 0 gives full spin, 127 or -127 by the random sign; higher values can
        // shrink the size of the spin but not flip it.
        p.spin = (s8)Math::SaturateToInt((1.0f - spread) * 127.0f * sign);
    }
    else
    {
        p.angle = 0;
        p.spin = 0;
    }
    if (!s.rotation.IsExactIdentity())
    {
        p.position = s.position + s.rotation.RotateVector(p.position - s.position);
        p.velocity = s.rotation.RotateVector(p.velocity);
    }
    // World-space particles take the owner's placement once, here, and do not follow it
    // afterwards. Local-space ones stay in the owner's space, and Simulate transforms them for its
    // scene queries.
    if (s.owner.present && !(s.systemFlags & GFXParticleSystem::kFlagLocalSpace))
    {
        p.position = s.owner.TransformPoint(p.position);
        p.velocity = s.owner.TransformVector(p.velocity);
    }
    ++backCount;
}

void GFXParticleSystemInstance::Simulate(const GFXParticleSnapshot &s, f32 dt, Scene *scene, s32 *randomState)
{
    // A pause stops emission alone; living particles go on. Spawning comes before the loop, so new
    // particles are already aged within this same step.
    if (!s.paused)
        Emit(s, dt, randomState);
    f32 dragStep = dt * (f32)s.drag / 127.0f * 16.0f;
    // Age / life is at most 1 where drag is applied, so with this limit drag can take away the
    // whole velocity but not reverse it. drag 127 and dt 0.1 give 1.6, cut to 1.
    dragStep = dragStep < -1.0f ? -1.0f : (dragStep > 1.0f ? 1.0f : dragStep);
    GFXParticleSceneServices *services = GetSceneServices();
    const bool terrain = s.terrain && services && scene;
    const bool colliders = s.colliders && services && scene;
    const bool kill = (s.systemFlags & GFXParticleSystem::kFlagKillOnCollision) != 0;
    const bool local = (s.systemFlags & GFXParticleSystem::kFlagLocalSpace) && s.owner.present;
    const u16 rotationSpeed16 = (u16)Math::SaturateToUInt((f32)s.rotationSpeed / 255.0f * 65535.0f);
    // Spin 127 at rotationSpeed 255 moves the angle by 65535 * dt, about one turn per second.
    const f32 spinStep = (f32)rotationSpeed16 / 127.0f * dt;
    const f32 key1 = (f32)s.colorKey1 / 255.0f, key2 = (f32)s.colorKey2 / 255.0f;
    const f32 sizeMul = s.uniformScale * s.sizeScale;
    // Age counts in eighths of a second, stretched by lifeFactor: dt 0.5 adds 4 at factor 1 and 2
    // at factor 2. lifeFactor must not be 0.
    const f32 ageStep = dt * 8.0f / s.lifeFactor;
    if (colliders)
        services->LockColliders(scene);
    // i advances past survivors only. A dead particle's slot takes the last particle, which has
    // not been stepped yet and must be handled at the same index.
    for (u32 i = 0; i < backCount;)
    {
        GFXParticle &p = backParticles[i];
        bool dies = false;
        p.age += ageStep;
        dies = p.age > (f32)p.life || (s.useKillBox && OutsideBox(p.position, s.killBoxMin, s.killBoxMax));
        if (!dies && colliders)
        {
            const Vector3 move = p.velocity * dt;
            const f32 length = move.GetLength();
            if (length > 1e-6f)
            {
                const Vector3 origin = local ? s.owner.TransformPoint(p.position) : p.position;
                const Vector3 d = local ? s.owner.TransformRay(move) : move;
                Vector3 normal{0.0f, 0.0f, 0.0f};
                if (services->RayTestColliders(scene, origin, d * (1.0f / length), length, normal))
                {
                    if (kill)
                        dies = true;
                    else
                        p.velocity = Slide(p.velocity, normal);
                }
            }
        }
        if (dies)
        {
            p = backParticles[--backCount];
            continue;
        }
        p.position += p.velocity * dt;
        if (p.gravity != 0)
            p.velocity.y += dt * (f32)p.gravity * (-1.0f / 32.0f);
        const f32 life = (f32)p.life;
        if (std::fabs(dragStep) > 1e-6f && life > 0.0f)
            p.velocity -= p.velocity * dragStep * p.age * (1.0f / life);
        // The keys split the life into three blends between four colours and sizes. With life 100
        // and keys 51 and 204, t1 is 20 and t2 is 80, so age 50 lies halfway from entry 1 to entry
        // 2.
        const f32 t1 = key1 * life, t2 = key2 * life;
        f32 size;
        if (p.age < t1)
        {
            const f32 f = p.age / t1;
            p.color = BlendColor(s.colors[0], s.colors[1], f);
            size = s.sizes[0] + f * (s.sizes[1] - s.sizes[0]);
        }
        else if (p.age < t2)
        {
            const f32 f = (p.age - t1) / (t2 - t1 + 1e-6f);
            p.color = BlendColor(s.colors[1], s.colors[2], f);
            size = s.sizes[1] + f * (s.sizes[2] - s.sizes[1]);
        }
        else
        {
            // With colorKey2 255, t2 equals life, and a particle of exactly that age would divide
            // by 0 without the small term.
            const f32 f = (p.age - t2) / (life - t2 + 1e-6f);
            p.color = BlendColor(s.colors[2], s.colors[3], f);
            size = s.sizes[2] + f * (s.sizes[3] - s.sizes[2]);
        }
        p.size = size * sizeMul * (f32)p.sizeFactor / 255.0f;
        if (rotationSpeed16)
        {
            u32 step = Math::SaturateToUInt(spinStep * (f32)(p.spin < 0 ? -p.spin : p.spin));
            // At least 1, so that a slow spin is not rounded away to a standstill.
            step = (step ? step : 1) % 65535u;
            // Adding 65535 before subtracting keeps the unsigned value from wrapping: angle 10
            // minus step 30 gives 65515.
            p.angle =
                (u16)(p.spin > 0 ? ((u32)p.angle + step) % 65535u : ((u32)p.angle + 65535u - step) % 65535u);
        }
        if (terrain)
        {
            const Vector3 at = local ? s.owner.TransformPoint(p.position) : p.position;
            f32 height = 0.0f;
            Vector3 normal{0.0f, 1.0f, 0.0f};
            if (services->GetTerrainHeightAndNormal(scene, at.x, at.z, height, normal) &&
                p.position.y < height)
            {
                if (kill)
                {
                    p = backParticles[--backCount];
                    continue;
                }
                p.position.y = height;
                p.velocity = Slide(p.velocity, normal);
            }
        }
        ++i;
    }
    if (colliders)
        services->UnlockColliders(scene);
    // Must stay last: the release ordering of this write makes the finished buffer visible to a
    // thread that sees the bit through GetState.
    SetStateBits(kStateUpdateFinished);
}
