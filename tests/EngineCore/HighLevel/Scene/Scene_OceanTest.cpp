// The scene's ocean: creation by grid size and the mesh it makes, the ocean object, the
// frame update (shader switch, amplitude, frequency, grid snapping), the surface queries,
// the evolution against a direct inverse DFT, and the scene-file block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFileFixture.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/IFFTransform.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
const f32 kHalfPi = 1.5707964f;

// The parabola sine of the evolution, written out again for the checks.
f32 Parabola(f32 x)
{
    // Valid for x from -pi to pi. The first line is a parabola through 0, 1 at pi / 2 and 0 at pi;
    // the second pulls it closer to the sine. At pi / 6 the first gives 0.5556 and the second
    // takes 0.0556 off, leaving 0.5.
    const f32 y = 1.2732395f * x - 0.4052847f * x * std::fabs(x);
    return y + 0.225f * (y * std::fabs(y) - y);
}
void SineCosine(f32 phase, f32 &s, f32 &c)
{
    const f32 pi = 3.14159265f, twoPi = 6.2831853f;
    // fmodf keeps the sign, so the remainder lies between -2 pi and 2 pi, and one added or
    // subtracted turn brings it into Parabola's range. A phase of 5 becomes -1.283.
    f32 x = fmodf(phase, twoPi);
    if (x < -pi)
        x += twoPi;
    else if (x > pi)
        x -= twoPi;
    s = Parabola(x);
    // The cosine is the sine a quarter turn on, which can leave the range again: 2 becomes 3.571
    // and is wrapped to -2.712.
    f32 shifted = x + pi * 0.5f;
    if (shifted > pi)
        shifted -= twoPi;
    c = Parabola(shifted);
}

// real(r, c) = -(-1)^(r + c) * sum of X(u, v) e^(2 pi i (u r + v c) / n), in doubles.
std::vector<double> InverseDFT(const std::vector<std::complex<double>> &x, u32 n)
{
    // Sums every term for every output, n^4 in all: 65536 for n = 16. That is too slow for large
    // grids, but it shares no code or shortcuts with the FFT it is compared to.
    std::vector<double> out(n * n);
    const double pi = 3.14159265358979323846;
    for (u32 r = 0; r < n; ++r)
        for (u32 c = 0; c < n; ++c)
        {
            std::complex<double> sum = 0.0;
            for (u32 u = 0; u < n; ++u)
                for (u32 v = 0; v < n; ++v)
                    sum += x[u * n + v] * std::polar(1.0, 2.0 * pi * (double)(u * r + v * c) / n);
            // The sign alternates like a chessboard, with -1 where r + c is even. It belongs to a
            // spectrum whose zero frequency sits in the middle of the array.
            out[r * n + c] = ((r + c) % 2 ? 1.0 : -1.0) * sum.real();
        }
    return out;
}

Quaternion Euler(f32 x)
{
    Quaternion q;
    q.SetFromEulerAngles(x, 0.0f, 0.0f);
    return q;
}

// The ocean block of a scene file with every field, an ocean of `grid` in it, the foam
// texture "NoFoam" (which no test provides), reflector bias 7, depth attenuation 9, flags 3.
SectionWriter OceanBlock(u16 grid)
{
    // The grid size is captured by value because the returned writer is used after this function
    // has ended.
    return [grid](u32 section, File &file)
    {
        if (section != kOcean)
            return false;
        // The whole block is written whatever version the file claims. An older version's load
        // leaves the last fields unread, which the version test makes use of.
        file.BeginWriteChunk();
        file.WriteByte(1);
        for (f32 v : {0.0f, -2.0f, 0.0f})
            file.WriteFloat(v);
        file.WriteUInt16(grid);
        // The fifth value, 0.6, is what the tests later look for in oceanWindDirection.x, just as
        // the -2 above should arrive in oceanPosition.y.
        for (f32 v : {1.0f, 2.0f, 4.0f, 0.2f, 0.6f, 0.8f})
            file.WriteFloat(v);
        file.WriteUInt32(0xFFFFFF7Fu);
        file.WriteUInt32(0x405060FFu);
        for (f32 v : {0.05f, 0.1f, 0.1f, 1000.0f, 0.05f, 0.25f, 8.0f, 0.1f})
            file.WriteFloat(v);
        file.WriteString(String("NoFoam"));
        file.WriteFloat(7.0f);
        file.WriteFloat(9.0f);
        file.WriteUInt16(3);
        file.EndWriteChunk();
        return true;
    };
}
} // namespace

