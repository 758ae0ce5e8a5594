// RendererReflectionManager: listing the reflectors of a frame and rendering their mirrored
// and refraction views into their render maps.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererReflectionManager.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneObjectSet.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// A null object gives null, so Render can pass the active camera straight in and test the camera
// and its attribute in one check.
ObjectCameraAttributes *CameraOf(const Object *object)
{
    return object ? static_cast<ObjectCameraAttributes *>(object->GetAttribute(Object::kKindCamera))
                  : nullptr;
}

ObjectReflectorAttributes *ReflectorOf(const Object *object)
{
    return object ? static_cast<ObjectReflectorAttributes *>(object->GetAttribute(Object::kKindReflector))
                  : nullptr;
}

f32 Dot(const Vector3 &a, const Vector3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// v reflected in the plane through the origin with unit normal n, normalised.
Vector3 ReflectAxis(const Vector3 &v, const Vector3 &n)
{
    // Subtracting twice the part of v along n flips that part and keeps the rest. With v = (1, -1,
    // 0) and n = (0, 1, 0) the dot product is -1, so r = (1, 1, 0), which normalises to about
    // (0.707, 0.707, 0). This holds only for a unit n.
    const Vector3 r = v - n * (2.0f * Dot(v, n));
    const f32 lengthSquared = Dot(r, r);
    return lengthSquared > 1e-10f ? r * (1.0f / std::sqrt(lengthSquared)) : Vector3{0.0f, 0.0f, 0.0f};
}

// Whether an object of the chain, the object first, that has an opacity has one below 1e-6.
bool IsChainTransparent(const Object *object)
{
    for (; object; object = object->GetParent())
    {
        // Objects without the distance clipping flag are passed over, whatever their fade factor
        // holds. One faded ancestor is enough: a parent at factor 0 hides a child whose own factor
        // is 1.
        if ((object->flags & Object::kFlagDistanceClipping) && object->clippingFadeFactor < 1e-6f)
            return true;
    }
    return false;
}
} // namespace

RendererReflectionManager::RendererReflectionManager()
    : renderer(nullptr), reflectionCamera(nullptr), framebufferRatio(0.0f), backBufferRatio(1.0f)
{
    if (ObjectFactory *factory = WorldContext::Get().objectFactory)
        reflectionCamera = factory->CreateObject(Object::kAttributeCamera, 0);
}

RendererReflectionManager::~RendererReflectionManager()
{
    // The reflection camera is the one object held by the manager. The entries of the reflector
    // list belong to the scene and are not released here.
    if (reflectionCamera)
        reflectionCamera->Release();
    reflectors.Clear(true);
}

void RendererReflectionManager::SetRenderer(Renderer *owner)
{
    if (renderer != owner)
        renderer = owner;
}

void RendererReflectionManager::MirrorCamera(const Vector3 &n, f32 d, const Vector3 &position,
                                             const Vector3 axes[3], Vector3 &mirroredPosition,
                                             Vector3 mirroredAxes[3])
{
    // The bracket is the signed distance to the plane, and the point moves back along n by twice
    // that. For the plane y = 2 (n = (0, 1, 0), d = -2) a camera at y = 5 has distance 3 and lands
    // at y = 5 - 6 = -1.
    mirroredPosition = position - n * (2.0f * (Dot(n, position) + d));
    mirroredAxes[0] = ReflectAxis(axes[0], n);
    // Reflecting all three axes would turn a right-handed frame into a left-handed one, which no
    // quaternion can express. Negating Y restores the handedness for SetFromAxes in RenderMap; in
    // return the map is upside down compared with a view that used all three reflected axes.
    mirroredAxes[1] = ReflectAxis(axes[1], n) * -1.0f;
    mirroredAxes[2] = ReflectAxis(axes[2], n);
}

void RendererReflectionManager::CollectReflectors(ObjectCameraAttributes *cameraAttributes)
{
    reflectors.Clear(false);
    Scene *scene = renderer->scene;
    // The ocean's maps are always drawn: the ocean is seen from everywhere.
    if (scene->GetOceanMeshInstance() && scene->GetOceanObject())
        reflectors.Add(scene->GetOceanObject());
    const SceneObjectSet &set = scene->GetKindSet(Object::kKindReflector);
    for (u32 i = 0; i < set.GetCount(); ++i)
    {
        Object *object = set.GetAt(i);
        // Being in the kind set is not enough: the attribute mask is tested as well, so an object
        // without the reflector attribute is not listed.
        if (!object || !(object->attributeMask & Object::kAttributeReflector))
            continue;
        // Render stores the camera's frustum in the renderer before this call, because
        // IsObjectInFrustum is given nothing but the object. Keep that order when moving the
        // collection.
        if (!object->IsVisible() || IsChainTransparent(object) || !renderer->IsObjectInFrustum(object) ||
            Renderer::IsPotentiallyOccluded(renderer->GetOcclusionManager(), cameraAttributes, object))
            continue;
        reflectors.Add(object);
    }
}

