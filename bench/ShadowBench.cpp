// Dynamic shadows of one directional light over 100 caster cubes and 100 receiver slabs at
// 1024 x 600 on the headless device: ms per view for the shadow pass (selection, map,
// receivers), beside the same depth pass and receiver pass in bare GL (the goal is at most
// 1.2x). The bare passes do the same work: the device's own caster and receiver programs with
// the uniform values the device gives them, the same shadow framebuffer, clears, culling,
// depth test, offsets, viewports and scissor boxes (the device leaves the scissor test on),
// run inside the device's frame in place of its shadow pass, so the frame buffer holds the
// scene as the view's opaque pass leaves it. Then the caster and receiver selection per
// 1,000 candidates, at 1,000 and 10,000 candidates, which must grow no faster than linearly.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <chrono>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u16 kWidth = 1024, kHeight = 600;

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
    Array<u32> programsBefore;
    const GFXLinkedProgram *casterProgram = nullptr;

    Setup()
    {
        device = StartHeadlessKernel(kWidth, kHeight);
        if (!device)
            return;
        device->SetMainRenderTarget(DeviceContext::Get().GetMainRenderTarget());
        renderer = RenderingContext::Get().GetRenderer();
        shadows = renderer ? renderer->GetShadowManager() : nullptr;
        cube = NewBoxMesh({0.8f, 0.8f, 0.8f});
        slab = NewBoxMesh({1.0f, 0.1f, 1.0f});
        casterMaterial = NewLitMaterial(0xFFFFFFFFu, 0x1000 | 0x2000);
        receiverMaterial = NewLitMaterial(0xFFFFFFFFu, 0x1000 | 0x4000);
        scene = WorldContext::Get().sceneFactory->CreateScene(String());
        if (!shadows || !cube || !slab || !casterMaterial || !receiverMaterial || !scene)
            return;
        camera = AddCamera(scene, {0.0f, 3.0f, 16.0f});
        Object *light = AddDirectionalLight(scene, 0x1 | 0x2 | 0x4);
        Quaternion down;
        down.SetFromEulerAngles(1.5707964f, 0.0f, 0.0f);
        light->transform.SetRotation(down, Transform::kGlobalSpace);
        for (u32 i = 0; i < 200; ++i)
        {
            const bool caster = i < 100;
            const u32 k = i % 100;
            const f32 x = f32(k % 10) - 4.5f, z = f32(k / 10) - 4.5f;
            AddShape(scene, caster ? cube : slab, caster ? casterMaterial : receiverMaterial,
                     {x, caster ? 1.0f : -0.05f, z});
        }
        scene->shadowAmbientColor = 0x404040FFu;
        scene->UpdateObjectTransforms();
        // The first frame links every program; the one linked during the shadow pass draws
        // the casters.
        renderer->SetPassObserver(NoteCasterProgram, this);
        renderer->RenderFrame(scene, true);
        renderer->SetPassObserver(nullptr, nullptr);
        ready = true;
    }
    static void NoteCasterProgram(void *context, u32 pass)
    {
        Setup *setup = static_cast<Setup *>(context);
        const GFXLinkedProgramTable &programs = setup->device->genericLinkedPrograms;
        if (pass == Renderer::kPassShadows)
        {
            setup->programsBefore.Clear(false);
            for (u32 i = 0; i < programs.GetCount(); ++i)
                setup->programsBefore.Add(programs.GetRecord(i)->program);
        }
        else if (pass == Renderer::kPassCurves)
        {
            for (u32 i = 0; i < programs.GetCount(); ++i)
            {
                const GFXLinkedProgram *record = programs.GetRecord(i);
                bool seen = false;
                for (u32 j = 0; j < setup->programsBefore.count; ++j)
                    seen = seen || setup->programsBefore.items[j] == record->program;
                if (!seen)
                    setup->casterProgram = record;
            }
        }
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
        StopHeadlessKernel();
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

// Row r of a column-major matrix.
void Row(GLint location, const Matrix44 &m, u32 r)
{
    const f32 row[4] = {m.m[r], m.m[r + 4], m.m[r + 8], m.m[r + 12]};
    glUniform4fv(location, 1, row);
}

// A uniform's location and the value the device last gave it.
struct KeptUniform
{
    GLint location;
    f32 value[4];
};

KeptUniform Keep(GLuint program, const char *name)
{
    KeptUniform uniform = {glGetUniformLocation(program, name), {0.0f, 0.0f, 0.0f, 0.0f}};
    if (uniform.location >= 0)
        glGetUniformfv(program, uniform.location, uniform.value);
    return uniform;
}

void Send(const KeptUniform &uniform)
{
    glUniform4fv(uniform.location, 1, uniform.value);
}

// The same two passes with bare GL: the casters' depth into the same framebuffer through the
// device's caster program, then the receivers through its receiver program, each uniform set
// by hand to the value the device gives it.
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
    if (!m.recordCount || !m.cascadeFramebuffer[0] || !receiver || !setup.casterProgram)
    {
        state.SkipWithError("the shadow pass did not run");
        return;
    }
    const ShadowLightRecord &record = *m.records.items[0];
    const GLuint casterProgram = setup.casterProgram->program;
    GLint casterRows[4];
    for (u32 r = 0; r < 4; ++r)
    {
        char name[32];
        snprintf(name, sizeof(name), "uVPModelViewProjRow%u", r);
        casterRows[r] = glGetUniformLocation(casterProgram, name);
    }
    const KeptUniform casterKept[] = {Keep(casterProgram, "uVPEmissive"), Keep(casterProgram, "uFPFogParams"),
                                      Keep(casterProgram, "uFPAlphaParams")};
    const GLint casterTexCoord = glGetAttribLocation(casterProgram, "aTexCoord0");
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
    const KeptUniform receiverKept[] = {Keep(program, "uFPCustom0"), Keep(program, "uFPCustom1"),
                                        Keep(program, "uFPCustom2"), Keep(program, "uFPCustom3"),
                                        Keep(program, "uFPCustom4")};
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
    auto bindMesh = [](GFXMeshSubset *subset, GLint attribute, GLint texCoord)
    {
        const GFXVertexBuffer *vertices = subset->GetVertexBuffer();
        glBindBuffer(GL_ARRAY_BUFFER, vertices->GetDeviceBuffer());
        glEnableVertexAttribArray(GLuint(attribute));
        glVertexAttribPointer(GLuint(attribute), 3, GL_FLOAT, GL_FALSE, vertices->GetStride(), nullptr);
        if (texCoord >= 0)
        {
            glEnableVertexAttribArray(GLuint(texCoord));
            glVertexAttribPointer(
                GLuint(texCoord), 2, GL_FLOAT, GL_FALSE, vertices->GetStride(),
                reinterpret_cast<const void *>(uintptr_t(vertices->GetComponentOffset(kGFXVertexTexCoord0))));
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, subset->GetIndexBuffer()->GetDeviceBuffer());
    };
    auto draw = [](GFXMeshSubset *subset)
    {
        glDrawElements(GL_TRIANGLES, GLsizei(subset->GetIndexBuffer()->GetIndexCount()), GL_UNSIGNED_SHORT,
                       nullptr);
    };
    auto pass = [&]()
    {
        // Depth pass: the state the device sets for it.
        glBindFramebuffer(GL_FRAMEBUFFER, m.cascadeFramebuffer[0]);
        glViewport(0, 0, m.bufferSize, m.bufferSize);
        glScissor(0, 0, m.bufferSize, m.bufferSize);
        glEnable(GL_SCISSOR_TEST);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2.0f, 2.0f);
        glUseProgram(casterProgram);
        for (const KeptUniform &uniform : casterKept)
            Send(uniform);
        bindMesh(cube, 0, casterTexCoord);
        for (u32 i = 0; i < record.casters.count; ++i)
        {
            Matrix44 product;
            product.Multiply(lightViewProjection, record.casters.items[i]->transform.globalMatrix);
            for (u32 r = 0; r < 4; ++r)
                Row(casterRows[r], product, r);
            draw(cube);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Receiver pass.
        glViewport(0, 0, kWidth, kHeight);
        glScissor(0, 0, kWidth, kHeight);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_FALSE);
        glPolygonOffset(-1.0f, -1.0f);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m.cascadeDepth[0]->GetDeviceName());
        glUniform1i(sampler, 0);
        for (const KeptUniform &uniform : receiverKept)
            Send(uniform);
        if (casterTexCoord >= 0)
            glDisableVertexAttribArray(GLuint(casterTexCoord));
        bindMesh(slab, position, -1);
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
            draw(slab);
        }
    };
    // The bare passes run inside the device's own frame, where its shadow pass would (which
    // is switched off), so they find the frame buffer as the view's opaque pass leaves it.
    // Afterwards the render-state cache sends all its states again, so the rest of the frame
    // finds GL as the cache believes it is.
    struct Clock
    {
        decltype(pass) *run;
        double seconds;
        static void Observe(void *context, u32 step)
        {
            if (step != Renderer::kPassShadows)
                return;
            Clock *clock = static_cast<Clock *>(context);
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            (*clock->run)();
            glFinish();
            clock->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisableVertexAttribArray(0);
            if (GFXDeviceState *cache = GFXDeviceState::GetCurrent())
            {
                cache->Reset();
                cache->Apply();
            }
        }
    } clock = {&pass, 0.0};
    setup.shadows->enabled = 0;
    setup.renderer->SetPassObserver(Clock::Observe, &clock);
    // A first frame lets the driver finish compiling what it compiles on first use.
    setup.renderer->RenderFrame(setup.scene, true);
    for (auto _ : state)
    {
        clock.seconds = 0.0;
        setup.renderer->RenderFrame(setup.scene, true);
        state.SetIterationTime(clock.seconds);
    }
    setup.renderer->SetPassObserver(nullptr, nullptr);
    setup.shadows->enabled = 1;
    state.counters["casters"] = record.casters.count;
    state.counters["receivers"] = receivers.count;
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