// Reads the ocean back through the CPU copy of its mesh, so no drawing is needed. Tests start with
// shaders off and switch them on where they need normals or the normal map. Pointers into the
// ocean are fetched again by the helpers, because a rebuild replaces the mesh and the object.
class SceneOceanTest : public SceneFileTest
{
  protected:
    void SetUp() override
    {
        SceneFileTest::SetUp();
        device = DeviceContext::Get().graphicsDevice;
        SetShaders(false);
    }
    // The flags live on the device of the global context and not in this fixture, so they are put
    // back for whatever runs next.
    void TearDown() override
    {
        SetShaders(false);
        SceneFileTest::TearDown();
    }
    void SetShaders(bool on)
    {
        // The two are switched together, so the ocean never meets a device with one kind of
        // program only.
        device->useVertexPrograms = on;
        device->useFragmentPrograms = on;
    }
    GFXVertexBuffer *Vertices(Scene *s = nullptr)
    {
        // Gives null while there is no ocean mesh. Indices() has no such check and needs an
        // existing ocean.
        GFXMeshInstance *instance = (s ? s : scene)->GetOceanMeshInstance();
        if (!instance || !instance->GetMesh())
            return nullptr;
        return instance->GetMesh()->GetSubset(0)->GetVertexBuffer();
    }
    GFXIndexBuffer *Indices()
    {
        return scene->GetOceanMeshInstance()->GetMesh()->GetSubset(0)->GetIndexBuffer();
    }
    // The position of vertex `index` in the CPU copy.
    Vector3 Position(u32 index)
    {
        GFXVertexBuffer *v = Vertices();
        // Stride and offset come from the buffer, so this works for both vertex formats, with
        // normals and with colours. The index is widened before the multiplication.
        const f32 *p = reinterpret_cast<const f32 *>(v->GetData() + (u64)index * v->GetStride() +
                                                     v->GetComponentOffset(kGFXVertexPosition));
        return {p[0], p[1], p[2]};
    }
    // One height per vertex, row after row: vertex (r, c) is entry r * n + c.
    std::vector<f32> Heights()
    {
        std::vector<f32> out;
        for (u32 i = 0; i < Vertices()->GetVertexCount(); ++i)
            out.push_back(Position(i).y);
        return out;
    }
    ObjectReflectorAttributes *Reflector()
    {
        Object *o = scene->GetOceanObject();
        return o ? static_cast<ObjectReflectorAttributes *>(o->GetAttribute(Object::kKindReflector))
                 : nullptr;
    }
    Object *Camera(const Vector3 &at)
    {
        // UpdateOcean follows the active camera, so placing one is not enough; it has to be made
        // active too.
        Object *camera = Place(Object::kAttributeCamera, at);
        scene->SetActiveCamera(camera);
        return camera;
    }
    // One frame update, then the evolution it queued finished.
    void Frame(f32 dt = 0.1f)
    {
        // The update only queues the evolution, which finishes elsewhere. Waiting here keeps the
        // buffers still while a test reads them. Tests that look at the queue itself call
        // UpdateOcean directly.
        scene->UpdateOcean(dt);
        WaitForEvolution();
    }
    void WaitForEvolution()
    {
        testwait::Until([&] { return !scene->IsOceanUpdatePending(); });
        ASSERT_FALSE(scene->IsOceanUpdatePending());
    }

    GFXDevice *device = nullptr;
};

// Tries sizes that are not a power of two, the smallest and largest usable ones, and several far
// too large.
TEST_F(SceneOceanTest, CreationByGridSize)
{
    struct Case
    {
        u16 n;
        bool made;
        u8 indexSize;
    };
    // Past 256 the mesh has more vertices than a 16-bit index can address.
    const Case cases[] = {{100, false, 0},   {0, false, 0},    {2, true, 2},    {64, true, 2},
                          {128, true, 2},    {256, true, 4},   {512, false, 0}, {8192, false, 0},
                          {16384, false, 0}, {32768, false, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.n);
        // Each case starts with a small ocean in place, so that a refused size can be seen to
        // remove it.
        ASSERT_TRUE(scene->CreateOcean(8, 1.0f, 4.0f));
        log.Clear();
        // Counts just the bytes asked for during this one call. The total is read before tracking
        // is switched off again.
        Memory::TrackRequestedBytes(true);
        EXPECT_EQ(scene->CreateOcean(c.n, 1.0f, 4.0f), c.made);
        const u64 requested = Memory::GetRequestedBytes();
        Memory::TrackRequestedBytes(false);
        EXPECT_EQ(scene->HasOcean(), c.made);
        const std::string tooLarge = "Ocean grid size " + std::to_string(c.n) + " is too large (at most 256)";
        // The message belongs to sizes above 256. The refusals of 0 and 100 come without it.
        EXPECT_EQ(log.Logged(kLogLoadSave, tooLarge), c.n > 256);
        if (!c.made)
        {
            // The old ocean is gone and nothing big was asked for.
            EXPECT_EQ(scene->GetOceanObject(), nullptr);
            // A grid of 32768 would have 2^30 vertices. Staying below 1 MiB shows that the size is
            // checked before anything is allocated for it.
            EXPECT_LT(requested, 1u << 20);
            continue;
        }
        const u32 n = c.n;
        EXPECT_EQ(Vertices()->GetVertexCount(), n * n);
        // Two triangles for each of the (n - 1) x (n - 1) cells: 6 indices for n = 2 and 390150
        // for n = 256.
        EXPECT_EQ(Indices()->GetIndexCount(), 6 * (n - 1) * (n - 1));
        // 128 x 128 is 16384 vertices and takes 2-byte indices. 256 x 256 is 65536, one more than
        // a u16 can count, and takes 4-byte ones.
        EXPECT_EQ(Indices()->GetIndexSize(), c.indexSize);
    }
}

