// Dynamic shadows of one directional light over 100 caster cubes and 100 receiver slabs at
// 1024 x 600 on the headless device: ms per view for the shadow pass (selection, map,
// receivers), beside the same depth pass and receiver pass in bare GL with the same shadow
// framebuffer, matrices and receiver program (the goal is at most 1.2x). Then the caster and
// receiver selection per 1,000 candidates, at 1,000 and 10,000 candidates, which must grow
// no faster than linearly.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <chrono>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
const u16 kWidth = 1024, kHeight = 600;

GFXMaterial *NewMaterial(u32 flags)
{
    GFXMaterial *material = static_cast<GFXMaterial *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceMaterial));
    if (!material)
        return nullptr;
    material->diffuse = 0xFFFFFFFFu;
    material->opacity = 255;
    material->SetLightingEnabled(true);
    material->SetMaterialFlag(0x1000 | flags, true);
    return material;
}

GFXMesh *NewBox(const Vector3 &size)
{
    GFXMesh *mesh = static_cast<GFXMesh *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    if (!mesh || !MeshGenerator::Get()->BuildBox(mesh->AddSubset(), size, {0.0f, 0.0f, 0.0f}))
        return mesh;
    mesh->UpdateBoundingVolumes();
    return mesh;
}

// A started kernel, the headless device and a scene of 100 cubes over 100 slabs, lit from
// above by one shadow-casting directional light.
struct Setup
{
    bool ready = false;
    GFXDevice *device = nullptr;
    Renderer *renderer = nullptr;
    RendererShadowManager *shadows = nullptr;
    Scene *scene = nullptr;
    Object *camera = nullptr;
    GFXMesh *cube = nullptr;
    GFXMesh *slab = nullptr;
    GFXMaterial *casterMaterial = nullptr;
    GFXMaterial *receiverMaterial = nullptr;

    Setup()
    {
        Kernel *kernel = Kernel::GetInstance();
        kernel->Init(1);
        PlatformSettings &settings = PlatformSettings::Get();
        settings.headless = true;
        settings.width = kWidth;
        settings.height = kHeight;
        device = kernel->GetGFXDevice();
        if (!PlatformEvents::Init() ||
            !device->Init(0, 0, kWidth, kHeight, false, 1, 0, true, nullptr, false, false))
            return;
        kernel->SetMainRenderTarget(device->GetMainRenderTarget());
        device->SetMainRenderTarget(kernel->GetMainRenderTarget());
        renderer = kernel->GetRenderer();
        shadows = renderer ? renderer->GetShadowManager() : nullptr;
        cube = NewBox({0.8f, 0.8f, 0.8f});
        slab = NewBox({1.0f, 0.1f, 1.0f});
        casterMaterial = NewMaterial(0x2000);
        receiverMaterial = NewMaterial(0x4000);
        scene = kernel->GetSceneFactory()->CreateScene(String());
        if (!shadows || !cube || !slab || !casterMaterial || !receiverMaterial || !scene)
            return;
        camera = scene->CreateObject(Object::kAttributeCamera);
        camera->transform.SetTranslation({0.0f, 3.0f, 16.0f}, Transform::kGlobalSpace);
        camera->flags |= Object::kFlagVisible;
        scene->SetActiveCamera(camera);
        Object *light = scene->CreateObject(Object::kAttributeLight);
        ObjectLightAttributes *attributes =
            static_cast<ObjectLightAttributes *>(light->GetAttribute(Object::kKindLight));
        attributes->type = ObjectLightAttributes::kTypeDirectional;
        attributes->flags = 0x1 | 0x2 | 0x4;
        attributes->color = 0xFFFFFFFFu;
        Quaternion down;
        down.SetFromEulerAngles(1.5707964f, 0.0f, 0.0f);
        light->transform.SetRotation(down, Transform::kGlobalSpace);
        light->flags |= Object::kFlagVisible;
        for (u32 i = 0; i < 200; ++i)
        {
            const bool caster = i < 100;
            Object *object = scene->CreateObject(Object::kAttributeShape);
            ObjectShapeAttributes *shape =
                static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
            shape->SetMesh(caster ? cube : slab);
            shape->GetMeshInstance()->SetSubsetMaterial(0, caster ? casterMaterial : receiverMaterial);
            const u32 k = i % 100;
            const f32 x = f32(k % 10) - 4.5f, z = f32(k / 10) - 4.5f;
            object->transform.SetTranslation({x, caster ? 1.0f : -0.05f, z}, Transform::kGlobalSpace);
            object->flags |= Object::kFlagVisible;
        }
        scene->shadowAmbientColor = 0x404040FFu;
        scene->UpdateObjectTransforms();
        ready = true;
    }
    ~Setup()
    {
        if (scene)
            scene->Release();
        for (Resource *r :
             {static_cast<Resource *>(cube), static_cast<Resource *>(slab),
              static_cast<Resource *>(casterMaterial), static_cast<Resource *>(receiverMaterial)})
            if (r)
                r->Release();
        Kernel::GetInstance()->Shutdown();
        PlatformEvents::Shutdown();
    }
};

