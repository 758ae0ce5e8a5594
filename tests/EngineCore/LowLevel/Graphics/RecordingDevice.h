// A recording device: the kernel's device with its binds, state changes, geometry draws, 2D
// calls and point batches recorded in order, each with the arguments of the call and the
// device state that the call left (the bound material and its colours, the model matrix, the
// bound buffers).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

struct RecordedCall
{
    u32 kind;
    f32 values[8];
    u32 colors[2];
    // Draw2DText's text, copied.
    std::string text;
    const void *object;
    // DrawPointBatch's points, copied.
    std::vector<Vector3> points;
    // The device after the call.
    GFXMaterial *material;
    u32 emissive;
    u32 ambient;
    u32 diffuse;
    u32 specular;
    u8 opacity;
    Matrix44 model;
    GFXVertexBuffer *vertexBuffer;
    GFXIndexBuffer *indexBuffer;
    u8 primitiveType;
    bool depthTest;
    bool depthWrite;
};

class RecordingDevice
{
  public:
    explicit RecordingDevice(GFXDevice *traced) : device(traced)
    {
        device->SetCallTracer([](void *context, const GFXDevice &from, const GFXTracedCall &call)
                              { static_cast<RecordingDevice *>(context)->Record(from, call); },
                              this);
    }
    ~RecordingDevice() { device->SetCallTracer(nullptr, nullptr); }
    RecordingDevice(const RecordingDevice &) = delete;
    RecordingDevice &operator=(const RecordingDevice &) = delete;

    void Clear() { calls.clear(); }
    // The recorded calls of one kind, in order.
    std::vector<RecordedCall> Of(u32 kind) const
    {
        std::vector<RecordedCall> out;
        for (const RecordedCall &call : calls)
            if (call.kind == kind)
                out.push_back(call);
        return out;
    }
    size_t Count(u32 kind) const { return Of(kind).size(); }
    // Geometry draws and 2D drawing calls: what puts pixels on the target.
    size_t DrawCount() const
    {
        return Count(kGFXCallDrawGeometry) + Count(kGFXCallDraw2DQuad) + Count(kGFXCallDraw2DRoundedQuad) +
               Count(kGFXCallDraw2DLine) + Count(kGFXCallDraw2DText) + Count(kGFXCallDrawGrid);
    }

    GFXDevice *device;
    std::vector<RecordedCall> calls;

  private:
    void Record(const GFXDevice &from, const GFXTracedCall &call)
    {
        RecordedCall entry = {};
        entry.kind = call.kind;
        for (u32 i = 0; i < 8; ++i)
            entry.values[i] = call.values[i];
        entry.colors[0] = call.colors[0];
        entry.colors[1] = call.colors[1];
        if (call.text)
            entry.text = call.text;
        entry.object = call.object;
        if (call.kind == kGFXCallDrawPointBatch && call.object)
        {
            const u8 *bytes = static_cast<const u8 *>(call.object);
            const u32 stride = u32(call.values[0]);
            for (u32 i = 0; i < call.count; ++i)
            {
                Vector3 point;
                std::memcpy(&point, bytes + size_t(i) * stride, sizeof(point));
                entry.points.push_back(point);
            }
        }
        entry.material = from.material;
        if (from.material)
        {
            entry.emissive = from.material->emissive;
            entry.ambient = from.material->ambient;
            entry.diffuse = from.material->diffuse;
            entry.specular = from.material->specular;
            entry.opacity = from.material->opacity;
        }
        entry.model = from.modelMatrix;
        entry.vertexBuffer = from.vertexBuffer;
        entry.indexBuffer = from.indexBuffer;
        entry.primitiveType = from.primitiveType;
        entry.depthTest = from.depthTest;
        entry.depthWrite = from.depthWrite;
        calls.push_back(entry);
    }
};