// Checks the uneven spacing: a fine centre, a coarser band around it, and one outer ring drawn far
// out as a skirt to the horizon.
TEST_F(SceneOceanTest, MeshSpreadsFromTheCentreToTheSkirt)
{
    const u32 n = 16;
    const f32 unit = 2.0f;
    ASSERT_TRUE(scene->CreateOcean(n, unit, 4.0f));
    // Rows run along x, columns along z; each row shares its x.
    for (u32 r = 0; r < n; ++r)
        for (u32 c = 0; c < n; ++c)
        {
            EXPECT_EQ(Position(r * n + c).x, Position(r * n).x);
            EXPECT_EQ(Position(r * n + c).z, Position(c).z);
            EXPECT_EQ(Position(r * n + c).y, 0.0f);
        }
    // h = 7.5, q = 3.75: rows 4 to 11 lie one unit apart, rows 1 to 3 two units apart (with
    // a step of 1.75 units into the centre), the outer ring about 20000 units out.
    for (u32 r = 4; r < 11; ++r)
        EXPECT_FLOAT_EQ(Position((r + 1) * n).x - Position(r * n).x, unit) << r;
    for (u32 r = 1; r < 3; ++r)
        EXPECT_FLOAT_EQ(Position((r + 1) * n).x - Position(r * n).x, 2.0f * unit) << r;
    // Row 4 is 3.5 units from the middle, inside q, and stays there. Row 3 is 4.5 out, 0.75 past
    // q; that excess is doubled, giving 3.75 + 1.5 = 5.25. The gap is 1.75.
    EXPECT_FLOAT_EQ(Position(4 * n).x - Position(3 * n).x, 1.75f * unit);
    EXPECT_FLOAT_EQ(Position(7 * n).x, -0.5f * unit);
    // The outer row is put at -10000 before the same doubling, which gives -19996.25 units, or
    // -39992.5 with a unit of 2.
    EXPECT_FLOAT_EQ(Position(0).x, (-3.75f + 2.0f * (-10000.0f + 3.75f)) * unit);
    EXPECT_FLOAT_EQ(Position((n - 1) * n).x, -Position(0).x);
    // Texture coordinates and the white colour of the format without shaders.
    GFXVertexBuffer *v = Vertices();
    EXPECT_EQ(v->GetFormat(), kGFXVertexFormatPositionColorTex);
    const u8 *vertex = v->GetData() + (u64)(7 * n + 9) * v->GetStride();
    const f32 *uv = reinterpret_cast<const f32 *>(vertex + v->GetComponentOffset(kGFXVertexTexCoord0));
    // Column 9 is 1.5 cells past the middle of 7.5 and row 7 is 0.5 before it, each divided by n -
    // 1 = 15. The first coordinate follows the column and the second the row.
    EXPECT_FLOAT_EQ(uv[0], 1.5f / 15.0f);
    EXPECT_FLOAT_EQ(uv[1], -0.5f / 15.0f);
    EXPECT_EQ(*reinterpret_cast<const u32 *>(vertex + v->GetComponentOffset(kGFXVertexColor)), 0xFFFFFFFFu);
    // The first quad: column 0, row 0.
    const u16 *indices = reinterpret_cast<const u16 *>(Indices()->GetData());
    // For n = 16 these are the triangles 0, 1, 17 and 17, 16, 0. They share the diagonal and keep
    // the same winding.
    const u16 first[6] = {0, 1, (u16)(n + 1), (u16)(n + 1), (u16)n, 0};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], first[i]);
    // The next quad goes down the column: row 1.
    EXPECT_EQ(indices[6], n);
}