Setup &Shared()
{
    static Setup setup;
    return setup;
}

// Seconds between the start of the shadow pass and the start of the next pass of a frame.
struct PassClock
{
    std::chrono::steady_clock::time_point start;
    double seconds = 0.0;
    static void Observe(void *context, u32 pass)
    {
        PassClock *clock = static_cast<PassClock *>(context);
        if (pass != Renderer::kPassShadows && pass != Renderer::kPassCurves)
            return;
        glFinish();
        const auto now = std::chrono::steady_clock::now();
        if (pass == Renderer::kPassShadows)
            clock->start = now;
        else
            clock->seconds += std::chrono::duration<double>(now - clock->start).count();
    }
};

void BM_ShadowPass(benchmark::State &state)
{
    Setup &setup = Shared();
    if (!setup.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    PassClock clock;
    setup.renderer->RenderFrame(setup.scene, true);
    setup.renderer->SetPassObserver(PassClock::Observe, &clock);
    for (auto _ : state)
    {
        clock.seconds = 0.0;
        setup.renderer->RenderFrame(setup.scene, true);
        state.SetIterationTime(clock.seconds);
    }
    setup.renderer->SetPassObserver(nullptr, nullptr);
    const RendererShadowManager &m = *setup.shadows;
    state.counters["casters"] = m.recordCount ? m.records.items[0]->casters.count : 0;
    state.counters["receivers"] = m.recordCount ? m.records.items[0]->receiverKeys.count : 0;
}
BENCHMARK(BM_ShadowPass)->UseManualTime()->Unit(benchmark::kMillisecond);

GLuint Compile(GLenum kind, const char *text)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// Row r of a column-major matrix.
void Row(GLint location, const Matrix44 &m, u32 r)
{
    const f32 row[4] = {m.m[r], m.m[r + 4], m.m[r + 8], m.m[r + 12]};
    glUniform4fv(location, 1, row);
}

// The same two passes with bare GL: the casters' depth into the same framebuffer with a
// position-only program, then the receivers through the same linked receiver program, its
// uniforms set by hand.
void BM_BareShadowPass(benchmark::State &state)
{
    Setup &setup = Shared();
    if (!setup.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    // One frame through the manager leaves the maps, records and programs in place.
    setup.renderer->RenderFrame(setup.scene, true);
    RendererShadowManager &m = *setup.shadows;
    const GFXLinkedProgram *receiver = setup.device->specialLinkedPrograms.Find({10, 70});
    if (!m.recordCount || !m.cascadeFramebuffer[0] || !receiver)
    {
        state.SkipWithError("the shadow pass did not run");
        return;
    }
    const ShadowLightRecord &record = *m.records.items[0];
    const GLuint depthProgram = glCreateProgram();
    glAttachShader(depthProgram,
                   Compile(GL_VERTEX_SHADER, "attribute highp vec4 aPosition;\n"
                                             "uniform highp mat4 uMVP;\n"
                                             "void main() { gl_Position = uMVP * aPosition; }\n"));
    glAttachShader(depthProgram, Compile(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0); }\n"));
    glBindAttribLocation(depthProgram, 0, "aPosition");
    glLinkProgram(depthProgram);
    const GLint mvp = glGetUniformLocation(depthProgram, "uMVP");
    const GLuint program = receiver->program;
    const GLint position = glGetAttribLocation(program, "aPosition");
    GLint mv[4], mvpRows[4], gen[4];
    for (u32 r = 0; r < 4; ++r)
    {
        char name[32];
        snprintf(name, sizeof(name), "uVPModelViewRow%u", r);
        mv[r] = glGetUniformLocation(program, name);
        snprintf(name, sizeof(name), "uVPModelViewProjRow%u", r);
        mvpRows[r] = glGetUniformLocation(program, name);
        snprintf(name, sizeof(name), "uVPTexGen0Row%u", r);
        gen[r] = glGetUniformLocation(program, name);
    }
    const GLint custom[5] = {
        glGetUniformLocation(program, "uFPCustom0"), glGetUniformLocation(program, "uFPCustom1"),
        glGetUniformLocation(program, "uFPCustom2"), glGetUniformLocation(program, "uFPCustom3"),
        glGetUniformLocation(program, "uFPCustom4")};
    const GLint sampler = glGetUniformLocation(program, "uFPTexture0");
    GFXMeshSubset *cube = setup.cube->GetSubset(0), *slab = setup.slab->GetSubset(0);
    Array<Object *> receivers;
    for (u32 i = 0; i < record.receiverKeys.count; ++i)
    {
        u32 index;
        if (m.receiverTable.Find(record.receiverKeys.items[i], index))
            receivers.Add(m.receiverTable.values.items[index].object);
    }
    ObjectCameraAttributes *camera =
        static_cast<ObjectCameraAttributes *>(setup.camera->GetAttribute(Object::kKindCamera));
    Matrix44 lightViewProjection;
    lightViewProjection.Multiply(record.projection[0], record.view[0]);
    const f32 h = 0.5f / f32(m.bufferSize);
    auto drawMesh = [](GFXMeshSubset *subset, GLint attribute)
    {
        glBindBuffer(GL_ARRAY_BUFFER, subset->GetVertexBuffer()->GetDeviceBuffer());
        glEnableVertexAttribArray(GLuint(attribute));
        glVertexAttribPointer(GLuint(attribute), 3, GL_FLOAT, GL_FALSE,
                              subset->GetVertexBuffer()->GetStride(), nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, subset->GetIndexBuffer()->GetDeviceBuffer());
        glDrawElements(GL_TRIANGLES, GLsizei(subset->GetIndexBuffer()->GetIndexCount()), GL_UNSIGNED_SHORT,
                       nullptr);
    };
    auto pass = [&]()
    {
        // Depth pass.
        glBindFramebuffer(GL_FRAMEBUFFER, m.cascadeFramebuffer[0]);
        glViewport(0, 0, m.bufferSize, m.bufferSize);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(depthProgram);
        for (u32 i = 0; i < record.casters.count; ++i)
        {
            Matrix44 product;
            product.Multiply(lightViewProjection, record.casters.items[i]->transform.globalMatrix);
            glUniformMatrix4fv(mvp, 1, GL_FALSE, product.m);
            drawMesh(cube, 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Receiver pass.
        glViewport(0, 0, kWidth, kHeight);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -1.0f);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m.cascadeDepth[0]->GetDeviceName());
        glUniform1i(sampler, 0);
        glUniform4f(custom[0], 0.25f, 0.25f, 0.25f, 1.0f);
        glUniform4f(custom[1], m.fadeDistance, 1.0f / (m.maxDistance - m.fadeDistance), 0.0f, m.depthBias);
        glUniform4f(custom[2], h, 2.0f, -1.0f, 2.0f * h);
        glUniform4f(custom[3], h, h, 0.0f, 0.0f);
        glUniform4f(custom[4], -h, h, 0.0f, 0.0f);
        for (u32 i = 0; i < receivers.count; ++i)
        {
            const Matrix44 &model = receivers.items[i]->transform.globalMatrix;
            Matrix44 modelView, modelViewProjection, texture;
            modelView.Multiply(camera->viewMatrix, model);
            modelViewProjection.Multiply(camera->projectionMatrix, modelView);
            texture.Multiply(record.textureMatrix[0], model);
            for (u32 r = 0; r < 4; ++r)
            {
                Row(mv[r], modelView, r);
                Row(mvpRows[r], modelViewProjection, r);
                Row(gen[r], texture, r);
            }
            drawMesh(slab, position);
        }
    };
    // A first pass lets the driver finish compiling what it compiles on first use.
    setup.device->BeginFrame(true, true, true);
    pass();
    glFinish();
    setup.device->EndFrame();
    for (auto _ : state)
    {
        setup.device->BeginFrame(true, true, true);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        pass();
        glFinish();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDepthMask(GL_TRUE);
        setup.device->EndFrame();
    }
    state.counters["casters"] = record.casters.count;
    state.counters["receivers"] = receivers.count;
    glDeleteProgram(depthProgram);
}
BENCHMARK(BM_BareShadowPass)->UseManualTime()->Unit(benchmark::kMillisecond);

// Caster and receiver selection alone, per 1,000 candidates.
void BM_SelectionPerThousand(benchmark::State &state)
{
    Setup &setup = Shared();
    if (!setup.ready)
    {
        state.SkipWithError("no headless device");
        return;
    }
    setup.renderer->RenderFrame(setup.scene, true);
    RendererShadowManager &m = *setup.shadows;
    if (!m.recordCount || !m.casterCandidates.count || !m.receiverCandidates.count)
    {
        state.SkipWithError("the shadow pass did not run");
        return;
    }
    const u32 count = u32(state.range(0));
    Array<Object *> casters, receivers;
    for (u32 i = 0; i < count; ++i)
    {
        casters.Add(m.casterCandidates.items[i % m.casterCandidates.count]);
        receivers.Add(m.receiverCandidates.items[i % m.receiverCandidates.count]);
    }
    m.casterCandidates.Clear(false);
    m.receiverCandidates.Clear(false);
    for (u32 i = 0; i < count; ++i)
    {
        m.casterCandidates.Add(casters.items[i]);
        m.receiverCandidates.Add(receivers.items[i]);
    }
    m.recordCount = 1;
    for (auto _ : state)
    {
        m.CollectCasters(0);
        m.CollectReceivers();
    }
    state.counters["per1000"] = benchmark::Counter(f64(state.iterations()) * f64(count) / 1000.0,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SelectionPerThousand)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
} // namespace
