// TerrainVegetationLayer: the layer record of every terrain version, its resource, copies
// and release.
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

// Keeps a vegetation layer whose kind decides whether it refers to a texture or a model, and
// converts it to and from its terrain file record. Write has a single layout; Read goes through
// the version steps, then ReadResource turns the stored name into a held resource before the
// coverage is read. GetLeastRecordSize repeats those version steps as a byte count, so a change to
// the fields in Read has to be made there too.
TerrainVegetationLayer::TerrainVegetationLayer() = default;

TerrainVegetationLayer::~TerrainVegetationLayer()
{
    SetTexture(nullptr);
    SetModel(nullptr);
}

void TerrainVegetationLayer::SetTexture(GFXTexture *newTexture)
{
    ReplaceReference(texture, newTexture);
}

void TerrainVegetationLayer::SetModel(ObjectModel *newModel)
{
    ReplaceReference(model, newModel);
}

bool TerrainVegetationLayer::WriteResourceName(File &file) const
{
    // A null resource still writes an empty string, because ReadResource expects a string for this
    // kind.
    if (kind == kKindTexture)
        return file.WriteString(texture ? Resource::GetWrittenName(texture->GetName()) : String());
    if (kind == kKindModel)
        return file.WriteString(model ? model->GetName() : String());
    // Other kinds write no string at all, not even an empty one, and ReadResource reads none for
    // them; the two must agree or the coverage would start at the wrong byte.
    return true;
}

bool TerrainVegetationLayer::Write(File &file)
{
    // Refusing here keeps a layer that cannot be stored from leaving a partial record.
    if (!coverage.FitsRecord())
        return false;
    bool ok = file.WriteByte(kind) && file.WriteByte(flags) && file.WriteUInt32(color) &&
              file.WriteFloat(size.x) && file.WriteFloat(size.y) && file.WriteFloat(viewDistance);
    for (f32 value : b)
        ok = ok && file.WriteFloat(value);
    return ok && file.WriteFloat(rangeLow) && file.WriteFloat(rangeHigh) && file.WriteFloat(e1) &&
           file.WriteFloat(e2) && file.WriteFloat(c1) && file.WriteFloat(c2) && file.WriteFloat(d1) &&
           file.WriteFloat(d2) && file.WriteFloat(valueW) && WriteResourceName(file) &&
           coverage.Write(file) && file.WriteString(name);
}

// A resource that cannot be had stays null: the factories say why.
bool TerrainVegetationLayer::ReadResource(File &file)
{
    if (kind != kKindTexture && kind != kKindModel)
        return true;
    String stored;
    if (!file.ReadString(stored))
        return false;
    // An empty name is what a layer without a resource writes, so it is no error and reading goes
    // on.
    if (stored.IsEmpty())
        return true;
    if (kind == kKindTexture)
    {
        GFXTexture *found =
            static_cast<GFXTexture *>(ResourceFactory::GetStoredResource(kResourceTexture, stored));
        SetTexture(found);
        // SetTexture holds its own reference, so the one that came with the lookup is given back.
        if (found)
            found->Release();
        return true;
    }
    ObjectModelFactory *models = WorldContext::Get().objectModelFactory;
    // The resource folder is put in front of the stored name. Without a model factory the model
    // becomes null and the rest of the record is still read.
    ObjectModel *found =
        models ? models->LoadModel(String::Concat(ResourceContext::Get().GetFolder(), stored)) : nullptr;
    SetModel(found);
    if (found)
        found->Release();
    return true;
}

bool TerrainVegetationLayer::Read(File &file, u32 version)
{
    bool ok = file.ReadKept(kind) && file.ReadKept(flags) && file.ReadKept(color) && file.ReadKept(size.x) &&
              file.ReadKept(size.y) && file.ReadKept(viewDistance) && file.ReadKept(b[0]) &&
              file.ReadKept(b[1]);
    if (version > 1)
    {
        ok = ok && file.ReadKept(b[2]) && file.ReadKept(b[3]);
        if (version > 20)
        {
            ok = ok && file.ReadKept(b[4]) && file.ReadKept(b[5]);
            if (version > 28)
            {
                // b[6] comes before the range values although it joined the record later: versions
                // 29 to 36 go straight from b[5] to rangeLow.
                if (version > 36)
                    ok = ok && file.ReadKept(b[6]);
                ok = ok && file.ReadKept(rangeLow) && file.ReadKept(rangeHigh) && file.ReadKept(e1) &&
                     file.ReadKept(e2);
            }
            ok = ok && file.ReadKept(c1) && file.ReadKept(c2) && file.ReadKept(d1) && file.ReadKept(d2);
            if (version > 32)
                ok = ok && file.ReadKept(valueW);
        }
        else if (version > 2)
        {
            // Versions 3 to 19 hold c1 and c2 alone; version 20 adds d1 and d2.
            ok = ok && file.ReadKept(c1) && file.ReadKept(c2);
            if (version == 20)
                ok = ok && file.ReadKept(d1) && file.ReadKept(d2);
        }
    }
    ok = ok && ReadResource(file) && coverage.Read(file, version >= 27);
    if (version > 35)
        ok = ok && file.ReadString(name);
    return ok;
}

// Gives a lower bound: the resource name is left out, since some kinds store none, and the
// coverage counts as its 16-bit chunk count without entries.
u32 TerrainVegetationLayer::GetLeastRecordSize(u32 version)
{
    // Size, view distance, b1 and b2; then the values each version step adds.
    u32 values = 5;
    if (version > 1)
    {
        values += 2;
        // For version 37 the sum is 5 + 2 + 2 + 5 + 4 + 1 = 19 values, which makes 2 + 4 + 76 + 2
        // + 4 = 88 bytes.
        if (version > 20)
            values += 2 + (version > 28 ? (version > 36 ? 5 : 4) : 0) + 4 + (version > 32 ? 1 : 0);
        else if (version > 2)
            values += version == 20 ? 4 : 2;
    }
    // Kind, flags and colour; the values; the chunk count; the name's length.
    return 2 + 4 + values * 4 + 2 + (version > 35 ? 4 : 0);
}

bool TerrainVegetationLayer::Copy(const TerrainVegetationLayer &other)
{
    if (&other == this)
        return true;
    kind = other.kind;
    flags = other.flags;
    color = other.color;
    size = other.size;
    valueW = other.valueW;
    viewDistance = other.viewDistance;
    for (u32 i = 0; i < 7; ++i)
        b[i] = other.b[i];
    c1 = other.c1;
    c2 = other.c2;
    d1 = other.d1;
    d2 = other.d2;
    rangeLow = other.rangeLow;
    rangeHigh = other.rangeHigh;
    e1 = other.e1;
    e2 = other.e2;
    name = other.name;
    // The pointer that matches the kind is shared with the other layer and the remaining one is
    // released, so a copy never holds both.
    SetTexture(kind == kKindTexture ? other.texture : nullptr);
    SetModel(kind == kKindModel ? other.model : nullptr);
    return coverage.Copy(other.coverage);
}
