// GFXDevice: what each draw decides between its material set-up and the GL draw: the linked
// program (by the keys of its descriptors, or by a special key pair for the fixed passes),
// the vertex-program constants, CPU skinning into the scratch ring buffer, and which vertex
// streams feed which attribute slots.
#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// The location tables go together with the program, so nothing looks up a location through the
// tables of a program that is no longer selected.
void ClearProgram(GFXDeviceState &state)
{
    state.program = 0;
    state.attributeLocations = nullptr;
    state.vertexUniformLocations = nullptr;
    state.fragmentUniformLocations = nullptr;
    state.samplerLocations = nullptr;
}

// The state refers to the record's location tables by pointer, so they must stay valid for as long
// as this program is selected.
void UseLinkedProgram(GFXDeviceState &state, const GFXLinkedProgram &record)
{
    state.program = record.program;
    state.attributeLocations = record.attributeLocations;
    state.vertexUniformLocations = record.vertexUniformLocations;
    state.fragmentUniformLocations = record.fragmentUniformLocations;
    state.samplerLocations = record.samplerLocations;
}

// The cached or newly created shader of a key; null when there is still no entry.
template <typename Create>
const GFXShaderEntry *FindOrCreate(SortedHashTable<ProgramKey, GFXShaderEntry, kMemShaders> &cache, u64 key,
                                   Create create)
{
    const GFXShaderEntry *entry = cache.FindValue(key);
    if (entry)
        return entry;
    // The result of create is ignored and the second lookup decides. A special program that fails
    // to compile is stored with shader -1 and comes back non-null, while a failed generic vertex
    // program stores nothing and gives null.
    create(key);
    return cache.FindValue(key);
}

// Sets one slot from a source: its GL buffer, else its CPU data; `fromVertexBuffer` marks
// slots fed by the bound vertex buffer itself.
void SetStream(GFXDeviceState &state, u32 slot, const GFXVertexBuffer *source, u32 offset,
               bool fromVertexBuffer)
{
    GFXVertexStream &stream = state.streams[slot];
    stream.buffer = source->GetDeviceBuffer();
    // The CPU pointer is set only when there is no GL buffer, so a stream has at most one source.
    // The offset is in bytes and applies to either.
    stream.pointer = stream.buffer ? nullptr : source->GetData();
    stream.stride = source->GetStride();
    stream.offset = offset;
    // The slot's bit says that data is really there; a source with neither a buffer nor CPU data
    // leaves it clear. Both masks are 16 bits wide, so slots must stay below 16.
    if (stream.buffer || stream.pointer)
        state.streamSourceMask |= u16(1u << slot);
    if (fromVertexBuffer)
        state.streamFromVertexBufferMask |= u16(1u << slot);
}

// A negative component offset means that the buffer's layout lacks the component.
bool Has(const GFXVertexBuffer *buffer, GFXVertexComponent component)
{
    return buffer && buffer->GetComponentOffset(component) >= 0;
}

// Call this only for a component that is present: the cast to u8 would turn a missing one's -1
// into a plausible offset of 255.
u32 Offset(const GFXVertexBuffer *buffer, GFXVertexComponent component)
{
    return u32(u8(buffer->GetComponentOffset(component)));
}

// Copies bytes because a component inside a packed vertex need not be aligned for f32.
void ReadFloats(const u8 *bytes, f32 out[3])
{
    std::memcpy(out, bytes, 3 * sizeof(f32));
}

void WriteScaled(u8 *bytes, const f32 value[3], f32 scale)
{
    const f32 v[3] = {value[0] * scale, value[1] * scale, value[2] * scale};
    std::memcpy(bytes, v, sizeof(v));
}
} // namespace

bool GFXDevice::SetupVertexProcessing()
{
    // The descriptor step comes first because the constants step reads vertexProgramDesc to choose
    // its fog constants.
    if (!BuildVertexDescriptor())
        return false;
    if (useVertexPrograms)
        return SetupVertexProgramConstants();
    return SetupFixedVertices();
}

bool GFXDevice::SetupProgram()
{
    return useVertexPrograms ? SelectProgram() : true;
}