bool RendererReflectionManager::Render()
{
    // Each lookup tolerates a null before it, so the single test below covers a missing renderer,
    // scene, camera or target. Leaving early still returns true: having no reflections is not an
    // error for the caller.
    Scene *scene = renderer ? renderer->scene : nullptr;
    GFXDevice *device = renderer ? renderer->device : nullptr;
    Object *camera = scene ? scene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes *cameraAttributes = CameraOf(camera);
    GFXRenderTarget *target = device ? device->GetMainRenderTarget() : nullptr;
    // Without its camera the pass has nothing to draw with.
    if (!device || !device->renderToTextureSupported || !cameraAttributes || !target || !reflectionCamera ||
        !CameraOf(reflectionCamera))
        return true;

    renderer->viewFrustum = cameraAttributes->frustum;
    const GFXViewport viewport = target->viewport;
    const f32 windowWidth = target->GetWidth(), windowHeight = target->GetHeight();
    // Both ratios are height over width. The first uses viewport fractions: 1.0 by 0.5 gives 0.5.
    // The second uses pixels: a full viewport on an 800 by 600 window gives 600 / 800 = 0.75. A
    // zero width gives 0 and 1 instead of a division by zero.
    framebufferRatio = std::fabs(viewport.width) < 1e-6f ? 0.0f : viewport.height / viewport.width;
    backBufferRatio = viewport.width > 0.0f && windowWidth > 0.0f
                          ? (viewport.height * windowHeight) / (viewport.width * windowWidth)
                          : 1.0f;
    const bool fullViewport = std::fabs(viewport.x) < 1e-6f && std::fabs(viewport.y) < 1e-6f &&
                              std::fabs(viewport.width - 1.0f) < 1e-6f &&
                              std::fabs(viewport.height - 1.0f) < 1e-6f;

    CollectReflectors(cameraAttributes);
    if (reflectors.count == 0)
        return true;
    // A map without a framebuffer is drawn into the main target itself. When the device preserves
    // the back buffer and the viewport covers only part of it, the picture already there must
    // survive, so it is copied before the first map and drawn back after the last.
    const bool keepScreen = device->backBufferPreserved && !fullViewport;
    if (keepScreen)
        target->GetColorCopy(true);
    for (u32 i = 0; i < reflectors.count; ++i)
    {
        // The ocean object is listed without a test for this attribute, so it can be missing here.
        const ObjectReflectorAttributes *reflector = ReflectorOf(reflectors.items[i]);
        if (!reflector)
            continue;
        RenderMap(reflector->GetReflectionMap(), camera, *reflector, false);
        RenderMap(reflector->GetRefractionMap(), camera, *reflector, true);
        // Put back after each reflector, so that no frustum left by a map's view outlasts it.
        renderer->viewFrustum = cameraAttributes->frustum;
    }
    if (keepScreen)
    {
        // The copy holds the whole target, so it is drawn through a full viewport; the part
        // viewport of the frame comes back afterwards.
        const GFXViewport saved = target->viewport;
        target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        target->DrawColorCopy();
        target->viewport = saved;
    }
    return true;
}

