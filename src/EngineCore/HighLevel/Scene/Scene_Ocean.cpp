// Scene ocean: its settings, creation and destruction, the frame step on the main thread,
// the surface queries and the scene-file block. The evolution is in Scene_OceanEvolution.cpp.
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdaterThread.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/IFFTransform.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Width and height, in texels, of the reflection and refraction maps.
const u16 kViewMapSize = 512;
// A bit of oceanFlags, which is saved with the scene, so its value is part of the file format.
const u32 kFlagFramebufferRefraction = 0x2;
// Counted in grid cells before Spread and the unit size apply. For a grid of 128, where q is
// 31.75, the outer ring ends up at 31.75 + 2 * (10000 - 31.75) = 19968.25 units of oceanUnitSize.
const f32 kSkirtDistance = 10000.0f;
const u8 kLockRead = 1;
const u8 kLockWrite = 2;
const u8 kLockReadWrite = 3;

// May be null; the callers here test the result and then go on as if without shaders or device
// features.
GFXDevice *GetDevice()
{
    return DeviceContext::Get().graphicsDevice;
}

// Both program paths on: the ocean has normals and a normal map.
bool AreShadersOn()
{
    const GFXDevice *device = GetDevice();
    return device && device->useVertexPrograms && device->useFragmentPrograms;
}

bool IsPowerOfTwo(u32 n)
{
    // A power of two shares no bit with the number below it: 128 & 127 is 0, while 96 & 95 is 64.
    // Zero needs its own test, as it would pass the second one.
    return n && (n & (n - 1)) == 0;
}

// Room for n * n elements, multiplied in 64 bits before the result is narrowed for the allocator.
// For n = 128 an f32 array takes 65536 bytes.
template <typename T> T *AllocOceanArray(u32 n)
{
    return static_cast<T *>(Memory::Alloc((u32)((u64)n * n * sizeof(T)), kMemOcean, __FILE__, __LINE__));
}

// The allocator is given the size again, so n must be the one the array was allocated with. This
// is why oceanAllocatedGridSize is kept apart from the oceanGridSize setting. The pointer is
// cleared, so a second call does nothing.
template <typename T> void FreeOceanArray(T *&array, u32 n)
{
    if (array)
        Memory::Free(array, (u32)((u64)n * n * sizeof(T)));
    array = nullptr;
}

template <typename T> void DeleteOwned(T *&object)
{
    // The member is cleared before the object is destroyed, so nothing that runs during the
    // destruction can reach it through the member.
    T *doomed = object;
    object = nullptr;
    QEL_DELETE(doomed);
}

// The grid coordinate of a vertex, pushed out to the skirt on the outermost ring.
f32 EdgeCoordinate(f32 a, f32 h)
{
    // The exact comparison holds because the callers pass r - h: row 0 gives exactly -h and row n
    // - 1 exactly h, as halves are exact in an f32.
    if (a == -h)
        return -kSkirtDistance;
    if (a == h)
        return kSkirtDistance;
    return a;
}

// Cells of one unit in the central half, of two units outside it.
f32 Spread(f32 e, f32 q)
{
    if (std::fabs(e) <= q)
        return e;
    const f32 sign = e > 0.0f ? 1.0f : e < 0.0f ? -1.0f : 0.0f;
    // Both branches meet at q, so the grid has no gap there. With q = 31.75, a coordinate of 40.5
    // becomes 31.75 + 2 * 8.75 = 49.25.
    return sign * q + 2.0f * (e - sign * q);
}

Vector3 UnitOrZero(const Vector3 &v)
{
    // Vectors shorter than about 0.00001 give zero, which avoids a division by zero when two
    // neighbouring vertices coincide.
    const f32 lengthSquared = v.GetSquaredLength();
    return lengthSquared > 1e-10f ? v * (1.0f / std::sqrt(lengthSquared)) : Vector3{0.0f, 0.0f, 0.0f};
}

f32 Clamp01(f32 v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// The grid offset of a world coordinate in [0, n), so that the height field stays fixed in
// the world while the grid moves.
u32 GridOffset(f32 position, f32 unitSize, u32 n)
{
    // With cells of one unit and n = 128, position 130.7 gives 130 and then offset 2, while -3.2
    // gives -3 and then 125.
    const f32 cells = std::trunc(position / unitSize);
    // A unit size of zero gives an infinity or a NaN here, and converting either to an integer is
    // undefined.
    if (!std::isfinite(cells))
        return 0;
    f32 offset = fmodf(cells, (f32)n);
    if (offset < 0.0f)
        offset += (f32)n;
    const u32 result = (u32)offset;
    return result < n ? result : 0;
}

// The caller owns the returned reference and releases it after handing the map to a reflector.
// Null when there is no resource factory or it makes no map.
GFXRenderMap *CreateViewMap()
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    GFXRenderMap *map =
        factory ? static_cast<GFXRenderMap *>(factory->CreateTemporaryResource(kResourceRenderMap)) : nullptr;
    if (map)
    {
        map->SetWidth(kViewMapSize);
        map->SetHeight(kViewMapSize);
        // Its textures now, so the reflection pass can draw into it from the first frame
        // (without a device it stays empty and the pass skips it).
        map->Recreate();
    }
    return map;
}

// Accepts a null object, so the setters below can be called while the scene has no ocean. The cast
// relies on the attribute stored under this kind being a reflector.
ObjectReflectorAttributes *GetReflector(Object *object)
{
    return object ? static_cast<ObjectReflectorAttributes *>(object->GetAttribute(Object::kKindReflector))
                  : nullptr;
}