bool GFXDevice::SelectProgram()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return false;
    const u64 vertexKey = ComputeVertexProgramKey(vertexProgramDesc);
    const GFXShaderEntry *vertex = FindOrCreate(genericVertexPrograms, vertexKey,
                                                [this](u64 key) { return CreateGenericVertexProgram(key); });
    // Both 0 and -1 mean that no usable shader exists; the state is then left without a vertex
    // program and the draw has no program.
    if (!vertex || vertex->shader == 0 || vertex->shader == -1)
    {
        state->vertexProgram = 0;
        return false;
    }
    state->vertexProgram = vertex->shader;
    if (!caps.linkedPrograms)
        return true;
    // The fragment side enters only as a key here; LinkGenericProgram receives the pair and, on
    // success, the linked record is read back from the cache.
    const LinkedProgramKey key = {vertexKey, ComputeFragmentProgramKey(fragmentProgramDesc)};
    const GFXLinkedProgram *linked = genericLinkedPrograms.Find(key);
    if (!linked && LinkGenericProgram(key))
        linked = genericLinkedPrograms.Find(key);
    if (!linked)
    {
        ClearProgram(*state);
        return false;
    }
    UseLinkedProgram(*state, *linked);
    return true;
}

// Used with keys chosen by the caller instead of the descriptors. Both shaders are looked up here,
// vertex first, and one without an entry sets its own field in the state to 0 before the call
// fails.
bool GFXDevice::SetSpecialProgram(u64 vertexKey, u64 fragmentKey)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return false;
    const GFXShaderEntry *vertex = FindOrCreate(specialVertexPrograms, vertexKey,
                                                [this](u64 key) { return CreateSpecialVertexProgram(key); });
    if (!vertex)
    {
        state->vertexProgram = 0;
        return false;
    }
    state->vertexProgram = vertex->shader;
    const GFXShaderEntry *fragment = FindOrCreate(
        specialFragmentPrograms, fragmentKey, [this](u64 key) { return CreateSpecialFragmentProgram(key); });
    if (!fragment)
    {
        state->fragmentProgram = 0;
        return false;
    }
    state->fragmentProgram = fragment->shader;
    if (!caps.linkedPrograms)
        return true;
    const LinkedProgramKey key = {vertexKey, fragmentKey};
    const GFXLinkedProgram *linked = specialLinkedPrograms.Find(key);
    if (!linked && LinkSpecialProgram(key))
        linked = specialLinkedPrograms.Find(key);
    if (!linked)
    {
        ClearProgram(*state);
        return false;
    }
    UseLinkedProgram(*state, *linked);
    return true;
}

bool GFXDevice::SetupVertexProgramConstants()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (state && vertexProgramDesc.heightFog)
    {
        // These four values are the second row of the column-major model matrix; their dot product
        // with (x, y, z, 1) gives the transformed y, which height fog depends on.
        const f32 *m = modelMatrix.m;
        state->SetProgramConstant(0, 11, m[1], m[5], m[9], m[13]);
        state->SetProgramConstant(1, 36, heightFogValues[0], heightFogValues[1], -heightFogValues[2], 0.0f);
    }
    else if (state && vertexProgramDesc.distanceFog)
        state->SetProgramConstant(1, 36, 0.0f, heightFogValues[1], -heightFogValues[2], 0.0f);
    // Skinning must finish before the streams are bound: BindVertexStreams reads gpuSkinning and
    // cpuBaseVertex to choose between the original vertices and the skinned copy.
    if (drawIsSkinned)
    {
        if (gpuSkinning)
            UploadSkinningPalette();
        else if (!SkinVerticesOnCpu())
            return false;
    }
    BindVertexStreams();
    return true;
}

bool GFXDevice::SetupFixedVertices()
{
    // There is no matrix palette on this path, so a skinned draw is always skinned on the CPU.
    if (drawIsSkinned && !SkinVerticesOnCpu())
        return false;
    BindVertexStreams();
    return true;
}

void GFXDevice::UploadSkinningPalette()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return;
    for (u32 j = 0; j < skinMatrices.count; ++j)
    {
        const f32 *m = skinMatrices.items[j]->m;
        // A joint takes three constants, one for each of the top rows of its column-major matrix;
        // the fourth row is not sent.
        for (u32 row = 0; row < 3; ++row)
        {
            // Joint 2, row 1 goes to index 72 + 6 + 1 = 79. Joints 0 to 60 fit whole; joint 61
            // gets only its first row, at 255, since 256 would wrap to 0 in the u8 cast.
            const u32 index = 72 + 3 * j + row;
            // The palette ends where the vertex uniform table does.
            if (index > 255)
                break;
            state->SetProgramConstant(2 + 3 * j + row, u8(index), m[row], m[row + 4], m[row + 8],
                                      m[row + 12]);
        }
    }
    gpuSkinning = 1;
}