void RendererReflectionManager::RenderMap(GFXRenderMap *map, Object *camera,
                                          const ObjectReflectorAttributes &reflector, bool refraction)
{
    if (!map || !map->GetTexture())
        return;
    // The mirroring and the distance test below both take a, b, c as a unit normal pointing to the
    // reflector's visible side.
    const Plane plane = reflector.GetPlane();
    const Vector3 n = {plane.a, plane.b, plane.c};
    const Vector3 c = camera->transform.GetGlobalTranslation();
    // Only a camera in front of the plane sees the reflector's face.
    if (Dot(n, c) + plane.d <= 1e-6f)
        return;

    GFXDevice *device = renderer->device;
    GFXRenderTarget *target = device->GetMainRenderTarget();
    const u16 windowWidth = target->GetWidth(), windowHeight = target->GetHeight();
    bool framebuffer = false;
    if (device->caps.hasFramebuffers)
    {
        // The framebuffer and texture are read only after Recreate, which may replace them. If
        // either is missing or the bind fails, the map falls back to the main target.
        map->Recreate();
        framebuffer =
            map->GetFramebuffer() != 0 && map->GetTexture() && device->BindFramebuffer(map->GetFramebuffer());
    }
    if (!framebuffer)
        map->Resize(windowWidth, windowHeight);
    // Fetched again because the calls above may have changed it. A bound framebuffer implies a
    // texture, so this return is reached only on the fallback path and leaves no framebuffer
    // bound.
    GFXTexture *texture = map->GetTexture();
    if (!texture)
        return;

    const GFXViewport savedViewport = target->viewport;
    if (framebuffer)
    {
        target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    }
    else
    {
        // The fallback view covers just as many pixels of the window as the map has: a 512 wide
        // texture in a 1024 wide window gives 0.5. A texture larger than the window is cut to 1.
        const f32 width = f32(texture->GetWidth()) / f32(windowWidth);
        const f32 height = f32(texture->GetHeight()) / f32(windowHeight);
        target->viewport.width = width < 1.0f ? width : 1.0f;
        target->viewport.height = height < 1.0f ? height : 1.0f;
    }

    Transform &transform = reflectionCamera->transform;
    if (refraction)
    {
        // Refraction looks from the camera's own place with its own rotation; only the clip plane,
        // view distance, clear colour and fog set it apart from the ordinary view.
        transform.SetTranslation(c, Transform::kGlobalSpace);
        transform.SetRotation(camera->transform.GetGlobalRotation(), Transform::kGlobalSpace);
        reflectionCamera->UpdateTransforms(true);
        reflectionCamera->OnTransformChanged();
        reflectionCamera->UpdateBoundingVolumes();
    }
    else
    {
        const Vector3 axes[3] = {camera->transform.GetGlobalXAxis(), camera->transform.GetGlobalYAxis(),
                                 camera->transform.GetGlobalZAxis()};
        Vector3 position, mirrored[3];
        MirrorCamera(n, plane.d, c, axes, position, mirrored);
        Quaternion rotation;
        rotation.SetFromAxes(mirrored[0], mirrored[1], mirrored[2]);
        transform.SetTranslation(position, Transform::kGlobalSpace);
        transform.SetRotation(rotation, Transform::kGlobalSpace);
        reflectionCamera->UpdateTransforms(true);
    }

    const ObjectCameraAttributes *cameraAttributes = CameraOf(camera);
    ObjectCameraAttributes *view = CameraOf(reflectionCamera);
    view->fieldOfView = cameraAttributes->fieldOfView;
    // The map has its own shape, so the camera's scale is corrected by the viewport ratio that
    // fits the target: fractions for a framebuffer, pixels for the window. The near distance is
    // not copied; the reflection camera uses its own.
    view->aspectRatioScale =
        cameraAttributes->aspectRatioScale * (framebuffer ? framebufferRatio : backBufferRatio);
    view->maxViewDistance = refraction ? reflector.refractionFarDistance : reflector.reflectionFarDistance;
    view->stereoEyeOffset = cameraAttributes->stereoEyeOffset;
    view->stereoConvergence = cameraAttributes->stereoConvergence;

    device->clearColour = refraction ? reflector.refractionClearColor : reflector.reflectionClearColor;
    // If the frame does not begin, only the drawing is skipped. EndMapView and the viewport
    // restore below still run and receive the outcome.
    const bool begun = device->BeginFrame(true, true, true);
    if (begun)
    {
        const f32 heightFogLevel =
            refraction ? reflector.refractionHeightFogLevel : reflector.reflectionHeightFogLevel;
        const u32 heightFogBit = refraction ? ObjectReflectorAttributes::kFlagRefractionHeightFog
                                            : ObjectReflectorAttributes::kFlagReflectionHeightFog;
        device->renderToTexture = device->renderMapValue;
        device->fogDensity = refraction ? reflector.refractionFogDensity : reflector.reflectionFogDensity;
        device->fogStart = view->minViewDistance;
        device->fogEnd = view->maxViewDistance;
        device->fogColor = refraction ? reflector.refractionFogColor : reflector.reflectionFogColor;
        device->heightFogValues[0] = heightFogLevel;
        device->heightFogValues[2] = 0.0f;
        // The two fogs exclude each other: the reflector's flag for this kind of map picks height
        // fog, otherwise distance fog is on.
        renderer->heightFogOn = (reflector.reflectorFlags & heightFogBit) ? 1 : 0;
        renderer->distanceFogOn = renderer->heightFogOn ? 0 : 1;
        renderer->fogFlag3 = 0;
        renderer->heightFogLevel = heightFogLevel;
        renderer->heightFogDensityFactor = 1.0f;
        renderer->distanceFogStart = 0.0f;
        (refraction ? renderer->refractionView : renderer->mirroredView) = 1;
        renderer->fogOverride = 1;

        view->SetRenderMap(map);
        if (refraction)
        {
            // The reflector plane reversed keeps what lies behind it.
            const Plane nearPlane = {-plane.a, -plane.b, -plane.c, -plane.d};
            // For the plane y = 2, stored as (0, 1, 0, -2), the reversed plane is (0, -1, 0, 2),
            // which is positive below y = 2. No far plane is needed.
            renderer->RenderView(reflectionCamera, &nearPlane, nullptr);
        }
        else
        {
            // Only what lies at most the surface distance in front of the plane is mirrored.
            const Plane farPlane = {-plane.a, -plane.b, -plane.c,
                                    reflector.reflectionSurfaceClipDistance - plane.d};
            // For the plane y = 2 and a clip distance of 0.5 the far plane is (0, -1, 0, 2.5),
            // positive up to y = 2.5. Together the two planes leave the slab from 2 to 2.5.
            renderer->RenderView(reflectionCamera, &plane, &farPlane);
        }
        view->SetRenderMap(nullptr);

        // These switches live in the shared renderer and device, so they are cleared here; left
        // set, they would also apply to the frame's own view.
        renderer->mirroredView = 0;
        renderer->refractionView = 0;
        renderer->fogOverride = 0;
        device->renderToTexture = 0;
    }
    renderer->EndMapView(begun, framebuffer, texture);
    target->viewport = savedViewport;
}