// The buffer is borrowed from the mesh, with no reference added. Null when any link from the
// instance to the buffer is missing.
GFXVertexBuffer *GetOceanVertexBuffer(GFXMeshInstance *instance)
{
    GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
    if (!mesh || !mesh->GetSubsetCount() || !mesh->GetSubset(0))
        return nullptr;
    return mesh->GetSubset(0)->GetVertexBuffer();
}

// The locked vertices of the ocean mesh with the offsets of their components (-1 absent).
struct OceanVertices
{
    // Takes the lock pointer once, so it must be built after Lock has succeeded and not be used
    // after Unlock.
    explicit OceanVertices(const GFXVertexBuffer *buffer)
        : data(buffer->GetLockPointer()), stride(buffer->GetStride()),
          position(buffer->GetComponentOffset(kGFXVertexPosition)),
          normal(buffer->GetComponentOffset(kGFXVertexNormal)),
          color(buffer->GetComponentOffset(kGFXVertexColor)),
          texCoord(buffer->GetComponentOffset(kGFXVertexTexCoord0))
    {
    }
    f32 *Floats(u32 index, s8 offset) const
    {
        return reinterpret_cast<f32 *>(data + (u64)index * stride + offset);
    }
    f32 *Position(u32 index) const { return Floats(index, position); }
    // Does not test that the format has a colour; the callers do. The copy makes no assumption
    // about the alignment of the component.
    void SetColor(u32 index, u32 value) const { std::memcpy(data + (u64)index * stride + color, &value, 4); }
    // Normal (0, 1, 0) and white, where the format has them.
    void SetFlatShading(u32 index) const
    {
        if (normal >= 0)
        {
            f32 *n = Floats(index, normal);
            n[0] = 0.0f;
            n[1] = 1.0f;
            n[2] = 0.0f;
        }
        if (color >= 0)
            SetColor(index, 0xFFFFFFFFu);
    }

    u8 *data;
    u32 stride;
    s8 position, normal, color, texCoord;
};

} // namespace

// Sets the defaults alone: no surface exists until CreateOcean is called.
void Scene::InitOceanSettings()
{
    oceanPosition = {0.0f, 0.0f, 0.0f};
    oceanWavesAmplitude = 2.0f;
    oceanWavesTiling = 4.0f;
    oceanUnitSize = 1.0f;
    oceanGridSize = 128;
    oceanFlags = 0;
    // The wind blows along (1, 1), normalised.
    oceanWindDirection = {0.70710677f, 0.70710677f};
    oceanWavesFrequency = 0.2f;
    // The ocean clock starts at a quarter turn and is never reset.
    oceanTime = 0.7853982f;
    oceanReflectorBias = 0.0f;
    oceanSurfaceColor = 0xFFFFFF7Fu;
    // Colours hold red in the top byte and alpha in the lowest one, so this is red 64, green 80,
    // blue 96 and alpha 255.
    oceanUnderwaterFogColor = 0x405060FFu;
    oceanUnderwaterFogDensity = 0.05f;
    oceanNormalMapTiling = 0.05f;
    oceanNormalMapScrollingSpeed = {0.0f, 0.0f};
    oceanFoamMapTiling = 0.25f;
    oceanFoamMapScrollingSpeed = {0.0f, 0.0f};
    oceanFresnelPower = 8.0f;
    oceanFresnelBias = 0.1f;
    oceanReflectionNoiseScale = 0.1f;
    oceanRefractionNoiseScale = 0.1f;
    oceanSurfaceColorMaxDistance = 1000.0f;
    oceanDepthAttenuationFactor = 0.0f;
    oceanReflectedObjectsMaxSurfaceDistance = 9999.0f;
}

// The settings go over before CreateOcean runs, because it reads the flags, colours and fog while
// building the reflector. The copy gets its own arrays and mesh, and starts from the same wave
// clock as the source.
void Scene::CopyOceanSettingsFrom(const Scene &source)
{
    oceanPosition = source.oceanPosition;
    oceanWavesAmplitude = source.oceanWavesAmplitude;
    oceanWavesTiling = source.oceanWavesTiling;
    oceanUnitSize = source.oceanUnitSize;
    oceanGridSize = source.oceanGridSize;
    oceanFlags = source.oceanFlags;
    oceanWindDirection = source.oceanWindDirection;
    oceanWavesFrequency = source.oceanWavesFrequency;
    oceanTime = source.oceanTime;
    oceanReflectorBias = source.oceanReflectorBias;
    oceanSurfaceColor = source.oceanSurfaceColor;
    oceanUnderwaterFogColor = source.oceanUnderwaterFogColor;
    oceanUnderwaterFogDensity = source.oceanUnderwaterFogDensity;
    oceanNormalMapTiling = source.oceanNormalMapTiling;
    oceanNormalMapScrollingSpeed = source.oceanNormalMapScrollingSpeed;
    oceanFoamMapTiling = source.oceanFoamMapTiling;
    oceanFoamMapScrollingSpeed = source.oceanFoamMapScrollingSpeed;
    oceanFresnelPower = source.oceanFresnelPower;
    oceanFresnelBias = source.oceanFresnelBias;
    oceanReflectionNoiseScale = source.oceanReflectionNoiseScale;
    oceanRefractionNoiseScale = source.oceanRefractionNoiseScale;
    oceanSurfaceColorMaxDistance = source.oceanSurfaceColorMaxDistance;
    oceanDepthAttenuationFactor = source.oceanDepthAttenuationFactor;
    oceanReflectedObjectsMaxSurfaceDistance = source.oceanReflectedObjectsMaxSurfaceDistance;
    // A copy of a scene with an ocean has an ocean of the same grid.
    if (source.HasOcean())
        CreateOcean(oceanGridSize, oceanUnitSize, oceanWavesTiling);
}