// Starts without shaders, turns them on and follows the rebuilt ocean, then checks what each frame
// and each setter passes on to the reflector.
TEST_F(SceneOceanTest, OceanObjectAndTheShaderSwitch)
{
    Resource *foam = Texture("Foam");
    scene->SetOceanFoamTexture(static_cast<GFXTexture *>(foam));
    ASSERT_TRUE(scene->CreateOcean(128, 1.0f, 4.0f));
    EXPECT_EQ(Vertices()->GetFormat(), kGFXVertexFormatPositionColorTex);
    EXPECT_EQ(scene->GetOceanNormalMap(), nullptr);
    EXPECT_EQ(scene->GetOceanNormalMapPixels(), nullptr);
    Object *ocean = scene->GetOceanObject();
    ASSERT_NE(ocean, nullptr);
    EXPECT_EQ(ocean->attributeMask, (u32)Object::kAttributeReflector);
    EXPECT_EQ(ocean->transform.scale, (Vector3{100000.0f, 100000.0f, 100000.0f}));
    const Quaternion down = Euler(-kHalfPi);
    EXPECT_FLOAT_EQ(ocean->transform.rotation.x, down.x);
    EXPECT_FLOAT_EQ(ocean->transform.rotation.w, down.w);
    // Good only until the shader switch below rebuilds the ocean. After that the reflector is
    // asked for again.
    ObjectReflectorAttributes *reflector = Reflector();
    ASSERT_NE(reflector->GetReflectionMap(), nullptr);
    EXPECT_EQ(reflector->GetReflectionMap()->GetWidth(), 512);
    EXPECT_EQ(reflector->GetRefractionMap(), nullptr);
    EXPECT_EQ(reflector->reflectionClearColor, scene->oceanSurfaceColor);
    EXPECT_EQ(reflector->refractionFogColor, scene->oceanUnderwaterFogColor);
    EXPECT_EQ(reflector->refractionFogDensity, scene->oceanUnderwaterFogDensity);

    // Shaders on: the next frame rebuilds the ocean with normals, keeping the foam.
    Object *camera = Camera({0.0f, 10.0f, 0.0f});
    SetShaders(true);
    // No call announces the switch; UpdateOcean notices by itself that the device's flags no
    // longer fit the mesh.
    Frame();
    EXPECT_EQ(Vertices()->GetFormat(), kGFXVertexFormatPositionNormalTex);
    EXPECT_NE(scene->GetOceanNormalMap(), nullptr);
    EXPECT_NE(scene->GetOceanNormalMapPixels(), nullptr);
    EXPECT_EQ(scene->GetOceanFoamMap(), foam);
    ASSERT_NE(Reflector()->GetRefractionMap(), nullptr);
    EXPECT_EQ(Reflector()->GetRefractionMap()->GetHeight(), 512);

    // Each frame places the ocean object and hands it the view distances.
    static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))->maxViewDistance =
        321.0f;
    scene->oceanReflectedObjectsMaxSurfaceDistance = 55.0f;
    scene->oceanPosition.y = 20.0f;
    // The bias lifts the mirror above the mean height: 20 + 0.5 = 20.5. With the mean height at
    // 20, the camera at y = 10 is now under water.
    scene->SetOceanReflectorBias(0.5f);
    Frame();
    // Fetched again, because the pointer from the start of the test belongs to the ocean before
    // the rebuild.
    ocean = scene->GetOceanObject();
    EXPECT_EQ(Reflector()->refractionFarDistance, 321.0f);
    EXPECT_EQ(Reflector()->reflectionSurfaceClipDistance, 55.0f);
    EXPECT_EQ(ocean->transform.translation.y, 20.5f);
    // The camera is below the mean height: the mirror turns over.
    const Quaternion up = Euler(kHalfPi);
    EXPECT_FLOAT_EQ(ocean->transform.rotation.x, up.x);
    EXPECT_FLOAT_EQ(ocean->transform.rotation.w, up.w);

    // The colour and fog setters reach the reflector; the frame buffer switch drops the
    // refraction map and brings one back.
    scene->SetOceanSurfaceColor(0x10203040u);
    scene->SetOceanUnderwaterFogColor(0x50607080u);
    scene->SetOceanUnderwaterFogDensity(0.5f);
    // The surface colour goes to the reflection side alone, while the fog colour sets both the
    // clear colour and the fog of the refraction side.
    EXPECT_EQ(Reflector()->reflectionClearColor, 0x10203040u);
    EXPECT_EQ(Reflector()->refractionClearColor, 0x50607080u);
    EXPECT_EQ(Reflector()->refractionFogColor, 0x50607080u);
    EXPECT_EQ(Reflector()->refractionFogDensity, 0.5f);
    scene->SetOceanUseFramebufferAsRefractionMap(true);
    EXPECT_EQ(Reflector()->GetRefractionMap(), nullptr);
    EXPECT_EQ(scene->oceanFlags & 0x2, 0x2);
    scene->SetOceanUseFramebufferAsRefractionMap(false);
    EXPECT_NE(Reflector()->GetRefractionMap(), nullptr);
    EXPECT_EQ(scene->oceanFlags & 0x2, 0);
}