// Writes the skinned vertices into the shared cpuVertexBuffer, used as a ring: draws are placed
// one after another and start again at vertex 0 when the rest is too short.
bool GFXDevice::SkinVerticesOnCpu()
{
    GFXVertexBuffer *source = vertexBuffer;
    if (!source)
        return false;
    const u32 count = source->GetVertexCount();
    if (!EnsureCpuVertexBuffer(count))
        return false;
    GFXVertexBuffer *target = cpuVertexBuffer;
    if (target->IsFixedPoint() && !source->IsFixedPoint())
        source->SetFixedPoint(true);
    if (skinMatrices.count && count && source->Lock(kGFXLockRead, 0, 0, 0))
    {
        // With 1000 vertices in the target and the cursor at 900, a draw of 80 ends at 980 and
        // fits; the next would end at 1060 and restarts at 0. An exact fit restarts too. The u64
        // sum cannot overflow.
        const bool fits = u64(cpuVertexCursor) + count < target->GetVertexCount();
        const u32 base = fits ? cpuVertexCursor : 0;
        // Kept apart from the cursor, which moves past this draw, because BindVertexStreams needs
        // the draw's first vertex.
        cpuBaseVertex = base;
        if (target->Lock(kGFXLockWrite, base, count, fits ? 2 : 1))
        {
            SkinVertices(*source, *target);
            cpuVertexCursor = base + count;
            target->Unlock();
        }
        source->Unlock();
    }
    // Tells BindVertexStreams to read the skinned copy and to leave out the weight and index
    // streams.
    gpuSkinning = 0;
    return true;
}

// Expects both buffers to be locked, with the target's lock pointer at the first vertex to write.
// Each position and normal is summed over the bone matrices with byte weights, where 255 stands
// for 1, and scaled afterwards.
void GFXDevice::SkinVertices(const GFXVertexBuffer &source, GFXVertexBuffer &target) const
{
    // Normals are skinned only when a light of the pass uses them.
    const bool skinNormals = directionalLights.count || pointLights.count;
    const u32 count = source.GetVertexCount();
    const u32 weights = source.GetInfluences() < 4 ? source.GetInfluences() : 4;
    const u8 *in = source.GetLockPointer();
    u8 *out = target.GetLockPointer();
    const bool hasNormal = Has(&source, kGFXVertexNormal) && Has(&target, kGFXVertexNormal);
    const bool hasSkin = Has(&source, kGFXVertexWeights) && Has(&source, kGFXVertexIndices);
    for (u32 v = 0; v < count; ++v, in += source.GetStride(), out += target.GetStride())
    {
        f32 position[3];
        f32 normal[3] = {};
        ReadFloats(in + Offset(&source, kGFXVertexPosition), position);
        if (hasNormal)
            ReadFloats(in + Offset(&source, kGFXVertexNormal), normal);
        f32 skinnedPosition[3] = {};
        f32 skinnedNormal[3] = {};
        for (u32 k = 0; hasSkin && k < weights; ++k)
        {
            const u8 weight = in[Offset(&source, kGFXVertexWeights) + k];
            // The first zero weight ends the list, so used influences must come before unused
            // ones: weights 128, 127, 0, 0 take two rounds.
            if (weight == 0)
                break;
            const u8 bone = in[Offset(&source, kGFXVertexIndices) + k];
            // A bone index past the joint matrices (a bad mesh) contributes nothing.
            if (bone >= skinMatrices.count)
                continue;
            const f32 *m = skinMatrices.items[bone]->m;
            const f32 w = f32(weight);
            for (u32 r = 0; r < 3; ++r)
            {
                // The translation m[r + 12] moves positions only; normals are directions and leave
                // it out.
                skinnedPosition[r] +=
                    w * (m[r] * position[0] + m[r + 4] * position[1] + m[r + 8] * position[2] + m[r + 12]);
                skinnedNormal[r] += w * (m[r] * normal[0] + m[r + 4] * normal[1] + m[r + 8] * normal[2]);
            }
        }
        // Dividing once at the end replaces a division per weight: x values 10 and 20 with weights
        // 128 and 127 sum to 3820, which gives about 14.98.
        WriteScaled(out + Offset(&target, kGFXVertexPosition), skinnedPosition, 1.0f / 255.0f);
        if (skinNormals && hasNormal)
        {
            const f32 lengthSquared = skinnedNormal[0] * skinnedNormal[0] +
                                      skinnedNormal[1] * skinnedNormal[1] +
                                      skinnedNormal[2] * skinnedNormal[2];
            // The /255 cancels in the normalisation, but not in the zero test.
            const f32 scaledSquared = lengthSquared / (255.0f * 255.0f);
            // A normal of almost no length is written as zero, which avoids dividing by zero.
            WriteScaled(out + Offset(&target, kGFXVertexNormal), skinnedNormal,
                        scaledSquared > 1e-10f ? 1.0f / std::sqrt(lengthSquared) : 0.0f);
        }
        if (Has(&source, kGFXVertexTexCoord0) && Has(&target, kGFXVertexTexCoord0))
            std::memcpy(out + Offset(&target, kGFXVertexTexCoord0), in + Offset(&source, kGFXVertexTexCoord0),
                        2 * sizeof(f32));
        if (Has(&source, kGFXVertexColor) && Has(&target, kGFXVertexColor))
            std::memcpy(out + Offset(&target, kGFXVertexColor), in + Offset(&source, kGFXVertexColor), 4);
    }
}