// The old ocean goes first, so a refused size returns false with no ocean left. The order then
// matters: the spectrum arrays, the mesh and reflector, the normal map state, a first evolution,
// and last the texture.
bool Scene::CreateOcean(u16 gridSize, f32 unitSize, f32 wavesTiling)
{
    DestroyOcean(true);
    const u32 n = gridSize;
    if (!IsPowerOfTwo(n))
        return false;
    if (n > kMaxOceanGridSize)
    {
        Log::WarningF(kLogLoadSave, "Ocean grid size %u is too large (at most %u)", n, kMaxOceanGridSize);
        return false;
    }
    oceanUnitSize = unitSize;
    oceanWavesTiling = wavesTiling;
    oceanGridSize = gridSize;
    SetOceanUpdatePending(false);
    const bool shaders = AreShadersOn();
    const GFXDevice *device = GetDevice();
    const bool framebufferRefraction =
        (oceanFlags & kFlagFramebufferRefraction) && device && device->caps.hasDepthTextures;
    // The map is needed with shaders unless the framebuffer stands in for it. A device without
    // depth textures cannot do that, so the flag is then passed over and the map is made anyway.
    const bool makeRefractionMap = shaders && !framebufferRefraction;

    // Recorded before the first allocation, so that DestroyOcean frees with the right size even
    // when a later step fails.
    oceanAllocatedGridSize = n;
    oceanHeightFFT = QEL_NEW(IFFTransform, kMemOcean);
    oceanSpectrum0 = AllocOceanArray<OceanComplex>(n);
    oceanSpectrum = AllocOceanArray<OceanComplex>(n);
    oceanAngularFrequencies = AllocOceanArray<f32>(n);
    // Whatever was allocated stays in the members and is freed by the next DestroyOcean.
    if (!oceanHeightFFT || !oceanSpectrum0 || !oceanSpectrum || !oceanAngularFrequencies ||
        !oceanHeightFFT->SetSize((s32)n))
        return false;
    FillOceanSpectrum0(n);
    CreateOceanMesh(n, shaders);
    CreateOceanObject(makeRefractionMap);
    if (shaders)
        CreateOceanNormalMapState(n);
    // Evolved once here, before the texture is created from oceanNormalMapPixels. Later evolutions
    // are requested from the updater thread by UpdateOcean.
    EvolveOcean();
    if (oceanNormalMap && oceanNormalMapPixels)
    {
        // The full mip chain down to one texel: 128 is halved seven times, which makes 8 levels.
        u8 levels = 1;
        for (u32 size = n; size > 1; size >>= 1)
            ++levels;
        oceanNormalMap->CreateColor(gridSize, gridSize, GFXTexture::kUsageDynamic, 0, 0, oceanNormalMapPixels,
                                    kPixelFormatRGBA, levels);
    }
    return HasOcean();
}

void Scene::CreateOceanMesh(u32 n, bool shaders)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    GFXMesh *mesh =
        factory ? static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh)) : nullptr;
    if (!mesh)
        return;
    oceanMeshInstance = QEL_NEW(GFXMeshInstance, kMemMeshes);
    GFXMeshSubset *subset = oceanMeshInstance ? mesh->AddSubset() : nullptr;
    if (!subset)
    {
        mesh->Release();
        if (oceanMeshInstance)
            DestroyOcean(true);
        return;
    }
    // UpdateOcean compares the presence of the normal with the shader state to tell when the mesh
    // must be rebuilt, so the two formats must keep differing in that component.
    const u8 format = shaders ? kGFXVertexFormatPositionNormalTex : kGFXVertexFormatPositionColorTex;
    // Two triangles for each of the (n - 1) * (n - 1) cells: n = 128 gives 6 * 127 * 127 = 96774
    // indices.
    const u32 indexCount = 6 * (n - 1) * (n - 1);
    GFXVertexBuffer *vertices = nullptr;
    GFXIndexBuffer *indices = nullptr;
    // Two-byte indices serve up to 65535 vertices: a grid of 128 has 16384 and uses them, one of
    // 256 has 65536 and takes four bytes. Both pointers start as null, so after a failure the code
    // can tell which buffer was made.
    const bool made = GFXVertexBuffer::Create(format, 1, 0, n * n, &vertices) &&
                      GFXIndexBuffer::Create(n * n < 65536 ? 2 : 4, 0, 0, indexCount, &indices);
    if (!made)
    {
        if (vertices)
            vertices->Release();
        if (indices)
            indices->Release();
        mesh->Release();
        return;
    }
    if (vertices->Lock(kLockWrite, 0, 0, 0))
    {
        FillOceanVertices(vertices, n);
        vertices->Unlock();
    }
    if (indices->Lock(kLockWrite, 0, 0, 0))
    {
        FillOceanIndices(indices, n);
        indices->Unlock();
    }
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    oceanMeshInstance->SetMesh(mesh);
    // Computed after the vertices are filled and attached, so the bounds are those of the flat
    // grid with its skirt.
    mesh->UpdateBoundingVolumes();
    vertices->Release();
    indices->Release();
    mesh->Release();
}