// Two ways to still the water that differ. Amplitude 0 flattens the mesh while the simulation runs
// on; frequency 0 stops the clock and the evolution and leaves the last shape standing.
TEST_F(SceneOceanTest, AmplitudeZeroFlattensAndFrequencyZeroFreezes)
{
    SetShaders(true);
    ASSERT_TRUE(scene->CreateOcean(32, 1.0f, 4.0f));
    Object *camera = Camera({0.0f, 3.0f, 0.0f});
    Frame();
    Frame();
    std::vector<f32> heights = Heights();
    // One vertex off zero is enough. Without this check the flattening below would prove nothing.
    bool waves = false;
    for (f32 h : heights)
        waves = waves || h != 0.0f;
    EXPECT_TRUE(waves);

    // The heights are checked without a frame in between: the setter flattens the mesh itself.
    scene->SetOceanWavesAmplitude(0.0f);
    for (f32 h : Heights())
        EXPECT_EQ(h, 0.0f);
    // A copy of level 0, 32 x 32 texels of 4 bytes, since the next evolutions write into the same
    // buffer.
    std::vector<u8> pixels(scene->GetOceanNormalMapPixels(), scene->GetOceanNormalMapPixels() + 32 * 32 * 4);
    for (int i = 0; i < 3; ++i)
        Frame(0.5f);
    for (f32 h : Heights())
        EXPECT_EQ(h, 0.0f);
    // The normal map still follows the clock.
    EXPECT_NE(
        std::vector<u8>(scene->GetOceanNormalMapPixels(), scene->GetOceanNormalMapPixels() + 32 * 32 * 4),
        pixels);

    scene->SetOceanWavesAmplitude(2.0f);
    Frame();
    heights = Heights();
    // Set on the field, with no setter involved, so it is the next update that has to notice it.
    scene->oceanWavesFrequency = 0.0f;
    const f32 clock = scene->oceanTime;
    // 10 and 6 are multiples of the two-cell step of 2 units, so the grid lands exactly under the
    // camera.
    MoveTo(camera, {10.0f, 3.0f, 6.0f});
    // Not Frame, which would wait and so hide a request that had been queued after all.
    scene->UpdateOcean(0.1f);
    // No request, no new heights; the grid still snaps and the ocean object follows.
    EXPECT_FALSE(scene->IsOceanUpdatePending());
    EXPECT_EQ(Heights(), heights);
    EXPECT_EQ(scene->oceanTime, clock);
    EXPECT_EQ(scene->oceanPosition.x, 10.0f);
    EXPECT_EQ(scene->oceanPosition.z, 6.0f);
    // The object is placed before the grid snaps: it reaches the new place a frame later.
    scene->UpdateOcean(0.1f);
    EXPECT_EQ(scene->GetOceanObject()->transform.translation.x, 10.0f);
    EXPECT_EQ(scene->GetOceanObject()->transform.translation.z, 6.0f);
}

// The grid follows the camera in jumps of two cells, 2 units here. After a jump the waves must
// still be at the same world positions, or the water would seem to slide along with the camera.
TEST_F(SceneOceanTest, GridSnapsInTwoCellStepsAndTheWavesStayInTheWorld)
{
    const u32 n = 32;
    ASSERT_TRUE(scene->CreateOcean(n, 1.0f, 4.0f));
    Object *camera = Camera({0.5f, 4.0f, 0.0f});
    // dt 0: the clock stands, so every evolution gives the same height field.
    Frame(0.0f);
    Frame(0.0f);
    EXPECT_EQ(scene->oceanPosition.x, 0.0f);
    // 1.9 is nearer to 2 than to 0 but still gives 0, so the snap does not round to the nearest
    // step. The 2.1 further down does move the grid.
    MoveTo(camera, {1.9f, 4.0f, 0.0f});
    Frame(0.0f);
    EXPECT_EQ(scene->oceanPosition.x, 0.0f);
    MoveTo(camera, {0.0f, 4.0f, 0.0f});
    Frame(0.0f);
    // The height field value under a vertex: its height without the distance fade.
    auto field = [&](u32 index)
    {
        // A vertex height is the field value times the amplitude times a weight that falls with
        // the distance to the eye. Dividing by both gives values that can be compared between two
        // grid positions.
        const Vector3 p = Position(index);
        const Vector3 eye = camera->transform.translation;
        const f32 dx = eye.x - scene->oceanPosition.x - p.x, dz = eye.z - scene->oceanPosition.z - p.z;
        const f32 d = std::sqrt((eye.y - scene->oceanPosition.y) * (eye.y - scene->oceanPosition.y) +
                                dx * dx + dz * dz);
        const f32 w = 1.0f - d / (0.75f * (f32)n);
        // The weight reaches 0 at 0.75 * 32 = 24 units. Vertices at 0.2 or below, from 19.2 units
        // on, are left out, because dividing by a small weight would blow up rounding errors.
        return w > 0.2f ? p.y / (w * scene->oceanWavesAmplitude) : NAN;
    };
    std::vector<f32> before;
    for (u32 i = 0; i < n * n; ++i)
        before.push_back(field(i));
    MoveTo(camera, {2.1f, 4.0f, 0.0f});
    Frame(0.0f);
    EXPECT_EQ(scene->oceanPosition.x, 2.0f);
    u32 compared = 0;
    // These are the evenly spaced rows and columns. The grid has moved 2 units along x, so row r
    // now lies where row r + 2 was.
    for (u32 r = 8; r + 2 < 24; ++r)
        for (u32 c = 8; c < 24; ++c)
        {
            const f32 old = before[(r + 2) * n + c], now = field(r * n + c);
            if (std::isnan(old) || std::isnan(now))
                continue;
            EXPECT_NEAR(now, old, 1e-4f) << r << " " << c;
            ++compared;
        }
    // NaN entries are skipped, so without a minimum the loop could pass having compared nothing.
    // Up to 14 * 16 = 224 pairs are possible.
    EXPECT_GT(compared, 100u);
}

