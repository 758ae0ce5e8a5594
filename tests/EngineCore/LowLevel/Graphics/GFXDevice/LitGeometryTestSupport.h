// A headless 64 x 64 device with what the lit-geometry tests bind: materials, a cube, lights
// and textures made through the engine's own creators.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../TestFrame.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Vector4.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

class LitGeometryTest : public KernelFixture
{
  protected:
    static constexpr u32 kSize = 64;

    void SetUp() override
    {
        KernelFixture::SetUp();
        device = TestFrame::Open(kSize, kSize);
        ASSERT_NE(device, nullptr);
        state = GFXDeviceState::GetCurrent();
        ASSERT_NE(state, nullptr);
        device->SetDepthState(true, true);
    }
    void TearDown() override
    {
        for (Resource *resource : owned)
            resource->Release();
        owned.clear();
        KernelFixture::TearDown();
        TestFrame::Close();
    }

    // A material bound on the device (the device holds its own reference).
    GFXMaterial *BindMaterial()
    {
        GFXMaterial *material = NewMaterial();
        material->AddRef();
        if (device->material)
            device->material->Release();
        device->material = material;
        return material;
    }
    GFXMaterial *NewMaterial()
    {
        GFXMaterial *material = static_cast<GFXMaterial *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMaterial));
        EXPECT_NE(material, nullptr);
        owned.push_back(material);
        return material;
    }
    // A w x h texture of format 3 (RGBA) filled with one colour, or with `pixels`.
    GFXTexture *NewTexture(u16 w, u16 h, u32 rgba, u8 levels = 1, const std::vector<u8> *pixels = nullptr)
    {
        GFXTexture *texture = GFXTexture::CreateTemporary();
        EXPECT_NE(texture, nullptr);
        std::vector<u8> data;
        if (pixels)
            data = *pixels;
        else
        {
            for (u32 i = 0; i < u32(w) * h; ++i)
                for (u32 shift : {24u, 16u, 8u, 0u})
                    data.push_back(u8(rgba >> shift));
        }
        EXPECT_TRUE(texture->CreateColor(w, h, 0, 0, 0, data.data(), 3, levels));
        owned.push_back(texture);
        return texture;
    }
    // A unit cube of 24 vertices (position, normal, uv) and 36 indices in memory, bound.
    void BindCube(f32 half = 0.5f)
    {
        static const f32 kNormals[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                           {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
        GFXVertexBuffer *vb = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTex, 0, 0, 24, &vb));
        GFXIndexBuffer *ib = nullptr;
        ASSERT_TRUE(GFXIndexBuffer::Create(2, 0, 0, 36, &ib));
        u16 *indices = reinterpret_cast<u16 *>(ib->GetData());
        for (u32 f = 0; f < 6; ++f)
        {
            const Vector3 n = {kNormals[f][0], kNormals[f][1], kNormals[f][2]};
            // Two axes spanning the face, ordered so that the face winds counter-clockwise
            // seen from outside.
            Vector3 a = std::fabs(n.x) > 0.5f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
            Vector3 b = n.Cross(a);
            const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (u32 c = 0; c < 4; ++c)
            {
                const Vector3 p = (n + a * corners[c][0] + b * corners[c][1]) * half;
                u8 *at = vb->GetData() + (4 * f + c) * vb->GetStride();
                std::memcpy(at + vb->GetComponentOffset(kGFXVertexPosition), &p, 12);
                std::memcpy(at + vb->GetComponentOffset(kGFXVertexNormal), &n, 12);
                const f32 uv[2] = {(corners[c][0] + 1) * 0.5f, (corners[c][1] + 1) * 0.5f};
                std::memcpy(at + vb->GetComponentOffset(kGFXVertexTexCoord0), uv, 8);
            }
            const u16 q[6] = {0, 1, 2, 0, 2, 3};
            for (u32 i = 0; i < 6; ++i)
                indices[6 * f + i] = u16(4 * f + q[i]);
        }
        // Sent to the GPU buffers the device made for them, if any.
        for (GFXVertexBuffer *buffer : {vb})
        {
            ASSERT_TRUE(buffer->Lock(2, 0, 0, 0));
            buffer->Unlock();
        }
        ASSERT_TRUE(ib->Lock(2, 0, 0, 0));
        ib->Unlock();
        Bind(device->vertexBuffer, vb);
        Bind(device->indexBuffer, ib);
        device->primitiveType = kGFXPrimitiveTriangles;
    }
    template <typename T> static void Bind(T *&slot, T *object)
    {
        if (slot)
            slot->Release();
        slot = object;
    }
    // A light kept alive by the test and filed on the device.
    const GFXLight *AddLight(u16 type, Vector3 vector, u32 color = 0xFFFFFFFFu, u16 flags = 0,
                             f32 range = 10.0f)
    {
        lights.push_back(GFXLight{type, flags, vector, range, color});
        return &lights.back();
    }
    void FileLights()
    {
        device->ClearLights();
        for (const GFXLight &light : lights)
            device->AddLight(&light);
    }
    // A pixel of the frame, RGBA.
    std::vector<u8> Pixel(u32 x, u32 y)
    {
        std::vector<u8> rgba(4);
        device->GetMainRenderTarget()->ReadPixelsInto(rgba.data(), 4, 2, x, y, 1, 1);
        return rgba;
    }

    GFXDevice *device = nullptr;
    GFXDeviceState *state = nullptr;
    std::vector<Resource *> owned;
    // Reserved so that filed pointers stay valid.
    std::vector<GFXLight> lights = std::vector<GFXLight>();
    LitGeometryTest() { lights.reserve(32); }
};