// Rows run along x and columns along z, with vertex (r, c) at index r * n + c. The height and
// shading code rely on the same layout. Positions are relative to oceanPosition.
void Scene::FillOceanVertices(GFXVertexBuffer *vertices, u32 n)
{
    const OceanVertices v(vertices);
    // For n = 128, h is 63.5 and q is 31.75, so the grid is centred on its origin with no vertex
    // exactly there.
    const f32 h = (f32)(n - 1) * 0.5f;
    const f32 q = (f32)(n - 1) * 0.25f;
    const f32 inverseSpan = Math::SafeInverse((f32)(n - 1));
    for (u32 r = 0; r < n; ++r)
    {
        const f32 er = EdgeCoordinate((f32)r - h, h);
        for (u32 c = 0; c < n; ++c)
        {
            const f32 ec = EdgeCoordinate((f32)c - h, h);
            const u32 index = r * n + c;
            f32 *p = v.Position(index);
            p[0] = Spread(er, q) * oceanUnitSize;
            p[1] = 0.0f;
            p[2] = Spread(ec, q) * oceanUnitSize;
            f32 *uv = v.Floats(index, v.texCoord);
            // Taken before Spread, so inner cells cover equal parts of the texture, 1/127 for n =
            // 128, whatever their width in the world. The first component follows z and the second
            // x.
            uv[0] = ec * inverseSpan;
            uv[1] = er * inverseSpan;
            v.SetFlatShading(index);
        }
    }
}

void Scene::FillOceanIndices(GFXIndexBuffer *indices, u32 n)
{
    u8 *data = indices->GetLockPointer();
    const bool wide = indices->GetIndexSize() == 4;
    u64 k = 0;
    for (u32 a = 0; a + 1 < n; ++a)
    {
        for (u32 b = 0; b + 1 < n; ++b)
        {
            // Both triangles share the diagonal from the cell's first corner to the opposite one.
            // For n = 4 and a = b = 0 they are 0, 1, 5 and 5, 4, 0.
            const u32 quad[6] = {b * n + a,           b * n + a + 1,   (b + 1) * n + a + 1,
                                 (b + 1) * n + a + 1, (b + 1) * n + a, b * n + a};
            for (u32 index : quad)
            {
                // The narrowing in the other branch loses nothing: CreateOceanMesh picks two bytes
                // when n * n is below 65536, so the largest index is at most 65534.
                if (wide)
                    reinterpret_cast<u32 *>(data)[k++] = index;
                else
                    reinterpret_cast<u16 *>(data)[k++] = (u16)index;
            }
        }
    }
}

// Makes the object that carries the reflection and refraction views. It is not added to the
// scene's object table; oceanObject holds the factory's reference until DestroyOcean drops it.
void Scene::CreateOceanObject(bool makeRefractionMap)
{
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    oceanObject = factory ? factory->CreateObject(Object::kAttributeReflector, 0) : nullptr;
    if (!oceanObject)
        return;
    Transform &transform = oceanObject->transform;
    transform.SetTranslation({0.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    Quaternion rotation;
    // A quarter turn about x lays the reflector plane level. PlaceOceanObject later picks the sign
    // by the side of the surface the camera is on.
    rotation.SetFromEulerAngles(-Math::kHalfPi, 0.0f, 0.0f);
    transform.SetRotation(rotation, Transform::kParentSpace);
    transform.scale = {100000.0f, 100000.0f, 100000.0f};
    // The scale was written straight into the field, so its flag and the hierarchy's stale state
    // have to be set by hand.
    transform.flags |= Transform::kHasScale;
    transform.InvalidateHierarchy();
    ObjectReflectorAttributes *reflector = GetReflector(oceanObject);
    if (!reflector)
        return;
    // Copies of the settings: a later change must reach the reflector as well, which is what the
    // setters do.
    reflector->reflectionClearColor = oceanSurfaceColor;
    reflector->refractionClearColor = oceanUnderwaterFogColor;
    reflector->refractionFogColor = oceanUnderwaterFogColor;
    reflector->refractionFogDensity = oceanUnderwaterFogDensity;
    if (GFXRenderMap *map = CreateViewMap())
    {
        reflector->SetReflectionMap(map);
        map->Release();
    }
    if (makeRefractionMap)
    {
        if (GFXRenderMap *map = CreateViewMap())
        {
            reflector->SetRefractionMap(map);
            map->Release();
        }
    }
}

// All or nothing: if one piece is missing, the rest is freed and the ocean goes on without a
// normal map. CreateOcean and UpdateOcean test the pointers before using it.
void Scene::CreateOceanNormalMapState(u32 n)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    oceanNormalMap =
        factory ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture)) : nullptr;
    oceanSlopeXFFT = QEL_NEW(IFFTransform, kMemOcean);
    oceanSlopeZFFT = QEL_NEW(IFFTransform, kMemOcean);
    oceanSlopeXSpectrum = AllocOceanArray<OceanComplex>(n);
    oceanSlopeZSpectrum = AllocOceanArray<OceanComplex>(n);
    // FreeOceanNormalMapState passes this same size, 8 * n * n bytes, to the allocator, so the two
    // must change together. For n = 128 it is 131072.
    oceanNormalMapPixels =
        static_cast<u8 *>(Memory::Alloc((u32)(8ull * n * n), kMemOcean, __FILE__, __LINE__));
    const bool made = oceanNormalMap && oceanSlopeXFFT && oceanSlopeZFFT && oceanSlopeXSpectrum &&
                      oceanSlopeZSpectrum && oceanNormalMapPixels && oceanSlopeXFFT->SetSize((s32)n) &&
                      oceanSlopeZFFT->SetSize((s32)n);
    if (!made)
        FreeOceanNormalMapState();
}

