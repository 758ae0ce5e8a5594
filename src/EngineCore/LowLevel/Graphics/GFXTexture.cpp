// GFXTexture: the resource's life: loading by probing the file formats, background completion,
// unloading and the device texture across a lost context.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <unistd.h>

#include <cassert>
#include <cctype>
#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/JPGDecompressorThread.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Finds a named texture's file by trying each extension under one or two root folders, and manages
// the device texture through unloading and context loss. Load first unloads, then hands candidate
// paths to the format readers until one accepts. A JPEG may still be decoding when Load returns,
// so FinishBackgroundLoad must later turn its pixels into the device texture. Unload waits for
// that step before it destroys anything, which keeps a running decoder from outliving the state it
// belongs to.
GFXDevice *GetDevice()
{
    return DeviceContext::Get().graphicsDevice;
}

// The readers in the order Load tries them: the device's own compressed formats first,
// then the zlib-wrapped DDS, DDS, JPEG and TGA.
struct Reader
{
    const char *extension;
    bool (GFXTexture::*load)(const String &path);
};
const Reader kProbeOrder[] = {
    {"tpl", &GFXTexture::LoadTPL}, {"pvr", &GFXTexture::LoadPVR}, {"etc", &GFXTexture::LoadETC},
    {"ddz", &GFXTexture::LoadDDZ}, {"dds", &GFXTexture::LoadDDS}, {"jpg", &GFXTexture::LoadJPG},
    {"tga", &GFXTexture::LoadTGA},
};
// The names are upper case because LoadFile folds the end of the path before comparing. BMP is
// listed only here, so Load never probes for it.
const Reader kByExtension[] = {
    {"DDZ", &GFXTexture::LoadDDZ}, {"DDS", &GFXTexture::LoadDDS}, {"ETC", &GFXTexture::LoadETC},
    {"PVR", &GFXTexture::LoadPVR}, {"TGA", &GFXTexture::LoadTGA}, {"BMP", &GFXTexture::LoadBMP},
    {"JPG", &GFXTexture::LoadJPG}, {"TPL", &GFXTexture::LoadTPL},
};

} // namespace

String GFXTexture::BuildCandidatePath(const String &root, const String &folder, const String &base)
{
    String path(root);
    path.Append(folder);
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (factory)
    {
        path.Append(factory->GetResourcesFolder());
        path.Append(factory->GetTypeFolder(kResourceTexture));
    }
    else
        path.AppendText("Resources/Textures/");
    path.Append(base);
    // The three letters only hold the place that SetCandidateExtension overwrites: "wall.tpl"
    // becomes "wall.pvr", then "wall.etc". Any extension passed there must also have three
    // letters, or the next swap cuts at the wrong place.
    path.AppendText(".tpl");
    return path;
}

void GFXTexture::SetCandidateExtension(String &path, const char *extension)
{
    const u32 length = path.GetCharCount();
    // Load also passes the alternative path when there is no extra root; that path is empty and
    // has to stay empty instead of turning into a bare extension.
    if (length < 3)
        return;
    path.Erase(length - 3, 3);
    path.AppendText(extension);
}

GFXTexture *GFXTexture::CreateTemporary()
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    return factory ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture)) : nullptr;
}

bool GFXTexture::Create(Resource **out)
{
    return CreateInstance<GFXTexture, kMemTextures>(out, "texture.");
}

GFXTexture::GFXTexture()
    : Resource(kResourceTexture), format(0), mipLevels(0), isPowerOfTwo(1), usage(0), width(0), height(0),
      creationFlags(0), deviceArgument(0), deviceName(0), deviceWord1(0), cpuCopy(nullptr), deviceWord2(0),
      backgroundLoader(nullptr)
{
    DeviceContext::Get().RegisterTexture(this);
}

GFXTexture::~GFXTexture()
{
    // Unloading can complete a pending JPEG and create a device texture, so it runs while the
    // kernel still lists this object.
    Unload();
    DeviceContext::Get().UnregisterTexture(this);
}

bool GFXTexture::Load()
{
    Unload();
    String folder, base;
    // A name without a slash is all base name, and the folder stays empty.
    if (!name.SplitAtLastSlash(folder, base, false))
        base.Assign(name);
    // The alternative root is tried first, and only when there is one.
    String alternative;
    if (!FileContext::Get().extraSearchPath.IsEmpty())
        alternative = BuildCandidatePath(FileContext::Get().extraSearchPath, folder, base);
    String primary = BuildCandidatePath(FileContext::Get().dataPath, folder, base);
    for (const Reader &reader : kProbeOrder)
    {
        SetCandidateExtension(alternative, reader.extension);
        SetCandidateExtension(primary, reader.extension);
        // Both roots are tried for one extension before the next, so format order outranks root
        // order: a pvr under the data path wins over a dds under the extra search path.
        if ((this->*reader.load)(alternative) || (this->*reader.load)(primary))
        {
            LoadEditionData();
            SetModified(false);
            return true;
        }
    }
    Log::WarningF(kLogLoadSave, "Could not load texture '%s'",
                  base.IsEmpty() ? name.GetBuffer() : base.GetBuffer());
    return false;
}

