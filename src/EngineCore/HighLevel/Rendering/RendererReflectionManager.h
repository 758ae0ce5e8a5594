// RendererReflectionManager: the planar reflection and refraction maps of a frame. For the
// scene's ocean and every reflector seen from the current camera, its reflection camera
// renders the scene mirrored in the reflector plane into the reflection map, then what lies
// behind the plane into the refraction map, both through the renderer's view pass.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Plane.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class GFXRenderMap;
class Object;
class ObjectCameraAttributes;
class ObjectReflectorAttributes;
class Renderer;

class RendererReflectionManager
{
  public:
    // Creates the reflection camera (camera attribute only) with the kernel's object
    // factory; without it the pass draws nothing.
    RendererReflectionManager();
    ~RendererReflectionManager();
    RendererReflectionManager(const RendererReflectionManager &) = delete;
    RendererReflectionManager &operator=(const RendererReflectionManager &) = delete;

    void SetRenderer(Renderer *owner);
    // The reflection pass before the frame's own begin: always true.
    bool Render();

    // The camera mirrored in the plane (n, d): position and X, Z axes reflected, Y axis the
    // negated reflection, each normalised (a squared length up to 1e-10 gives zero).
    static void MirrorCamera(const Vector3 &normal, f32 d, const Vector3 &position, const Vector3 axes[3],
                             Vector3 &mirroredPosition, Vector3 mirroredAxes[3]);

    const Array<Object *> &GetReflectors() const { return reflectors; }
    Object *GetReflectionCamera() const { return reflectionCamera; }

  private:
    // The objects whose maps this call renders: the ocean first, then the visible ones.
    void CollectReflectors(ObjectCameraAttributes *cameraAttributes);
    // One map's view: the target and viewport set-up, the view, the copy and the restore.
    void RenderMap(GFXRenderMap *map, Object *camera, const ObjectReflectorAttributes &reflector,
                   bool refraction);

    Renderer *renderer;
    Array<Object *> reflectors;
    Object *reflectionCamera;
    // Ratios of the frame's viewport (Render fills them for RenderMap).
    f32 framebufferRatio;
    f32 backBufferRatio;
};