void Scene::FreeOceanNormalMapState()
{
    // Needs the size the arrays were allocated with, so DestroyOcean must call this before it
    // resets the field.
    const u32 n = oceanAllocatedGridSize;
    DeleteOwned(oceanSlopeXFFT);
    DeleteOwned(oceanSlopeZFFT);
    FreeOceanArray(oceanSlopeXSpectrum, n);
    FreeOceanArray(oceanSlopeZSpectrum, n);
    if (oceanNormalMapPixels)
        Memory::Free(oceanNormalMapPixels, (u32)(8ull * n * n));
    oceanNormalMapPixels = nullptr;
    ReplaceReference(oceanNormalMap, (GFXTexture *)nullptr);
}

// Blocks the caller, polling every millisecond, while an evolution is under way. CreateOcean keeps
// the foam texture, so one set just before, as LoadOcean does, survives the rebuild.
void Scene::DestroyOcean(bool keepFoamTexture)
{
    // The updater thread owns the evolved data until it clears the flag.
    while (IsOceanUpdatePending())
        usleep(1000);
    DeleteOwned(oceanMeshInstance);
    DeleteOwned(oceanHeightFFT);
    const u32 n = oceanAllocatedGridSize;
    FreeOceanArray(oceanSpectrum0, n);
    FreeOceanArray(oceanSpectrum, n);
    FreeOceanArray(oceanAngularFrequencies, n);
    FreeOceanNormalMapState();
    // Reset after the last sized free. With zero here, SampleOcean finds an empty area and returns
    // false.
    oceanAllocatedGridSize = 0;
    ReplaceReference(oceanObject, (Object *)nullptr);
    if (!keepFoamTexture)
        ReplaceReference(oceanFoamMap, (GFXTexture *)nullptr);
}

// The main thread's step for the ocean. While the updater is busy, only the reflector and the
// clock are brought up to date. Once it is done, its results go into the texture and the vertices,
// and the next evolution is requested.
void Scene::UpdateOcean(f32 dt)
{
    if (!oceanMeshInstance)
        return;
    const bool shaders = AreShadersOn();
    const GFXDevice *device = GetDevice();
    const bool bgrColors = device && device->caps.hasBGRColorBytes;
    GFXVertexBuffer *vertices = GetOceanVertexBuffer(oceanMeshInstance);
    if (!vertices)
        return;
    // The shaders were switched since the mesh was made, so its vertices hold colours where
    // normals are needed, or the reverse.
    if (vertices->HasComponent(kGFXVertexNormal) != shaders)
    {
        RebuildOcean(dt);
        return;
    }
    if (!activeCamera)
        return;
    const Vector3 camera = activeCamera->transform.GetGlobalTranslation();
    PlaceOceanObject(camera);
    // Advanced even while an evolution is pending, so a slow updater makes the waves jump further
    // rather than run slower. At the default frequency, 0.2, a frame of 0.05 seconds adds 0.01.
    oceanTime += dt * oceanWavesFrequency;
    if (IsOceanUpdatePending())
        return;
    // The grid follows the camera in steps of two units, the width of the outer cells, so vertices
    // land on earlier vertex places instead of sliding through the waves. With a unit of 1, a
    // camera at 13.7 puts the grid at 12, and one at -13.7 at -12.
    oceanPosition.x = camera.x - fmodf(camera.x, 2.0f * oceanUnitSize);
    oceanPosition.z = camera.z - fmodf(camera.z, 2.0f * oceanUnitSize);
    // With a frequency of about zero the clock stands still, so the surface is left as it is and
    // no evolution is requested.
    if (std::fabs(oceanWavesFrequency) < 1e-6f)
        return;
    if (oceanNormalMap && oceanNormalMapPixels)
        oceanNormalMap->Upload(oceanNormalMapPixels, 0, 0, 0, 0, 0);
    // Heights come before shading, which derives the normals from them. At an amplitude near zero
    // the vertices are left alone, as SetOceanWavesAmplitude has already flattened them.
    if (std::fabs(oceanWavesAmplitude) >= 1e-6f && vertices->Lock(kLockReadWrite, 0, 0, 0))
    {
        WriteOceanHeights(vertices, camera);
        ShadeOcean(vertices, camera, shaders, bgrColors);
        vertices->Unlock();
    }
    // Comes last because the updater may overwrite the heights and normal map pixels from here on,
    // and this frame has finished reading them.
    if (SceneOceanUpdaterThread *updater = WorldContext::Get().oceanUpdater)
        updater->PushRequest(this, camera, oceanTime);
}

void Scene::RebuildOcean(f32 dt)
{
    // The shader state changed: the mesh needs the other vertex format.
    GFXTexture *foam = oceanFoamMap;
    if (foam)
        foam->AddRef();
    if (CreateOcean(oceanGridSize, oceanUnitSize, oceanWavesTiling))
    {
        SetOceanFoamTexture(foam);
        // Goes no deeper than one level: the new mesh was built for the current shader state, so
        // the format test passes this time.
        UpdateOcean(dt);
    }
    if (foam)
        foam->Release();
}