TEST_F(SceneOceanTest, SurfaceQueries)
{
    // With no ocean the query answers the mean height.
    scene->oceanPosition.y = 3.0f;
    EXPECT_EQ(scene->GetOceanHeight(0.0f, 0.0f), 3.0f);
    const u32 n = 16;
    SetShaders(true);
    ASSERT_TRUE(scene->CreateOcean(n, 1.0f, 4.0f));
    Camera({0.0f, 4.0f, 0.0f});
    Frame();
    Frame();
    // Outside the grid (s = 8 units around the centre, bounds excluded).
    struct Outside
    {
        f32 x, z;
    };
    // 8 and -8 lie exactly on the border and already count as outside, where the answer is the
    // mean height and a normal straight up.
    for (const Outside &o : {Outside{8.0f, 0.0f}, Outside{0.0f, -8.0f}, Outside{100.0f, 3.0f}})
    {
        EXPECT_EQ(scene->GetOceanHeight(o.x, o.z), 3.0f);
        EXPECT_EQ(scene->GetOceanNormal(o.x, o.z), (Vector3{0.0f, 1.0f, 0.0f}));
    }
    // On a vertex: x = -8 + row, z = -8 + column; between two, their mean.
    const u32 r = 6, c = 9;
    // Row 6 and column 9 give the point (-2, 1).
    const f32 x = -8.0f + (f32)r, z = -8.0f + (f32)c;
    EXPECT_FLOAT_EQ(scene->GetOceanHeight(x, z), 3.0f + Position(r * n + c).y);
    EXPECT_NEAR(scene->GetOceanHeight(x + 0.5f, z),
                3.0f + 0.5f * (Position(r * n + c).y + Position((r + 1) * n + c).y), 1e-5f);
    // A quarter of the way from column 9 to column 10, hence the weights 0.75 and 0.25. The
    // expected value is the plain weighted sum, not brought back to unit length.
    const Vector3 normal = scene->GetOceanNormal(x, z + 0.25f);
    GFXVertexBuffer *v = Vertices();
    auto normalAt = [&](u32 index)
    {
        const f32 *p = reinterpret_cast<const f32 *>(v->GetData() + (u64)index * v->GetStride() +
                                                     v->GetComponentOffset(kGFXVertexNormal));
        return Vector3{p[0], p[1], p[2]};
    };
    const Vector3 expected = normalAt(r * n + c) * 0.75f + normalAt(r * n + c + 1) * 0.25f;
    EXPECT_NEAR(normal.y, expected.y, 1e-5f);
    EXPECT_NEAR(normal.x, expected.x, 1e-5f);
    // Tilted at least a little, so the answer cannot be the fixed normal used outside the grid.
    EXPECT_LT(normal.y, 1.0f);
}

// Recomputes the first evolution step by step, spectrum, heights, normals and mip levels, from the
// start spectrum and the frequencies alone. It uses the ocean as creation left it, before any
// frame.
TEST_F(SceneOceanTest, EvolutionMatchesADirectInverseTransform)
{
    const u32 n = 16;
    SetShaders(true);
    ASSERT_TRUE(scene->CreateOcean(n, 1.0f, 4.0f));
    const OceanComplex *h0 = scene->GetOceanSpectrum0();
    const f32 *w = scene->GetOceanAngularFrequencies();
    const OceanComplex *spectrum = scene->GetOceanSpectrum();
    const f32 t = scene->oceanTime;
    std::vector<std::complex<double>> expected(n * n), slopeX(n * n), slopeZ(n * n);
    const f32 twoPi = 6.2831853f;
    for (u32 e = 0; e < n * n; ++e)
    {
        f32 s, c;
        SineCosine(t * w[e], s, c);
        // The partner is the entry mirrored through the whole array: with 256 entries, 0 pairs
        // with 255 and 1 with 254.
        const OceanComplex &a = h0[e], &m = h0[n * n - 1 - e];
        // The sum of a turned forward by the phase and the conjugate of m turned back by it,
        // multiplied out into real and imaginary parts.
        const f32 re = (a.re + m.re) * c - (a.im + m.im) * s;
        const f32 im = (a.re - m.re) * s + (a.im - m.im) * c;
        ASSERT_NEAR(spectrum[e].re, re, 1e-6f);
        ASSERT_NEAR(spectrum[e].im, im, 1e-6f);
        expected[e] = {re, im};
        // The wave number of a row or column, with zero in the middle: index 0 gives -pi, index 8
        // gives 0 and index 15 gives 7/8 pi. The unit size of 1 drops out.
        const f32 kx = ((f32)(e / n) - n / 2.0f) * twoPi / n, kz = ((f32)(e % n) - n / 2.0f) * twoPi / n;
        // The slopes transform the spectrum times the wave number, conjugated, in place of a true
        // derivative's factor i.
        slopeX[e] = {re * kx, -(im * kx)};
        slopeZ[e] = {re * kz, -(im * kz)};
    }
    // Heights: normalised against the peak of this first transform.
    const std::vector<double> heights = InverseDFT(expected, n);
    // Takes the largest absolute height, so that -range to range maps onto 0 to 1 and a height of
    // 0 becomes 0.5. The added 1e-6 keeps the division valid for a flat field.
    double peak = 0.0;
    for (double h : heights)
        peak = std::fmax(peak, std::fabs(h));
    ASSERT_GT(peak, 0.0);
    const double range = peak + 1e-6;
    const IFFTransform *fft = scene->GetOceanHeightFFT();
    for (u32 i = 0; i < n * n; ++i)
        ASSERT_NEAR(fft->GetValue((s32)(i / n), (s32)(i % n)), (heights[i] + range) / (2.0 * range), 1e-4)
            << i;

    // Normal-map bytes of level 0.
    const std::vector<double> sx = InverseDFT(slopeX, n), sz = InverseDFT(slopeZ, n);
    const u8 *pixels = scene->GetOceanNormalMapPixels();
    for (u32 i = 0; i < n * n; ++i)
    {
        // Scales (slope, slope, 1) to unit length and packs each part as part * 127 + 128, so flat
        // water gives 128, 128, 255. Red takes the z slope and green the x slope. One step of
        // difference is allowed, since truncation can tip either way between float and double.
        const double v = 1.0 / std::sqrt(sx[i] * sx[i] + sz[i] * sz[i] + 1.0);
        EXPECT_NEAR(pixels[i * 4 + 0], std::trunc(sz[i] * v * 127.0 + 128.0), 1.0) << i;
        EXPECT_NEAR(pixels[i * 4 + 1], std::trunc(sx[i] * v * 127.0 + 128.0), 1.0) << i;
        EXPECT_NEAR(pixels[i * 4 + 2], std::trunc(v * 127.0 + 128.0), 1.0) << i;
    }
    // Each mip level is the 2 x 2 box average of the one above.
    const u8 *level = pixels;
    // The levels lie one after another in the same buffer: 1024 bytes for 16 x 16, then 256 for 8
    // x 8, down to a single texel. The average is an integer division over all four channels.
    for (u32 size = n; size > 1; size /= 2)
    {
        const u8 *next = level + size * size * 4;
        for (u32 y = 0; y < size / 2; ++y)
            for (u32 x = 0; x < size / 2; ++x)
                for (u32 k = 0; k < 4; ++k)
                {
                    const u32 sum = level[((2 * y) * size + 2 * x) * 4 + k] +
                                    level[((2 * y) * size + 2 * x + 1) * 4 + k] +
                                    level[((2 * y + 1) * size + 2 * x) * 4 + k] +
                                    level[((2 * y + 1) * size + 2 * x + 1) * 4 + k];
                    ASSERT_EQ(next[(y * (size / 2) + x) * 4 + k], sum / 4) << size;
                }
        level = next;
    }
}

