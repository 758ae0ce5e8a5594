// Object records written field by field in the layout of each version, and read back
// through Object::LoadRecord.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"

// The fields of an old record, as the versions store them.
struct OldRecord
{
    u32 version;
    u32 mask = 0;
    u32 id = 7;
    u32 flags = 0;
    u32 transformFlags = Transform::kAllOptions;
    f32 activation = 40.0f;
    f32 clippingIn = 30.0f;
    f32 clippingOut = 45.0f;
    f32 fadeTime = 2.0f;
    Vector3 translation = {1.0f, 2.0f, 3.0f};
    Vector3 shear = {0.25f, 0.0f, 0.0f};
};

class ObjectRecordTest : public ObjectFixture
{
  protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        resources = kernel->GetResourceFactory();
        models = WorldContext::Get().objectModelFactory;
    }

    // A binary stream in memory: written, then read from its start.
    void Open(File &file)
    {
        ASSERT_TRUE(file.OpenForWrite(Data("record" + std::to_string(++serial)).c_str(), true, 256));
    }
    static std::string Bytes(const File &file)
    {
        return std::string((const char *)file.GetData(), file.GetSize());
    }

    // Writes the record of `r`'s version with the File writer, without any attribute or
    // controller block (unless `blocks` adds them).
    void WriteOld(File &file, const OldRecord &r, void (*blocks)(File &) = nullptr)
    {
        file.WriteUInt32(r.mask);
        file.WriteByte((u8)r.version);
        file.WriteByte(0);
        file.WriteUInt16(0);
        file.WriteUInt32(r.id);
        file.WriteUInt32(r.flags);
        if (r.version <= 16)
            file.WriteString(String("dropped"));
        if (r.version >= 21)
            file.WriteFloat(r.activation);
        if (r.version >= 22)
            file.WriteFloat(r.clippingIn);
        if (r.version >= 26)
        {
            file.WriteFloat(r.clippingOut);
            file.WriteFloat(r.fadeTime);
        }
        if (r.version >= 10)
            file.WriteUInt32(r.transformFlags);
        const f32 t[3] = {r.translation.x, r.translation.y, r.translation.z};
        const f32 q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const f32 s[3] = {2.0f, 2.0f, 2.0f};
        const f32 h[3] = {r.shear.x, r.shear.y, r.shear.z};
        file.WriteVector3(t);
        file.WriteVector4(q);
        file.WriteVector3(s);
        if (r.version >= 35)
            file.WriteVector3(h);
        file.WriteString(String());
        file.WriteEmptyChunk();
        if (blocks)
            blocks(file);
        if (r.version >= 44)
        {
            file.BeginWriteChunk();
            file.WriteUInt32(0);
            file.EndWriteChunk();
        }
    }

    // A fresh object loaded from the stream's start.
    Object *Load(File &file)
    {
        file.SetCursor(0);
        Object *object = Make(0, 0);
        object->LoadRecord(file);
        return object;
    }

    ResourceFactory *resources = nullptr;
    ObjectModelFactory *models = nullptr;
    int serial = 0;
};