// Needs an active camera, which UpdateOcean has checked before the call.
void Scene::PlaceOceanObject(const Vector3 &camera)
{
    if (!oceanObject)
        return;
    Transform &transform = oceanObject->transform;
    transform.SetTranslation({oceanPosition.x, oceanPosition.y + oceanReflectorBias, oceanPosition.z},
                             Transform::kParentSpace);
    Quaternion rotation;
    // Turns the plane over when the camera is below the rest level. A camera exactly at that level
    // counts as above.
    rotation.SetFromEulerAngles(camera.y < oceanPosition.y ? Math::kHalfPi : -Math::kHalfPi, 0.0f, 0.0f);
    transform.SetRotation(rotation, Transform::kParentSpace);
    ObjectReflectorAttributes *reflector = GetReflector(oceanObject);
    if (!reflector)
        return;
    // Keeps the refraction view as deep as the camera sees. An active object without camera
    // attributes leaves the old distance in place.
    if (const ObjectCameraAttributes *cameraAttributes =
            static_cast<const ObjectCameraAttributes *>(activeCamera->GetAttribute(Object::kKindCamera)))
        reflector->refractionFarDistance = cameraAttributes->maxViewDistance;
    reflector->reflectionSurfaceClipDistance = oceanReflectedObjectsMaxSurfaceDistance;
}

// Measured to the vertex at rest level, not to its wave height, so the fade cannot feed back on
// the heights it scales. A camera 4 above the water and 3 to the side of a vertex is 5 away.
f32 Scene::GetOceanVertexDistance(const Vector3 &camera, const f32 *p) const
{
    const f32 dy = camera.y - oceanPosition.y;
    const f32 dx = camera.x - oceanPosition.x - p[0];
    const f32 dz = camera.z - oceanPosition.z - p[2];
    return std::sqrt(dy * dy + dx * dx + dz * dz);
}

void Scene::WriteOceanHeights(GFXVertexBuffer *vertices, const Vector3 &camera)
{
    const u32 n = oceanAllocatedGridSize;
    if (!oceanHeightFFT || vertices->GetVertexCount() < n * n)
        return;
    const OceanVertices v(vertices);
    // Waves fade evenly from full height at the camera to nothing at three quarters of n units, 96
    // for a grid of 128 with a unit of 1. The far skirt thus stays flat.
    const f32 fade = Math::SafeInverse(0.75f * oceanUnitSize * (f32)n);
    const u32 ox = GridOffset(oceanPosition.x, oceanUnitSize, n);
    const u32 oz = GridOffset(oceanPosition.z, oceanUnitSize, n);
    for (u32 i = 0; i < n; ++i)
    {
        // Shifting by the world offset and wrapping at n reads the same height for the same place
        // in the world after the grid has moved.
        const s32 row = (s32)((i + ox) % n);
        for (u32 j = 0; j < n; ++j)
        {
            f32 *p = v.Position(i * n + j);
            const f32 w = 1.0f - fade * GetOceanVertexDistance(camera, p);
            // A stored value of 0.5 means rest level. With amplitude 2, a value of 1 at half the
            // fade distance gives 0.5 * 2 * 0.5 = 0.5, relative to oceanPosition.y.
            const f32 height = oceanHeightFFT->GetValue(row, (s32)((j + oz) % n)) - 0.5f;
            p[1] = (w > 0.0f ? w : 0.0f) * oceanWavesAmplitude * height;
        }
    }
}

// Writes normals with shaders, and otherwise a colour whose alpha is worked out on the CPU. The
// outermost ring is skipped, as it lacks neighbours, and keeps the flat shading it was created
// with.
void Scene::ShadeOcean(GFXVertexBuffer *vertices, const Vector3 &camera, bool shaders, bool bgrColors)
{
    const u32 n = oceanAllocatedGridSize;
    if (n < 3 || vertices->GetVertexCount() < n * n)
        return;
    const OceanVertices v(vertices);
    if ((shaders && v.normal < 0) || (!shaders && v.color < 0))
        return;
    // The view axis of the camera's own rotation.
    Vector3 view = {0.0f, 0.0f, 1.0f};
    const Transform &cameraTransform = activeCamera->transform;
    if (cameraTransform.flags & Transform::kHasRotation)
    {
        const Quaternion &r = cameraTransform.rotation;
        view = {2.0f * (r.x * r.z - r.w * r.y), 2.0f * (r.y * r.z + r.w * r.x),
                1.0f - 2.0f * (r.x * r.x + r.y * r.y)};
    }
    const f32 inverseMaxDistance = Math::SafeInverse(oceanSurfaceColorMaxDistance);
    const u32 fog = oceanUnderwaterFogColor;
    const u32 red = fog >> 24, green = (fog >> 16) & 0xFF, blue = (fog >> 8) & 0xFF;
    // Packed for little-endian memory with the first channel in the lowest byte. The colour
    // 0x405060FF gives 0x605040, or 0x405060 when the device wants blue first. Its own alpha is
    // dropped for the one computed per vertex.
    const u32 rgb = bgrColors ? (blue | green << 8 | red << 16) : (red | green << 8 | blue << 16);
    for (u32 i = 1; i + 1 < n; ++i)
    {
        for (u32 j = 1; j + 1 < n; ++j)
        {
            const f32 *up = v.Position((i + 1) * n + j);
            const f32 *down = v.Position((i - 1) * n + j);
            const f32 *right = v.Position(i * n + j + 1);
            const f32 *left = v.Position(i * n + j - 1);
            const Vector3 a = UnitOrZero({up[0] - down[0], up[1] - down[1], up[2] - down[2]});
            const Vector3 b = UnitOrZero({right[0] - left[0], right[1] - left[1], right[2] - left[2]});
            // The order of the product makes the normal point up: on flat water a is (1, 0, 0), b
            // is (0, 0, 1), and b cross a is (0, 1, 0).
            const Vector3 vertexNormal = b.Cross(a);
            const u32 index = i * n + j;
            if (shaders)
            {
                f32 *nv = v.Floats(index, v.normal);
                nv[0] = vertexNormal.x;
                nv[1] = vertexNormal.y;
                nv[2] = vertexNormal.z;
                continue;
            }
            // Water seen along its normal gets the bias alone, 0.1 by default. At a right angle
            // the power term is 1 and the sum is clamped to 1, which is opaque.
            const f32 t = Clamp01(oceanFresnelBias + powf(1.0f - vertexNormal.Dot(view), oceanFresnelPower));
            const f32 distance = GetOceanVertexDistance(camera, v.Position(index));
            const f32 u = Clamp01(distance * inverseMaxDistance);
            // Stays at 255 when the sum passes 1, and also when it is NaN, since the comparison is
            // then false. With t = 0.1 and a vertex 250 away out of 1000, the sum 0.35 gives 89.
            u32 alpha = 255;
            if (t + u <= 1.0f)
            {
                const f32 scaled = (t + u) * 255.0f;
                alpha = scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : (u32)scaled;
            }
            v.SetColor(index, alpha << 24 | rgb);
        }
    }
}