bool GFXTexture::LoadFile(const String &path)
{
    const u32 length = path.GetCharCount();
    if (length >= 3)
    {
        char upper[4];
        // The cast matters: toupper is undefined for negative values, which a plain char above 127
        // can give.
        for (u32 i = 0; i < 3; ++i)
            upper[i] = (char)std::toupper((unsigned char)path.GetBuffer()[length - 3 + i]);
        upper[3] = 0;
        // Only the last three characters count and no dot is needed, so "photo.jpeg" yields "PEG"
        // and matches nothing.
        for (const Reader &reader : kByExtension)
        {
            if (std::strcmp(upper, reader.extension) == 0)
                return (this->*reader.load)(path);
        }
    }
    Log::Warning(kLogLoadSave, "Unknown texture file format");
    return false;
}

GFXTexture::PixelBlock::~PixelBlock()
{
    ImageUtils::FreeBlock(data);
}

bool GFXTexture::ReadWholeFile(const String &path, PixelBlock &out, u32 *size)
{
    *size = 0;
    if (path.GetLength() <= 1)
        return false;
    File file;
    if (!file.OpenForRead(path.GetBuffer(), true, "", false, 0, false))
        return false;
    const u32 bytes = file.GetSize();
    // An empty file gets no block and is reported as a failure, just like a file that cannot be
    // opened.
    u8 *block = bytes ? ImageUtils::AllocBlock(bytes) : nullptr;
    if (block)
        std::memcpy(block, file.GetData(), bytes);
    file.Close();
    if (!block)
        return false;
    // The caller's old block is freed only now, so after a failed read it is still in place,
    // although the size has already been set to 0.
    ImageUtils::FreeBlock(out.data);
    out.data = block;
    *size = bytes;
    return true;
}

// True means that nothing is pending, not that the texture has an image: a failed decode also ends
// here with true. False asks the caller to try again later.
bool GFXTexture::FinishBackgroundLoad()
{
    if (!backgroundLoader)
        return true;
    if (backgroundLoader->IsRunning())
        return false;
    // A picture the decoder could not read leaves the texture empty.
    if (backgroundLoader->Succeeded())
        Create(kPixelFormatRGB, kUsageStatic, kFlagAllowCompression, (u16)backgroundLoader->GetWidth(),
               (u16)backgroundLoader->GetHeight(), backgroundLoader->GetPixels(), 0, 0);
    else
        Log::WarningF(kLogLoadSave, "Could not load texture '%s'", name.GetBuffer());
    // Create reads the pixels out of the loader, so the loader can go only after that call.
    QEL_DELETE(backgroundLoader);
    backgroundLoader = nullptr;
    return true;
}

void GFXTexture::Unload()
{
    // Polls about once per millisecond and blocks the calling thread until the decoder ends.
    // Completion may create a device texture, which the next step then destroys.
    while (!FinishBackgroundLoad())
        usleep(1000);
    // Must come before the resets below, because the destruction still needs the usage, handles,
    // format and dimensions to release the right object and count its bytes.
    DestroyDeviceTexture();
    format = 0;
    mipLevels = 0;
    width = 0;
    height = 0;
    deviceName = 0;
    deviceWord1 = 0;
    deviceWord2 = 0;
    isPowerOfTwo = 1;
    FreeCPUCopy();
}

void GFXTexture::FreeCPUCopy()
{
    ImageUtils::FreeBlock(cpuCopy);
    cpuCopy = nullptr;
}

void GFXTexture::DestroyDeviceTexture()
{
    if (!deviceName)
        return;
    // Taken before the handles are cleared, since the same amount is subtracted from the memory
    // count at the end.
    const u32 bytes = GetDeviceMemorySize();
    if (GFXDevice *device = GetDevice())
    {
        // A framebuffer table must not keep a texture that goes.
        assert(!device->IsFramebufferAttachment(this));
        if (usage == kUsageRenderBuffer)
            device->DestroyRenderBuffer(&deviceName, &deviceWord2);
        else
            device->DestroyTexture(&deviceName, &deviceWord1, &deviceWord2);
    }
    // Cleared even when there is no device. A second call then stops at the name check and does
    // not subtract the bytes twice.
    deviceWord2 = 0;
    deviceName = 0;
    deviceWord1 = 0;
    Memory::RemoveDeviceMemory(kMemTextures, bytes);
}

bool GFXTexture::RecreateDeviceTexture()
{
    // A named texture has a file to come from, so it takes the whole Load path, including the
    // unload at its start.
    if (HasFlag(kFlagNamed))
        return Reload();
    GFXDevice *device = GetDevice();
    if (!device)
        return false;
    if (usage == kUsageRenderBuffer)
        return device->CreateRenderBuffer(&deviceName, format, width, height, &deviceWord2);
    // Without a CPU copy the size is 0 and the pointer null, so the texture comes back with its
    // old format and dimensions but no content.
    const u64 copyBytes = cpuCopy ? GetChainBytes(format, width, height, mipLevels) : 0;
    return device->CreateTexture(&deviceName, format, width, height, mipLevels, usage, creationFlags, cpuCopy,
                                 copyBytes, format, &deviceWord1, &deviceWord2, (u8)deviceArgument);
}
