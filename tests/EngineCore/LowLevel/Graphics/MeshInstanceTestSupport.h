// Helpers of the mesh instance tests: named meshes of plain subsets, materials with flags,
// colour and lightmap streams, and the device capabilities the instance reads.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/MeshTestSupport.h"

// Builds inputs for mesh instance tests on top of a started kernel and takes them down afterwards.
// The factory methods record the reference they create in a list and hand the same pointer to the
// test, which therefore borrows it and must not release it. SetUp and TearDown both put the
// device's capabilities back to defaults, so a test may change them freely through the shared
// pointer. Base setup has to run first and base teardown last.
class MeshInstanceFixture : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        caps = &DeviceContext::Get().graphicsDevice->caps;
        *caps = GFXDeviceCaps();
    }
    void TearDown() override
    {
        for (Resource *r : resources)
            r->Release();
        for (GFXVertexBuffer *b : buffers)
            b->Release();
        *caps = GFXDeviceCaps();
        // Runs last, since the resources released above came from this kernel's factory.
        KernelFixture::TearDown();
    }

    // A registered mesh with one subset per count, each a vertex buffer of that format whose
    // vertex i sits at (i, subset, 0).
    GFXMesh *MakeMesh(const std::string &name, const std::vector<u32> &counts, u8 format = 1)
    {
        GFXMesh *mesh = static_cast<GFXMesh *>(
            kernel->GetResourceFactory()->CreateResource(kResourceMesh, String(name.c_str())));
        EXPECT_NE(mesh, nullptr);
        for (size_t s = 0; s < counts.size(); ++s)
        {
            GFXVertexBuffer *vertices = nullptr;
            EXPECT_TRUE(GFXVertexBuffer::Create(format, 0, 0, counts[s], &vertices));
            for (u32 i = 0; i < counts[s]; ++i)
            {
                const f32 p[3] = {(f32)i, (f32)s, 0.0f};
                // Copies to the start of each vertex without asking for a component offset, so the
                // format passed in must place its position first. With counts {3, 2}, the last
                // vertex of the second subset becomes (1, 1, 0).
                std::memcpy(vertices->GetData() + (size_t)i * vertices->GetStride(), p, sizeof(p));
            }
            mesh->AddSubset()->SetVertexBuffer(vertices);
            // Gives up the creating reference here; the buffer is not put in `buffers`, so
            // TearDown does not release it a second time.
            vertices->Release();
        }
        resources.push_back(mesh);
        return mesh;
    }

    GFXMaterial *MakeMaterial(const std::string &name, u32 flags1 = 0, u32 flags2 = 0, u8 blending = 0)
    {
        GFXMaterial *material = static_cast<GFXMaterial *>(
            kernel->GetResourceFactory()->CreateResource(kResourceMaterial, String(name.c_str())));
        EXPECT_NE(material, nullptr);
        // Flags are only ever switched on here, so one that a new material already has stays set.
        material->SetMaterialFlag(flags1, true);
        material->SetMaterialFlag2(flags2, true);
        material->SetBlendingMode(blending);
        resources.push_back(material);
        return material;
    }

    // A colour stream (format 3) of `count` equal words, bytes red, green, blue, alpha.
    GFXVertexBuffer *Colors(u32 count, u32 rgbaBytes = 0xFF0000FFu, u8 format = 3)
    {
        GFXVertexBuffer *stream = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(format, 0, 0, count, &stream));
        // Any format other than 3 skips the loop and leaves the contents as created.
        for (u32 i = 0; i < count && format == 3; ++i)
        {
            // Shifting fixes the byte order on any host: 0xFF0000FF is stored as FF, 00, 00, FF,
            // opaque red.
            const u8 bytes[4] = {(u8)(rgbaBytes >> 24), (u8)(rgbaBytes >> 16), (u8)(rgbaBytes >> 8),
                                 (u8)rgbaBytes};
            std::memcpy(stream->GetData() + i * 4, bytes, 4);
        }
        buffers.push_back(stream);
        return stream;
    }

    // A lightmap coordinate stream (format 7): vertex i at (i / 10, 1 - i / 10).
    GFXVertexBuffer *UVs(u32 count)
    {
        GFXVertexBuffer *stream = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(7, 0, 0, count, &stream));
        for (u32 i = 0; i < count; ++i)
        {
            // Vertex 3 gets (0.3, 0.7), so a mixed-up vertex or swapped axis shows.
            const f32 uv[2] = {i / 10.0f, 1.0f - i / 10.0f};
            std::memcpy(stream->GetData() + i * 8, uv, 8);
        }
        buffers.push_back(stream);
        return stream;
    }

    // Points into the buffer's own data; the vertex index and the component's presence are the
    // caller's to ensure.
    static const u8 *Component(const GFXVertexBuffer *buffer, u32 vertex, GFXVertexComponent component)
    {
        return buffer->GetData() + (size_t)vertex * buffer->GetStride() +
               buffer->GetComponentOffset(component);
    }

    GFXDeviceCaps *caps = nullptr;
    std::vector<Resource *> resources;
    std::vector<GFXVertexBuffer *> buffers;
};