// Needed when the amplitude drops to zero: UpdateOcean then stops writing vertices, and the last
// waves would stay frozen in the mesh.
void Scene::FlattenOcean()
{
    GFXVertexBuffer *vertices = GetOceanVertexBuffer(oceanMeshInstance);
    if (!vertices || !vertices->Lock(kLockReadWrite, 0, 0, 0))
        return;
    const OceanVertices v(vertices);
    for (u32 index = 0; index < vertices->GetVertexCount(); ++index)
    {
        v.Position(index)[1] = 0.0f;
        v.SetFlatShading(index);
    }
    vertices->Unlock();
}

// Blends the four vertices around a world point, giving a normal or a position relative to
// oceanPosition. It locks the vertex buffer on each call that gets that far, so it must not be
// called while the buffer is locked.
bool Scene::SampleOcean(f32 x, f32 z, bool normals, Vector3 &out)
{
    const u32 n = oceanAllocatedGridSize;
    const f32 s = (f32)(n / 2) * oceanUnitSize;
    const f32 cx = oceanPosition.x, cz = oceanPosition.z;
    // Written as a negated test so that NaN coordinates are refused too; they would otherwise
    // reach the index conversion below.
    if (!(x > cx - s && x < cx + s && z > cz - s && z < cz + s))
        return false;
    GFXVertexBuffer *vertices = GetOceanVertexBuffer(oceanMeshInstance);
    if (!vertices || vertices->GetVertexCount() < n * n ||
        (normals && !vertices->HasComponent(kGFXVertexNormal)))
        return false;
    if (!vertices->Lock(kLockRead, 0, 0, 0))
        return false;
    const f32 inverseUnit = Math::SafeInverse(oceanUnitSize);
    const f32 fx = (x - cx + s) * inverseUnit;
    const f32 fz = (z - cz + s) * inverseUnit;
    const f32 last = (f32)(n - 1);
    // Near the far edge the rounding up can give n, one past the last row, so both ends are
    // clamped. For n = 128, 127.5 gives 127 and 127, and a place of 65.25 gives 65 and 66 with a
    // weight of 0.25.
    const f32 x0 = std::fmin(std::floor(fx), last), x1 = std::fmin(std::ceil(fx), last);
    const f32 z0 = std::fmin(std::floor(fz), last), z1 = std::fmin(std::ceil(fz), last);
    const f32 u = fx - x0, t = fz - z0;
    const OceanVertices v(vertices);
    const s8 offset = normals ? v.normal : v.position;
    auto vertex = [&](f32 r, f32 c)
    {
        const f32 *p = v.Floats((u32)r * n + (u32)c, offset);
        return Vector3{p[0], p[1], p[2]};
    };
    const Vector3 a = vertex(x0, z0) * (1.0f - t) + vertex(x0, z1) * t;
    const Vector3 b = vertex(x1, z0) * (1.0f - t) + vertex(x1, z1) * t;
    out = a * (1.0f - u) + b * u;
    vertices->Unlock();
    return true;
}

// Outside the sampled area, or without a readable mesh, the answer is the rest level, so callers
// always get a usable height.
f32 Scene::GetOceanHeight(f32 x, f32 z)
{
    Vector3 sample;
    if (!SampleOcean(x, z, false, sample))
        return oceanPosition.y;
    return oceanPosition.y + sample.y;
}

// Straight up is the answer outside the sampled area and also without shaders, when the vertices
// have no normals.
Vector3 Scene::GetOceanNormal(f32 x, f32 z)
{
    Vector3 sample;
    if (!SampleOcean(x, z, true, sample))
        return {0.0f, 1.0f, 0.0f};
    return sample;
}

void Scene::SetOceanWavesAmplitude(f32 value)
{
    if (value == oceanWavesAmplitude)
        return;
    oceanWavesAmplitude = value;
    // The next frames will not touch the vertices at this amplitude, so they are flattened now.
    if (std::fabs(value) < 1e-6f)
        FlattenOcean();
}

// Without an ocean the value is just stored, and CreateOceanObject hands it to the reflector
// later. The two setters below work the same way.
void Scene::SetOceanSurfaceColor(u32 rgba)
{
    oceanSurfaceColor = rgba;
    if (ObjectReflectorAttributes *reflector = GetReflector(oceanObject))
        reflector->reflectionClearColor = rgba;
}

