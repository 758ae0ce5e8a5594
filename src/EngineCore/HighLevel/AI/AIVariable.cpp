// Script values: payload ownership, deep copies and string storage.
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include <cstring>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringManager.h"

void AIVariable::SetType(u8 newType)
{
    if (newType == type)
        return;
    switch (type)
    {
    case kTypeString:
        if (stringLength && stringBuffer)
            StringManager::GetInstance()->Free(stringLength, stringBuffer);
        break;
    case kTypeTable:
        QEL_DELETE(table); // its items become nil first, freeing nested payloads
        break;
    case kTypeHashtable:
        if (hashtable)
            hashtable->Clear(true);
        QEL_DELETE(hashtable);
        break;
    case kTypeXML:
        QEL_DELETE(xml);
        break;
    default:
        break;
    }
    type = newType;
    stringLength = 0;
    stringBuffer = nullptr;
    if (newType == kTypeTable)
        table = QEL_NEW(Table, kMemAI);
    else if (newType == kTypeHashtable)
        hashtable = QEL_NEW(Hashtable, kMemAI);
    else if (newType == kTypeXML)
        xml = QEL_NEW(XMLObject, kMemXML);
}

void AIVariable::SetStringBytes(u32 length, const char *text)
{
    SetType(kTypeString);
    if (length == 1)
        length = 0;
    if (length != stringLength)
    {
        StringManager::GetInstance()->Free(stringLength, stringBuffer);
        stringLength = 0;
        if (length)
        {
            stringBuffer = StringManager::GetInstance()->Alloc(length);
            if (stringBuffer)
                stringLength = length;
        }
    }
    // The copy carries the terminating NUL along.
    if (stringBuffer)
        memcpy(stringBuffer, text, stringLength);
}

void AIVariable::SetString(const String &text)
{
    SetStringBytes(text.GetLength(), text.GetBuffer());
}

void AIVariable::SetTable(const Table &items)
{
    SetType(kTypeTable);
    if (table)
        table->Copy(items);
}

void AIVariable::SetXML(const XMLObject &document)
{
    SetType(kTypeXML);
    if (!xml)
        return;
    // A document built from a template is built again from it; any other is copied.
    if (document.GetTemplate())
        xml->SetTemplate(document.GetTemplate());
    else
        xml->CopyFrom(&document);
}

AIVariable &AIVariable::Copy(const AIVariable &other)
{
    if (&other == this)
        return *this;
    // The copy is built apart and installed afterwards, so `other` stays alive while it
    // is read even when it lives inside the payload this value is about to release.
    AIVariable copy;
    copy.SetType(other.type);
    copy.reserved1 = other.reserved1;
    copy.reserved2 = other.reserved2;
    switch (other.type)
    {
    case kTypeNumber:
        copy.number = other.number;
        break;
    case kTypeBoolean:
        copy.boolean = other.boolean;
        break;
    case kTypeString:
        copy.SetStringBytes(other.stringLength, other.stringBuffer ? other.stringBuffer : "");
        break;
    case kTypeTable:
        if (other.table)
            copy.SetTable(*other.table);
        break;
    case kTypeObject:
        copy.sceneId = other.sceneId;
        copy.objectId = other.objectId;
        break;
    case kTypeHashtable:
        if (copy.hashtable && other.hashtable)
            copy.hashtable->Copy(*other.hashtable);
        break;
    case kTypeXML:
        if (other.xml)
            copy.SetXML(*other.xml);
        break;
    default:
        break;
    }
    SetType(kTypeNil);
    memcpy(static_cast<void *>(this), &copy, sizeof(AIVariable));
    memset(static_cast<void *>(&copy), 0, sizeof(AIVariable));
    return *this;
}

void AIVariable::SetObject(Object *object)
{
    SetType(kTypeObject);
    sceneId = object && object->GetScene() ? object->GetScene()->GetID() : 0;
    objectId = object ? object->GetID() : 0;
}

Object *AIVariable::GetObject() const
{
    if (type != kTypeObject || objectId == 0)
        return nullptr;
    Game *game = Kernel::GetInstance()->GetCurrentGame();
    Object *object = game ? game->FindObject(objectId, sceneId) : nullptr;
    if (object && (object->state & Object::kStateDestroyPending))
        return nullptr;
    return object;
}

void AIVariable::ClearObjectReferences(Object *object)
{
    if (!object)
        return;
    switch (type)
    {
    case kTypeObject:
        if (objectId == object->GetID() &&
            (object->IsRuntimeObject() || (object->GetScene() && object->GetScene()->GetID() == sceneId)))
        {
            sceneId = 0;
            objectId = 0;
        }
        break;
    case kTypeTable:
        for (u32 i = 0; table && i < table->count; ++i)
            table->items[i].ClearObjectReferences(object);
        break;
    case kTypeHashtable:
        for (u32 i = 0; hashtable && i < hashtable->values.count; ++i)
            hashtable->values.items[i].ClearObjectReferences(object);
        break;
    default:
        break;
    }
}