// Writes a scene with an ocean, loads it back and copies it. Both ways have to build a mesh of
// their own from the stored settings.
TEST_F(SceneOceanTest, SceneFileRecreatesTheOcean)
{
    Resource *foam = Texture("Foam");
    scene->SetOceanFoamTexture(static_cast<GFXTexture *>(foam));
    ASSERT_TRUE(scene->CreateOcean(64, 2.0f, 8.0f));
    scene->SetOceanReflectorBias(1.5f);
    scene->oceanDepthAttenuationFactor = 4.0f;
    scene->oceanFlags = 0x1;
    Scene *loaded = LoadScene(Write(scene));
    ASSERT_NE(loaded, nullptr);
    scenes.push_back(loaded);
    ASSERT_TRUE(loaded->HasOcean());
    EXPECT_EQ(loaded->oceanGridSize, 64);
    EXPECT_EQ(loaded->oceanUnitSize, 2.0f);
    EXPECT_EQ(loaded->oceanWavesTiling, 8.0f);
    EXPECT_EQ(Vertices(loaded)->GetVertexCount(), 64u * 64u);
    // The file names the texture, and the load finds the very resource that is already there.
    EXPECT_EQ(loaded->GetOceanFoamMap(), foam);
    EXPECT_EQ(loaded->oceanReflectorBias, 1.5f);
    EXPECT_EQ(loaded->oceanFlags, 1);

    // A scene without an ocean loads none; copying one with an ocean makes one.
    Scene *copy = WorldContext::Get().sceneFactory->GetScene(String("Twin"));
    scenes.push_back(copy);
    ASSERT_TRUE(copy->CopyFrom(*scene));
    ASSERT_TRUE(copy->HasOcean());
    EXPECT_EQ(Vertices(copy)->GetVertexCount(), 64u * 64u);
}

// The reflector bias is read from version 33 on, the depth factor by version 36 and the flags by
// version 40. A field that an older version does not read must keep the value it had before the
// load.
TEST_F(SceneOceanTest, OlderBlocksKeepLaterFieldsAndAMissingFoamIsLogged)
{
    struct Case
    {
        u8 version;
        bool bias;
        bool depth;
        bool flags;
    };
    for (const Case &c :
         {Case{31, false, false, false}, Case{32, false, false, false}, Case{33, true, false, false},
          Case{36, true, true, false}, Case{40, true, true, true}})
    {
        SCOPED_TRACE(c.version);
        const std::string bytes = Fixture(c.version, OceanBlock(8));
        const std::string name = "Old" + std::to_string(c.version);
        ASSERT_TRUE(WriteData("Scenes/" + name + ".scn", bytes));
        Scene *old = WorldContext::Get().sceneFactory->GetScene(String(name.c_str()));
        ASSERT_NE(old, nullptr);
        scenes.push_back(old);
        // Values the block does not contain (it has 7, 9 and 3), so a field that was read can be
        // told from one left alone.
        old->SetOceanReflectorBias(-1.0f);
        old->oceanDepthAttenuationFactor = -1.0f;
        old->oceanFlags = 0x8;
        log.Clear();
        ASSERT_TRUE(old->Load());
        EXPECT_TRUE(old->HasOcean());
        EXPECT_EQ(old->oceanPosition.y, -2.0f);
        EXPECT_EQ(old->oceanWindDirection.x, 0.6f);
        EXPECT_EQ(old->oceanReflectorBias, c.bias ? 7.0f : -1.0f);
        EXPECT_EQ(old->oceanDepthAttenuationFactor, c.depth ? 9.0f : -1.0f);
        EXPECT_EQ(old->oceanFlags, c.flags ? 3 : 8);
        // A missing foam texture costs the foam only: it is logged, while the load succeeds and
        // the ocean is made.
        EXPECT_TRUE(log.Logged(kLogLoadSave, "Could not load ocean foam texture"));
        EXPECT_EQ(old->GetOceanFoamMap(), nullptr);
    }
}