void Scene::SetOceanUnderwaterFogColor(u32 rgba)
{
    oceanUnderwaterFogColor = rgba;
    if (ObjectReflectorAttributes *reflector = GetReflector(oceanObject))
    {
        reflector->refractionClearColor = rgba;
        reflector->refractionFogColor = rgba;
    }
}

void Scene::SetOceanUnderwaterFogDensity(f32 value)
{
    oceanUnderwaterFogDensity = value;
    if (ObjectReflectorAttributes *reflector = GetReflector(oceanObject))
        reflector->refractionFogDensity = value;
}

// Switching on drops the refraction map, and switching off makes a new one if shaders need it. The
// flag changes even without an ocean, so the next CreateOcean follows the choice.
void Scene::SetOceanUseFramebufferAsRefractionMap(bool use)
{
    if (((oceanFlags & kFlagFramebufferRefraction) != 0) == use)
        return;
    ObjectReflectorAttributes *reflector = GetReflector(oceanObject);
    if (use)
    {
        if (reflector)
            reflector->SetRefractionMap(nullptr);
        oceanFlags |= kFlagFramebufferRefraction;
        return;
    }
    if (reflector && AreShadersOn())
    {
        if (GFXRenderMap *map = CreateViewMap())
        {
            reflector->SetRefractionMap(map);
            map->Release();
        }
    }
    oceanFlags &= (u16)~kFlagFramebufferRefraction;
}

// The scene holds its own reference, so a caller that owns one still has to release it, as
// LoadOcean does. Null removes the foam.
void Scene::SetOceanFoamTexture(GFXTexture *texture)
{
    ReplaceReference(oceanFoamMap, texture);
}

// Writes the settings even when there is no surface, with a first byte of 0. The order of the
// fields has to match LoadOcean exactly, as nothing in the chunk names them.
bool Scene::SaveOcean(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    file.WriteByte(HasOcean() ? 1 : 0);
    file.WriteFloat(oceanPosition.x);
    file.WriteFloat(oceanPosition.y);
    file.WriteFloat(oceanPosition.z);
    file.WriteUInt16(oceanGridSize);
    const f32 waves[] = {oceanUnitSize,       oceanWavesAmplitude,  oceanWavesTiling,
                         oceanWavesFrequency, oceanWindDirection.x, oceanWindDirection.y};
    for (f32 value : waves)
        file.WriteFloat(value);
    file.WriteUInt32(oceanSurfaceColor);
    file.WriteUInt32(oceanUnderwaterFogColor);
    const f32 surface[] = {oceanUnderwaterFogDensity, oceanReflectionNoiseScale,
                           oceanRefractionNoiseScale, oceanSurfaceColorMaxDistance,
                           oceanNormalMapTiling,      oceanFoamMapTiling,
                           oceanFresnelPower,         oceanFresnelBias};
    for (f32 value : surface)
        file.WriteFloat(value);
    file.WriteString(oceanFoamMap ? Resource::GetWrittenName(oceanFoamMap->GetName()) : String());
    file.WriteFloat(oceanReflectorBias);
    file.WriteFloat(oceanDepthAttenuationFactor);
    file.WriteUInt16(oceanFlags);
    file.EndWriteChunk();
    return true;
}

bool Scene::LoadOcean(File &file, u8 version)
{
    if (!file.EnterReadChunk())
        return false;
    // Whether the file had a surface, which is made again once the settings are read.
    u8 exists = 0;
    // Starts at 0, so a chunk that yields no byte here creates no surface.
    file.ReadByte(&exists);
    file.ReadKept(oceanPosition.x);
    file.ReadKept(oceanPosition.y);
    file.ReadKept(oceanPosition.z);
    file.ReadKept(oceanGridSize);
    f32 *const waves[] = {&oceanUnitSize,       &oceanWavesAmplitude,  &oceanWavesTiling,
                          &oceanWavesFrequency, &oceanWindDirection.x, &oceanWindDirection.y};
    for (f32 *value : waves)
        file.ReadKept(*value);
    file.ReadKept(oceanSurfaceColor);
    file.ReadKept(oceanUnderwaterFogColor);
    f32 *const surface[] = {&oceanUnderwaterFogDensity, &oceanReflectionNoiseScale,
                            &oceanRefractionNoiseScale, &oceanSurfaceColorMaxDistance,
                            &oceanNormalMapTiling,      &oceanFoamMapTiling,
                            &oceanFresnelPower,         &oceanFresnelBias};
    for (f32 *value : surface)
        file.ReadKept(*value);
    String foamName;
    file.ReadString(foamName);
    // Fields added to the format later, each read from its first version on. A version 35 file
    // sets the bias, while the attenuation and the flags keep the values the scene already has.
    if (version >= 33)
        file.ReadKept(oceanReflectorBias);
    if (version >= 36)
        file.ReadKept(oceanDepthAttenuationFactor);
    if (version >= 40)
        file.ReadKept(oceanFlags);
    if (!foamName.IsEmpty())
    {
        // A missing texture costs a warning and the foam, not the load.
        if (Resource *found = ResourceFactory::GetStoredResource(kResourceTexture, foamName))
        {
            SetOceanFoamTexture(static_cast<GFXTexture *>(found));
            found->Release();
        }
        else
            Log::Warning(kLogLoadSave, "Could not load ocean foam texture");
    }
    // Follows all the reads, because creation uses the flags, colours and fog just loaded. The
    // result is ignored: a grid size that CreateOcean refuses leaves a scene without a surface,
    // and loading goes on.
    if (exists)
        CreateOcean(oceanGridSize, oceanUnitSize, oceanWavesTiling);
    file.EndReadChunk();
    return true;
}
