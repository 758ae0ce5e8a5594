// GFXDevice: the two framebuffer tables (offscreen targets, and the render targets' effect
// framebuffers) with their bindings.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGL.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Creates, binds and deletes GL framebuffers and remembers which textures each one uses, in two
// tables of the same shape. The public methods check their own conditions and pass their table to
// a shared In method. A table keeps its names in ascending order beside a parallel array of
// entries, so one index serves both and lookup is a binary search. It also records its current
// binding and the framebuffer to go back to, which is why binds and unbinds belong in pairs.
bool IsUsage(const GFXTexture *texture, u8 usage)
{
    return texture && texture->GetUsage() == usage;
}

// The index of the name in the ascending list, or where it would go.
u32 FindSlot(const Array<u32> &names, u32 name)
{
    // Names before low are smaller than the one sought, names from high on are not. For 6 in 2, 5,
    // 9 the middle 5 moves low to 2, then 9 moves high to 2, the place to insert. An empty list
    // gives 0.
    u32 low = 0, high = names.count;
    while (low < high)
    {
        const u32 middle = (low + high) / 2;
        if (names.items[middle] < name)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The index is set even when the result is false, and is then the place where an insert keeps the
// order.
bool Contains(const Array<u32> &names, u32 name, u32 *index)
{
    *index = FindSlot(names, name);
    return *index < names.count && names.items[*index] == name;
}

// Attaches by the usage of each texture (2 render texture, 3 render buffer): a colour
// texture needs a depth one; a depth render texture may stand alone.
bool Attach(GFXTexture *color, GFXTexture *depth)
{
    // Works on the framebuffer bound at the moment, so the caller binds the new one first.
    if (color)
    {
        if (!IsUsage(color, GFXTexture::kUsageRenderTexture) || !depth)
            return false;
        if (IsUsage(depth, GFXTexture::kUsageRenderBuffer))
        {
            GFXDeviceGL::AttachColorTexture(color->GetDeviceName());
            GFXDeviceGL::AttachDepthRenderBuffer(depth->GetDeviceName());
            return true;
        }
        if (IsUsage(depth, GFXTexture::kUsageRenderTexture))
        {
            GFXDeviceGL::AttachColorTexture(color->GetDeviceName());
            GFXDeviceGL::AttachDepthTexture(depth->GetDeviceName());
            return true;
        }
        return false;
    }
    // Also turns away a call with neither texture, because IsUsage is false for null.
    if (!IsUsage(depth, GFXTexture::kUsageRenderTexture))
        return false;
    GFXDeviceGL::AttachDepthTexture(depth->GetDeviceName());
    return true;
}
} // namespace

bool GFXDevice::CreateFramebufferIn(GFXFramebufferTable &table, GFXTexture *color, GFXTexture *depth,
                                    u32 *name)
{
    // Remembered so that creating a framebuffer doesn't disturb the current binding. Without the
    // query the binding goes to framebuffer 0 afterwards.
    const u32 previous = caps.queryFramebufferBinding ? GFXDeviceGL::GetFramebufferBinding() : 0;
    const u32 framebuffer = GFXDeviceGL::GenFramebuffer();
    if (!framebuffer)
        return false;
    GFXDeviceGL::BindFramebuffer(framebuffer);
    const bool complete = Attach(color, depth) && GFXDeviceGL::CheckFramebuffer();
    // Restored before the result is looked at, so success and failure both leave the earlier
    // binding in place.
    GFXDeviceGL::BindFramebuffer(previous);
    // Receives the place in the sorted names. The entry goes to the same index, and if it can't be
    // added the name is taken out again to keep the two arrays in step.
    u32 slot = 0;
    if (!complete)
    {
        GFXDeviceGL::DeleteFramebuffer(framebuffer);
        return false;
    }
    *name = framebuffer;
    // A table that cannot grow leaves the framebuffer made but unlisted.
    if (!Contains(table.names, framebuffer, &slot) && table.names.InsertAt(slot, framebuffer) &&
        !table.entries.InsertAt(slot, GFXFramebufferEntry{color, depth, name}))
        table.names.RemoveAt(slot);
    return true;
}

bool GFXDevice::CreateFramebuffer(GFXTexture *color, GFXTexture *depth, u32 *name)
{
    // The name is zeroed before the other checks, so a failed call leaves 0, which the bind and
    // destroy methods reject.
    if (!name)
        return false;
    *name = 0;
    if (!initialized || driverType != kGFXDriverGLES2 || (!color && !depth) || !caps.hasFramebuffers)
        return false;
    return CreateFramebufferIn(framebuffers, color, depth, name);
}

bool GFXDevice::CreateTargetFramebuffer(GFXTexture *color, GFXTexture *depth, u32 *name)
{
    if (!name)
        return false;
    *name = 0;
    if (!initialized || driverType != kGFXDriverGLES2 || !caps.hasFramebuffers)
        return false;
    // Stricter than CreateFramebuffer: both textures are required, and a depth texture alone is
    // refused before any GL object is made.
    if (!IsUsage(color, GFXTexture::kUsageRenderTexture) ||
        !(IsUsage(depth, GFXTexture::kUsageRenderBuffer) || IsUsage(depth, GFXTexture::kUsageRenderTexture)))
        return false;
    return CreateFramebufferIn(effectFramebuffers, color, depth, name);
}

bool GFXDevice::BindFramebufferIn(GFXFramebufferTable &table, u32 name)
{
    u32 index = 0;
    // Only a name listed in this table can be bound, since its entry supplies the attachments
    // recorded below.
    if (!name || !initialized || driverType != kGFXDriverGLES2 || !Contains(table.names, name, &index))
        return false;
    // One earlier binding is kept per table, so a second bind before the unbind replaces the first
    // one's way back.
    table.previousFramebuffer = caps.queryFramebufferBinding ? GFXDeviceGL::GetFramebufferBinding() : 0;
    GFXDeviceGL::BindFramebuffer(name);
    // GetBoundTargetSize and the nesting test in BeginTargetFramebuffer read these fields.
    table.boundColorTexture = table.entries.items[index].color;
    table.boundDepthTexture = table.entries.items[index].depth;
    table.boundFramebuffer = name;
    return true;
}

bool GFXDevice::BindFramebuffer(u32 name)
{
    return BindFramebufferIn(framebuffers, name);
}

bool GFXDevice::BeginTargetFramebuffer(u32 name)
{
    // The effect framebuffers never nest inside an ordinary one.
    if (framebuffers.boundColorTexture || framebuffers.boundDepthTexture)
        return false;
    return BindFramebufferIn(effectFramebuffers, name);
}

bool GFXDevice::UnbindFramebufferIn(GFXFramebufferTable &table)
{
    // With nothing bound through this table GL isn't called, so an extra unbind leaves the current
    // framebuffer alone and still returns true.
    if (initialized && caps.hasFramebuffers && table.boundFramebuffer)
    {
        GFXDeviceGL::BindFramebuffer(table.previousFramebuffer);
        table.previousFramebuffer = 0;
    }
    table.boundFramebuffer = 0;
    table.boundColorTexture = nullptr;
    table.boundDepthTexture = nullptr;
    return true;
}

bool GFXDevice::UnbindFramebuffer()
{
    return UnbindFramebufferIn(framebuffers);
}

bool GFXDevice::EndTargetFramebuffer()
{
    return UnbindFramebufferIn(effectFramebuffers);
}

void GFXDevice::DestroyFramebufferIn(GFXFramebufferTable &table, u32 *name)
{
    if (!name || !*name)
        return;
    // GL is called only while the device is initialized, but the table, the binding fields and the
    // caller's name are cleaned up either way.
    if (initialized)
        GFXDeviceGL::DeleteFramebuffer(*name);
    u32 index = 0;
    // A framebuffer that never made it into the table is still deleted above; here there is just
    // nothing to remove.
    if (Contains(table.names, *name, &index))
    {
        table.names.RemoveAt(index);
        table.entries.RemoveAt(index);
    }
    // GL falls back to framebuffer 0 when the bound one is deleted; the binding fields
    // follow, so nothing reads the attachments any more.
    if (table.boundFramebuffer == *name)
    {
        table.boundFramebuffer = 0;
        table.previousFramebuffer = 0;
        table.boundColorTexture = nullptr;
        table.boundDepthTexture = nullptr;
    }
    *name = 0;
}

void GFXDevice::DestroyFramebuffer(u32 *name)
{
    DestroyFramebufferIn(framebuffers, name);
}

void GFXDevice::DestroyTargetFramebuffer(u32 *name)
{
    DestroyFramebufferIn(effectFramebuffers, name);
}

bool GFXDevice::IsFramebufferAttachment(const GFXTexture *texture) const
{
    // Covers each listed framebuffer, bound or not. Passing null gives true if a depth-only entry
    // exists, as its colour is null.
    for (const GFXFramebufferTable *table : {&framebuffers, &effectFramebuffers})
    {
        for (u32 i = 0; i < table->entries.count; ++i)
        {
            const GFXFramebufferEntry &entry = table->entries.items[i];
            if (entry.color == texture || entry.depth == texture)
                return true;
        }
    }
    return false;
}

bool GFXDevice::GetBoundTargetSize(u16 &width, u16 &height) const
{
    // The order is the priority: an ordinary framebuffer before an effect one, and colour before
    // depth, so a depth-only target reports its depth texture's size.
    const GFXTexture *const bound[] = {framebuffers.boundColorTexture, framebuffers.boundDepthTexture,
                                       effectFramebuffers.boundColorTexture,
                                       effectFramebuffers.boundDepthTexture};
    for (const GFXTexture *texture : bound)
    {
        if (texture)
        {
            width = texture->GetWidth();
            height = texture->GetHeight();
            return true;
        }
    }
    // With nothing bound the width and height are left as the caller set them.
    return false;
}