// An oversized grid in a file must cost the ocean and nothing else: Load still returns true, and
// the rest of the block and the later sections are read from the right places.
TEST_F(SceneOceanTest, AFilesGridPastTheLargestIsRefusedAndTheRestOfTheFileRead)
{
    const std::string bytes = Fixture(Scene::kFileVersion, OceanBlock(8192));
    ASSERT_TRUE(WriteData("Scenes/Vast.scn", bytes));
    Scene *vast = WorldContext::Get().sceneFactory->GetScene(String("Vast"));
    ASSERT_NE(vast, nullptr);
    scenes.push_back(vast);
    log.Clear();
    ASSERT_TRUE(vast->Load());
    EXPECT_FALSE(vast->HasOcean());
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Ocean grid size 8192 is too large (at most 256)"));
    EXPECT_EQ(vast->oceanWindDirection.x, 0.6f) << "the block's settings are read";
    EXPECT_EQ(vast->oceanFlags, 3);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "No edition data found")) << "the sections after it read in place";
}

// With the headless device started and its texture calls recorded: the normal map's
// creation with its mip chain and its upload each frame, which a frozen ocean skips.
class SceneOceanDeviceTest : public SceneOceanTest
{
  protected:
    void SetUp() override
    {
        SceneOceanTest::SetUp();
        // Headless is set before the events and the device start, as both are started for this run
        // without a window. The recorder goes in after the device's Init, so it sees just the
        // calls the tests cause.
        PlatformSettings::Get().headless = true;
        ASSERT_TRUE(PlatformEvents::Init());
        ASSERT_TRUE(device->Init(0, 0, 64, 64, false, 1, 0, true, nullptr, false, false));
        device->SetTextureBackEnd(&recorder);
        SetShaders(true);
    }
    // The ocean goes first, while the recorder is still there to take the calls for its textures.
    // The device then drops its pointer to the recorder, which is a member and ends with the
    // fixture. The events are shut down last, as they were started before the device.
    void TearDown() override
    {
        scene->DestroyOcean(false);
        device->SetTextureBackEnd(nullptr);
        SceneOceanTest::TearDown();
        PlatformEvents::Shutdown();
    }
    RecordingTextureBackEnd recorder;
};

TEST_F(SceneOceanDeviceTest, NormalMapIsCreatedWithItsMipsAndUploadedEachFrame)
{
    const u32 n = 16;
    ASSERT_TRUE(scene->CreateOcean(n, 1.0f, 4.0f));
    // The reflection and refraction maps make their colour and depth textures first.
    ASSERT_EQ(recorder.creations.size(), 5u);
    // The fifth creation, after colour and depth for each of the two maps. Sizes 16, 8, 4, 2 and 1
    // make its five levels.
    const RecordingTextureBackEnd::Creation &made = recorder.creations[4];
    EXPECT_EQ(made.width, n);
    EXPECT_EQ(made.levels, 5u);
    ASSERT_TRUE(made.hasData);
    // Compares level 0 alone, 16 * 16 * 4 = 1024 bytes, with the buffer the evolution writes.
    EXPECT_EQ(0, std::memcmp(made.data.data(), scene->GetOceanNormalMapPixels(), n * n * 4));

    Object *camera = Camera({0.0f, 5.0f, 0.0f});
    Frame();
    // Every level, from the buffer as the last evolution left it.
    ASSERT_EQ(recorder.updates.size(), 5u);
    for (u32 level = 0; level < 5; ++level)
        EXPECT_EQ(recorder.updates[level].level, (s32)level);
    // Five uploads per frame, so ten after two. Creation adds none, as it passes its data along
    // directly.
    Frame();
    EXPECT_EQ(recorder.updates.size(), 10u);

    scene->oceanWavesFrequency = 0.0f;
    MoveTo(camera, {4.0f, 5.0f, 0.0f});
    // The camera has moved, so the grid has reason to snap, yet the frozen ocean neither uploads
    // nor queues anything and the count stays at ten.
    scene->UpdateOcean(0.1f);
    EXPECT_EQ(recorder.updates.size(), 10u);
    EXPECT_FALSE(scene->IsOceanUpdatePending());
}