void AIVariable::ResolveObjectReferences()
{
    switch (type)
    {
    case kTypeObject:
    {
        Object *object = GetObject();
        sceneId = object && object->GetScene() ? object->GetScene()->GetID() : 0;
        objectId = object ? object->GetID() : 0;
        break;
    }
    case kTypeTable:
        for (u32 i = 0; table && i < table->count; ++i)
            table->items[i].ResolveObjectReferences();
        break;
    case kTypeHashtable:
        for (u32 i = 0; hashtable && i < hashtable->values.count; ++i)
            hashtable->values.items[i].ResolveObjectReferences();
        break;
    default:
        break;
    }
}

bool AIVariable::Write(File &file) const
{
    file.WriteByte(type);
    switch (type)
    {
    case kTypeNumber:
        file.WriteFloat(number);
        break;
    case kTypeString:
    {
        // The stored length counts the NUL; the stream counts characters only.
        const u32 characters = stringLength > 1 ? stringLength - 1 : 0;
        file.WriteUInt32(characters);
        if (characters)
            file.WriteBytes(stringBuffer, 1, characters);
        break;
    }
    case kTypeBoolean:
        file.WriteByte(boolean);
        break;
    case kTypeTable:
    {
        const u32 count = table ? table->count : 0;
        file.WriteUInt32(count);
        for (u32 i = 0; i < count; ++i)
        {
            file.BeginWriteChunk();
            table->items[i].Write(file);
            file.EndWriteChunk();
        }
        break;
    }
    case kTypeXML:
    {
        // A template's name stands for the document built from it; any other document is
        // written as its text (empty for a document whose last parse failed).
        String text;
        if (xml && xml->GetTemplate())
            text = xml->GetTemplate()->GetName();
        else if (xml)
            xml->ToString(text);
        file.WriteString(text);
        break;
    }
    default:
        break;
    }
    return true;
}

bool AIVariable::Read(File &file)
{
    u8 newType = kTypeNil;
    file.ReadByte(&newType);
    SetType(newType);
    switch (newType)
    {
    case kTypeNumber:
        file.ReadFloat(&number);
        break;
    case kTypeString:
    {
        String text;
        file.ReadString(text);
        SetString(text);
        break;
    }
    case kTypeBoolean:
    {
        u8 byte = 0;
        file.ReadByte(&byte);
        boolean = byte ? 1 : 0;
        break;
    }
    case kTypeTable:
    {
        u32 count = 0;
        file.ReadUInt32(&count);
        // Every item takes at least its chunk length word: a larger count is damage.
        const u32 remaining = file.GetSize() > file.GetCursor() ? file.GetSize() - file.GetCursor() : 0;
        if (count > remaining / 4)
            count = remaining / 4;
        if (table && count && table->capacity - table->count < count)
            table->Grow(count - (table->capacity - table->count));
        for (u32 i = 0; i < count; ++i)
        {
            if (!file.BeginReadChunk())
            {
                file.EndReadChunk();
                continue;
            }
            if (table)
            {
                const u32 index = table->AddEmpty(true);
                if (index != 0xFFFFFFFFu)
                    table->items[index].Read(file);
            }
            file.EndReadChunk();
        }
        break;
    }
    case kTypeXML:
    {
        String text;
        file.ReadString(text);
        if (!xml || text.IsEmpty())
            break;
        if (text.Find("<", 0, String::kEndOfText, true, false) >= 0)
        {
            xml->Parse(text.GetBuffer());
            break;
        }
        ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
        if (Resource *xmlTemplate = factory ? factory->GetResource(kResourceXMLTemplate, text) : nullptr)
        {
            xml->SetTemplate(xmlTemplate);
            xmlTemplate->Release();
        }
        break;
    }
    default:
        break;
    }
    return true;
}

bool AIVariable::Skip(File &file)
{
    u8 skippedType = kTypeNil;
    if (!file.ReadByte(&skippedType))
        return false;
    u32 word = 0;
    switch (skippedType)
    {
    case kTypeNumber:
        return file.ReadUInt32(&word);
    case kTypeBoolean:
    {
        u8 byte;
        return file.ReadByte(&byte);
    }
    case kTypeString:
    case kTypeXML:
    {
        if (!file.ReadUInt32(&word))
            return false;
        const u64 end = (u64)file.GetCursor() + word;
        if (end > file.GetSize())
        {
            file.SetCursor(file.GetSize());
            return false;
        }
        file.SetCursor((u32)end);
        return true;
    }
    case kTypeTable:
    {
        u32 count = 0;
        if (!file.ReadUInt32(&count))
            return false;
        // Each item is a chunk: its length word, then that many bytes.
        for (u32 i = 0; i < count; ++i)
        {
            if (!file.ReadUInt32(&word))
                return false;
            const u64 end = (u64)file.GetCursor() + word;
            if (end > file.GetSize())
            {
                file.SetCursor(file.GetSize());
                return false;
            }
            file.SetCursor((u32)end);
        }
        return true;
    }
    default:
        return true;
    }
}