bool GFXDevice::BindVertexStreams()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return false;
    // Slots are filled only for components that exist, so anything left from the last draw would
    // otherwise still be read as a live stream.
    std::memset(state->streams, 0, sizeof(state->streams));
    state->streamSourceMask = 0;
    state->streamFromVertexBufferMask = 0;
    // A draw without a vertex buffer counts as success with no stream bound.
    if (!vertexBuffer)
    {
        state->Set(&GFXRenderStates::colorVertexEnable, 0u);
        return true;
    }
    // Fixed-point texture coordinates are never asked for on GLES2 (UsesFixedPointVertices).
    if (UsesFixedPointVertices() && !vertexBuffer->IsFixedPoint())
        vertexBuffer->SetFixedPoint(true);

    const bool cpuSkinned = drawIsSkinned && !gpuSkinning && cpuVertexBuffer;
    const GFXVertexBuffer *source = cpuSkinned ? cpuVertexBuffer : vertexBuffer;
    // Turns the draw's first vertex in the ring into bytes: vertex 900 at a stride of 32 starts at
    // 28800, and each component offset is added to that.
    const u32 base = cpuSkinned ? cpuBaseVertex * source->GetStride() : 0;
    const struct
    {
        GFXVertexComponent component;
        u32 slot;
        bool wanted;
    } components[] = {
        {kGFXVertexPosition, kGFXStreamPosition, true},
        {kGFXVertexNormal, kGFXStreamNormal, true},
        {kGFXVertexTexCoord0, kGFXStreamTexCoord0, true},
        // The skinned copy holds no second UV set.
        {kGFXVertexTexCoord1, kGFXStreamTexCoord1, !cpuSkinned},
        {kGFXVertexWeights, kGFXStreamWeights, drawIsSkinned && gpuSkinning},
        {kGFXVertexIndices, kGFXStreamMatrixIndices, drawIsSkinned && gpuSkinning},
    };
    for (const auto &c : components)
    {
        if (c.wanted && Has(source, c.component))
            SetStream(*state, c.slot, source, base + Offset(source, c.component), true);
    }

    if (useFragmentPrograms && Has(tangentStream, kGFXVertexTangent))
        SetStream(*state, kGFXStreamTangent, tangentStream, Offset(tangentStream, kGFXVertexTangent),
                  tangentStream == vertexBuffer);

    // Both flags must be set, not just one, and lightmap coordinates are bound in the first pass
    // only.
    const u32 lightmapFlags = GFXMaterial::kFlagLit | GFXMaterial::kFlagPerPixelLighting;
    if (lightmapCoordStream && lightmapTexture && material &&
        (material->GetFlags1() & lightmapFlags) == lightmapFlags && !subsequentPass &&
        Has(lightmapCoordStream, kGFXVertexTexCoord0))
    {
        if (UsesFixedPointVertices() && !lightmapCoordStream->IsFixedPoint())
            lightmapCoordStream->SetFixedPoint(true);
        SetStream(*state, kGFXStreamLightmapCoord, lightmapCoordStream,
                  Offset(lightmapCoordStream, kGFXVertexTexCoord0), false);
    }

    bool colorQualifies = Has(colorStream, kGFXVertexColor);
    // Without vertex programs, later passes draw without vertex colours even when a colour stream
    // is present.
    if (!useVertexPrograms && subsequentPass)
    {
        colorStreamBound = 0;
        state->Set(&GFXRenderStates::colorVertexEnable, 0u);
        return true;
    }
    colorStreamBound = colorQualifies ? 1 : 0;
    if (colorQualifies)
        SetStream(*state, kGFXStreamColor, colorStream, Offset(colorStream, kGFXVertexColor),
                  colorStream == vertexBuffer);
    // Kept in step with colorStreamBound, so the render state enables vertex colours exactly when
    // the colour stream was set.
    state->Set(&GFXRenderStates::colorVertexEnable, colorQualifies ? 1u : 0u);
    return true;
}
