// Script values: payload ownership, deep copies and string storage.
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringManager.h"

namespace
{
// A document given new content keeps its own handles; those of its old elements and
// attributes resolve to nothing.
void ForgetPartHandles(const XMLObject *document)
{
    if (AIEngine *engine = AIScriptAPI::GetEngine())
        engine->ForgetHandleParts(document);
}

// The document as text; one that cannot be written (a recorded parse error) is empty.
void GetDocumentText(const XMLObject &document, String &text)
{
    if (!document.ToString(text))
        text.Clear();
}
} // namespace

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
    case kTypeHashtable:
        FreeContainers();
        break;
    case kTypeXML:
        AIScriptAPI::ForgetHandles(xml);
        QEL_DELETE(xml);
        break;
    default:
        break;
    }
    type = newType;
    stringLength = 0;
    stringBuffer = nullptr;
    // No operation may meet a container type without its container: when it cannot be
    // allocated the value stays nil.
    switch (newType)
    {
    case kTypeTable:
        table = QEL_NEW(Table, kMemAI);
        if (!table)
            type = kTypeNil;
        break;
    case kTypeHashtable:
        hashtable = QEL_NEW(Hashtable, kMemAI);
        if (!hashtable)
            type = kTypeNil;
        break;
    case kTypeXML:
        xml = QEL_NEW(XMLObject, kMemXML);
        if (!xml)
            type = kTypeNil;
        break;
    default:
        break;
    }
}

namespace
{
bool IsContainer(const AIVariable &value)
{
    return value.type == AIVariable::kTypeTable || value.type == AIVariable::kTypeHashtable;
}

// The items of a table value or the values of a hash table value; none for a value whose
// container is missing.
AIVariable *ContainerItems(const AIVariable &value, u32 &count)
{
    count = 0;
    if (value.type == AIVariable::kTypeTable)
    {
        if (!value.table)
            return nullptr;
        count = value.table->count;
        return value.table->items;
    }
    if (!value.hashtable)
        return nullptr;
    count = value.hashtable->values.count;
    return value.hashtable->values.items;
}

// Frees the container of a table or hash table value whose items hold no container any
// more; the value keeps its type without payload.
void FreeContainer(AIVariable &value)
{
    // Scripts may hold handles on a payload: they resolve to nothing once it is freed.
    if (value.type == AIVariable::kTypeTable)
    {
        AIScriptAPI::ForgetHandles(value.table);
        QEL_DELETE(value.table); // its items become nil first, freeing their payloads
    }
    else if (value.hashtable)
    {
        AIScriptAPI::ForgetHandles(value.hashtable);
        value.hashtable->Clear(true);
        QEL_DELETE(value.hashtable);
    }
    value.stringBuffer = nullptr;
}

u32 NestingOfItems(const AIVariable *items, u32 count, u32 limit)
{
    // The container itself is one level; with no level left it already passes the limit.
    if (limit == 0)
        return 1;
    u32 deepest = 0;
    for (u32 i = 0; i < count && deepest < limit; ++i)
    {
        const u32 nesting = items[i].GetNesting(limit - 1);
        if (nesting > deepest)
            deepest = nesting;
    }
    return 1 + deepest;
}
} // namespace

void AIVariable::FreeContainers()
{
    // The containers nested in the one being freed are moved out, as raw bytes, to a list
    // of their own before it goes, leaving nil in their place: no destructor then meets a
    // nested container, and a chain of any length is freed in a loop instead of one stack
    // frame per level. A container the list has no room for is freed by its destructor.
    Array<AIVariable, kMemAI> pending;
    AIVariable current;
    std::memcpy(static_cast<void *>(&current), this, sizeof(AIVariable));
    for (;;)
    {
        u32 count = 0;
        AIVariable *items = ContainerItems(current, count);
        for (u32 i = 0; i < count; ++i)
        {
            if (!IsContainer(items[i]))
                continue;
            const u32 slot = pending.AddEmpty(false);
            if (slot == kNoIndex)
                continue;
            std::memcpy(static_cast<void *>(&pending.items[slot]), &items[i], sizeof(AIVariable));
            std::memset(static_cast<void *>(&items[i]), 0, sizeof(AIVariable));
        }
        FreeContainer(current);
        if (pending.count == 0)
            break;
        std::memcpy(static_cast<void *>(&current), &pending.items[--pending.count], sizeof(AIVariable));
    }
    // What `current` last held is freed; it goes as nil.
    std::memset(static_cast<void *>(&current), 0, sizeof(AIVariable));
}

AIVariable::Content AIVariable::GetContent() const
{
    switch (type)
    {
    case kTypeString:
    {
        Content content;
        content.text = stringLength > 1 ? stringLength - 1 : 0;
        return content;
    }
    case kTypeTable:
        return table->GetContent();
    case kTypeHashtable:
        return hashtable->GetContent();
    default:
        return Content();
    }
}

AIVariable::Content AIVariable::AsItem(const Content &content)
{
    Content item = content;
    ++item.items;
    return item;
}

void AIVariable::Counts::Recount(const Content &before, const Content &after)
{
    // Saturating: a count that went wrong must not refuse every later store.
    content.items = content.items > before.items ? content.items - before.items : 0;
    content.text = content.text > before.text ? content.text - before.text : 0;
    content.items += after.items;
    content.text += after.text;
    if (after.depth + 1 > content.depth)
        content.depth = after.depth + 1;
}

namespace
{
AIVariable::Content KeyedItem(const AIVariable &item, u32 keyBytes)
{
    AIVariable::Content content = AIVariable::AsItem(item.GetContent());
    content.text += keyBytes;
    return content;
}
} // namespace

void AIVariable::Counts::Count(const AIVariable &item, u32 keyBytes)
{
    Recount(Content(), KeyedItem(item, keyBytes));
}

void AIVariable::Counts::Uncount(const AIVariable &item, u32 keyBytes)
{
    Recount(KeyedItem(item, keyBytes), Content());
}

void AIVariable::Counts::CountAll(const AIVariable *items, u32 count, const TextKey *keys)
{
    content = Content();
    content.depth = 1;
    for (u32 i = 0; i < count; ++i)
        Count(items[i], keys ? keys[i].GetCharCount() : 0);
}

void AIVariable::Table::Settle(u32 end)
{
    if (end > count)
        end = count;
    for (; counted < end; ++counted)
        Count(items[counted]);
}

void AIVariable::Table::Copy(const Table &source)
{
    if (&source == this)
        return;
    Array::Copy(source);
    CountAll(items, count);
    counted = count;
}

void AIVariable::Table::Swap(Table &other)
{
    Array::Swap(other);
    const Content otherContent = other.content;
    const u32 otherCounted = other.counted;
    other.content = content;
    other.counted = counted;
    content = otherContent;
    counted = otherCounted;
}

bool AIVariable::Table::InsertAt(u32 index, const AIVariable &item)
{
    if (!Array::InsertAt(index, item))
        return false;
    // Past the counted items it waits among the appended ones.
    if (index < counted)
    {
        Count(items[index]);
        ++counted;
    }
    return true;
}

void AIVariable::Table::RemoveAt(u32 index)
{
    if (index >= count)
        return;
    if (index < counted)
    {
        Uncount(items[index]);
        --counted;
    }
    Array::RemoveAt(index);
}

void AIVariable::Table::Clear(bool freeMemory)
{
    Array::Clear(freeMemory);
    CountAll(nullptr, 0);
    counted = 0;
}

bool AIVariable::Hashtable::Add(const TextKey &key, const AIVariable &value)
{
    if (!SortedHashTable::Add(key, value))
        return false;
    u32 index;
    if (Find(key, index))
        Count(values.items[index], key.GetCharCount());
    return true;
}

bool AIVariable::Hashtable::AddKey(const TextKey &key)
{
    if (!SortedHashTable::AddKey(key))
        return false;
    Count(AIVariable(), key.GetCharCount());
    return true;
}

void AIVariable::Hashtable::RemoveAt(u32 index)
{
    if (index >= values.count)
        return;
    Uncount(values.items[index], keys.items[index].GetCharCount());
    SortedHashTable::RemoveAt(index);
}

void AIVariable::Hashtable::Clear(bool freeMemory)
{
    SortedHashTable::Clear(freeMemory);
    CountAll(nullptr, 0);
}

bool AIVariable::Hashtable::Copy(const HashTable<TextKey, AIVariable, kMemAI> &other)
{
    if (&other == this)
        return true;
    if (!SortedHashTable::Copy(other))
        return false;
    CountAll(values.items, values.count, keys.items);
    return true;
}

void AIVariable::Hashtable::Swap(Hashtable &other)
{
    SortedHashTable::Swap(other);
    const Content otherContent = other.content;
    other.content = content;
    content = otherContent;
}

u32 AIVariable::GetNesting(u32 limit) const
{
    if (!IsContainer(*this))
        return 0;
    u32 count = 0;
    const AIVariable *items = ContainerItems(*this, count);
    return NestingOfItems(items, count, limit);
}

u32 AIVariable::GetNesting(const Table &items, u32 limit)
{
    return NestingOfItems(items.items, items.count, limit);
}

u32 AIVariable::GetNesting(const Hashtable &items, u32 limit)
{
    return NestingOfItems(items.values.items, items.values.count, limit);
}

void AIVariable::ResizeStringBuffer(u32 length)
{
    SetType(kTypeString);
    if (length == 1)
        length = 0;
    if (length == stringLength)
        return;
    StringManager::GetInstance()->Free(stringLength, stringBuffer);
    stringLength = 0;
    if (length)
    {
        stringBuffer = StringManager::GetInstance()->Alloc(length);
        if (stringBuffer)
            stringLength = length;
    }
}

void AIVariable::SetStringBytes(u32 length, const char *text)
{
    ResizeStringBuffer(length);
    // The copy carries the terminating NUL along.
    if (stringBuffer)
        memcpy(stringBuffer, text, stringLength);
}

void AIVariable::SetString(const String &text)
{
    SetStringBytes(text.GetLength(), text.GetBuffer());
}

void AIVariable::SetStringCharacters(const char *text, u32 count)
{
    ResizeStringBuffer(count ? count + 1 : 0);
    if (stringBuffer)
    {
        memcpy(stringBuffer, text, count);
        stringBuffer[count] = '\0';
    }
}

void AIVariable::TakePayload(AIVariable &built)
{
    const u8 keep1 = reserved1;
    const u16 keep2 = reserved2;
    SetType(kTypeNil);
    memcpy(static_cast<void *>(this), &built, sizeof(AIVariable));
    memset(static_cast<void *>(&built), 0, sizeof(AIVariable));
    reserved1 = keep1;
    reserved2 = keep2;
}

// A table, hash table or xml value keeps its container when it is set again: scripts hold
// handles to a variable's own container, which must stay valid. The new content is built
// apart and then swapped into the container, so a source that lives inside the content
// being replaced (or inside a payload of another type this value is about to release)
// stays alive while it is read, and a container copied onto itself keeps its content.
void AIVariable::SetTable(const Table &items)
{
    if (type == kTypeTable && &items == table)
        return;
    Table built;
    built.Copy(items);
    SetType(kTypeTable);
    if (type == kTypeTable)
        table->Swap(built);
}

void AIVariable::SetHashtable(const Hashtable &source)
{
    if (type == kTypeHashtable && &source == hashtable)
        return;
    Hashtable built;
    built.Copy(source);
    SetType(kTypeHashtable);
    if (type == kTypeHashtable)
        hashtable->Swap(built);
}

void AIVariable::SetXML(const XMLObject &document)
{
    // A document holds no script values, so the source can only be this very document or
    // lie in a payload of another type.
    if (type == kTypeXML)
    {
        if (&document != xml)
            ForgetPartHandles(xml);
        xml->CopyDocument(document);
        return;
    }
    AIVariable built;
    built.SetType(kTypeXML);
    if (built.type == kTypeXML)
        built.xml->CopyDocument(document);
    TakePayload(built);
}

void AIVariable::CopyPayloadFrom(const AIVariable &other)
{
    SetType(other.type);
    if (type != other.type)
        return; // the container could not be allocated: the copy stays nil
    switch (type)
    {
    case kTypeNumber:
        number = other.number;
        break;
    case kTypeBoolean:
        boolean = other.boolean;
        break;
    case kTypeString:
        SetStringBytes(other.stringLength, other.stringBuffer ? other.stringBuffer : "");
        break;
    case kTypeTable:
        // Reserves the source's count once, then appends a deep copy of each item.
        table->Copy(*other.table);
        break;
    case kTypeObject:
        SetObject(other.GetObject());
        break;
    case kTypeHashtable:
        hashtable->Copy(*other.hashtable);
        break;
    case kTypeXML:
        if (other.xml != xml)
            ForgetPartHandles(xml);
        xml->CopyDocument(*other.xml);
        break;
    default:
        break;
    }
}

AIVariable &AIVariable::Copy(const AIVariable &other)
{
    if (&other == this)
        return *this;
    AIVariable built;
    built.CopyPayloadFrom(other);
    // Taken before `other`, which may live in the payload about to go, is released.
    const u8 otherReserved1 = other.reserved1;
    const u16 otherReserved2 = other.reserved2;
    TakePayload(built);
    reserved1 = otherReserved1;
    reserved2 = otherReserved2;
    return *this;
}

bool AIVariable::Equals(const AIVariable &other) const
{
    if (type != other.type)
        return false;
    switch (type)
    {
    case kTypeNil:
        // Nothing equals nothing, as in Lua.
        return true;
    case kTypeNumber:
        return number == other.number; // a NaN equals nothing
    case kTypeString:
        return stringLength == other.stringLength &&
               (stringLength <= 1 || memcmp(stringBuffer, other.stringBuffer, stringLength - 1) == 0);
    case kTypeBoolean:
        return boolean == other.boolean;
    case kTypeTable:
        if (table->count != other.table->count)
            return false;
        for (u32 i = 0; i < table->count; ++i)
        {
            if (!table->items[i].Equals(other.table->items[i]))
                return false;
        }
        return true;
    case kTypeObject:
        return GetObject() == other.GetObject();
    case kTypeHashtable:
    {
        // Both tables keep their keys sorted, so equal key sets line up index by index.
        const Hashtable &a = *hashtable, &b = *other.hashtable;
        if (a.keys.count != b.keys.count)
            return false;
        for (u32 i = 0; i < a.keys.count; ++i)
        {
            if (TextKey::Compare(a.keys.items[i], b.keys.items[i]) != 0 ||
                !a.values.items[i].Equals(b.values.items[i]))
                return false;
        }
        return true;
    }
    case kTypeXML:
    {
        // Deep equality like the other containers: the documents as text, whatever
        // template either was built from (a script may have changed it since).
        if (xml == other.xml)
            return true;
        String text, otherText;
        GetDocumentText(*xml, text);
        GetDocumentText(*other.xml, otherText);
        return HashTableKey<String>::Compare(text, otherText) == 0;
    }
    default:
        return false;
    }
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
    AIGameHooks *game = AIContext::Get().game;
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
        for (u32 i = 0; i < table->count; ++i)
            table->items[i].ClearObjectReferences(object);
        break;
    case kTypeHashtable:
        for (u32 i = 0; i < hashtable->values.count; ++i)
            hashtable->values.items[i].ClearObjectReferences(object);
        break;
    default:
        break;
    }
}

bool AIVariable::Write(File &file) const
{
    file.WriteByte(type);
    WritePayload(file);
    return true;
}

void AIVariable::WritePayload(File &file) const
{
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
        file.WriteUInt32(table->count);
        for (u32 i = 0; i < table->count; ++i)
        {
            file.BeginWriteChunk();
            table->items[i].Write(file);
            file.EndWriteChunk();
        }
        break;
    case kTypeXML:
    {
        String text;
        GetXMLText(text);
        file.WriteString(text);
        break;
    }
    default:
        break;
    }
}

bool AIVariable::Read(File &file)
{
    const u32 start = file.GetCursor();
    Content read;
    const ReadResult result = ReadValue(file, 0, file.GetSize(), read);
    if (result == kReadDone)
        return true;
    // What was read so far goes; the next value is read from where this one's chunks say
    // it ends.
    SetType(kTypeNil);
    file.SetCursor(start);
    Skip(file);
    LogDropped(result);
    return false;
}

bool AIVariable::ReadPayload(File &file, u32 end)
{
    Content read;
    const ReadResult result = ReadPayloadAt(file, 0, end, read);
    if (result == kReadDone)
        return true;
    SetType(kTypeNil);
    LogDropped(result);
    return false;
}

void AIVariable::LogDropped(ReadResult result)
{
    if (result == kReadTooDeep)
        Log::WarningF(kLogScripting, "AIVariable::Read : tables nested deeper than %u levels, value dropped",
                      kMaxStreamDepth);
    else if (result == kReadTooLarge)
        Log::WarningF(
            kLogScripting,
            "AIVariable::Read : a table value of more than %u items or %u MB of text, value dropped",
            kMaxItems, u32(kMaxText >> 20));
    else
        Log::Warning(kLogScripting, "AIVariable::Read : a table item runs past its chunk, value dropped");
}

namespace
{
// A String inside a table item: its count must leave it within the item, checked before
// anything is reserved for it. The outermost value reads as the file gives.
bool ReadText(File &file, String &text, bool inItem, u32 end)
{
    if (!inItem)
    {
        file.ReadString(text);
        return true;
    }
    const u32 cursor = file.GetCursor();
    if (cursor > end || end - cursor < 4)
        return false;
    return file.ReadStringLimited(text, end - cursor - 4);
}
} // namespace

AIVariable::ReadResult AIVariable::ReadValue(File &file, u32 depth, u32 end, Content &read)
{
    const u32 start = file.GetCursor();
    u8 newType = kTypeNil;
    // Inside a table item the file stops every read at the item's chunk: a value it cuts
    // short runs past its chunk.
    if (!file.ReadByte(&newType) && depth > 0)
        return kReadOverrun;
    // A type code no writer produces leaves nothing that could be read reliably.
    if (newType > kTypeXML)
        newType = kTypeNil;
    if (newType == kTypeTable && depth >= kMaxStreamDepth)
        return kReadTooDeep;
    SetType(newType);
    if (type != newType)
    {
        // The container could not be allocated: the value is stepped over whole, so the
        // values after it keep their place.
        file.SetCursor(start);
        Skip(file);
        return kReadDone;
    }
    return ReadPayloadAt(file, depth, end, read);
}

AIVariable::ReadResult AIVariable::ReadPayloadAt(File &file, u32 depth, u32 end, Content &read)
{
    const bool inItem = depth > 0;
    switch (type)
    {
    case kTypeNumber:
        if (!file.ReadFloat(&number) && inItem)
            return kReadOverrun;
        break;
    case kTypeString:
    {
        String text;
        if (!ReadText(file, text, inItem, end))
            return kReadOverrun;
        // The text of a table item counts toward its table's bound.
        if (inItem && (read.text += text.GetCharCount()) > kMaxText)
            return kReadTooLarge;
        SetString(text);
        break;
    }
    case kTypeBoolean:
    {
        u8 byte = 0;
        if (!file.ReadByte(&byte) && inItem)
            return kReadOverrun;
        boolean = byte ? 1 : 0;
        break;
    }
    case kTypeTable:
        return ReadTable(file, depth, end, read);
    case kTypeXML:
    {
        String text;
        if (!ReadText(file, text, inItem, end))
            return kReadOverrun;
        SetXMLText(text);
        break;
    }
    default:
        // Nil, and the object references and hash tables that read back empty.
        break;
    }
    return inItem && file.GetCursor() > end ? kReadOverrun : kReadDone;
}

AIVariable::ReadResult AIVariable::ReadTable(File &file, u32 depth, u32 end, Content &read)
{
    u32 count = 0;
    const bool counted = file.ReadUInt32(&count);
    const u32 cursor = file.GetCursor();
    if (depth > 0 && (!counted || cursor > end))
        return kReadOverrun;
    // Every item takes at least its chunk length word and a type byte: a larger count than
    // the bytes left before the end can hold is damage, and nothing is reserved for it.
    const u32 available = end > cursor ? end - cursor : 0;
    if (count > available / 5)
        count = available / 5;
    const u32 spare = table->capacity - table->count;
    if (count > spare)
        table->Grow(count - spare);
    for (u32 i = 0; i < count && file.GetCursor() < end; ++i)
    {
        // A chunk that does not open (its length passes the end of the data) is closed at
        // once and its item skipped: its entry is there to pair.
        if (!file.BeginReadChunk())
        {
            file.EndReadChunk();
            // Inside an item, a chunk that does not open passes the item's own chunk.
            if (depth > 0 || file.GetCursor() > end)
                return kReadOverrun;
            continue;
        }
        const u64 itemEnd = (u64)file.GetCursor() + file.GetChunkSize();
        ReadResult result = itemEnd > end ? kReadOverrun : kReadDone;
        if (result == kReadDone && ++read.items > kMaxItems)
            result = kReadTooLarge;
        const u32 index = result == kReadDone ? table->AddEmpty(true) : kNoIndex;
        if (index != kNoIndex)
        {
            result = table->items[index].ReadValue(file, depth + 1, (u32)itemEnd, read);
            if (result == kReadDone && file.GetCursor() > itemEnd)
                result = kReadOverrun;
        }
        file.EndReadChunk();
        if (result != kReadDone)
            return result;
    }
    // The items were appended uncounted; those nested in them were counted as they ended.
    table->Settle();
    return kReadDone;
}

void AIVariable::GetXMLText(String &text) const
{
    text.Clear();
    if (type != kTypeXML)
        return;
    if (xml->GetTemplate())
        text = xml->GetTemplate()->GetName();
    else
        GetDocumentText(*xml, text);
}

void AIVariable::SetXMLText(const String &text)
{
    SetType(kTypeXML);
    if (type != kTypeXML || text.IsEmpty())
        return;
    ForgetPartHandles(xml);
    if (text.Find("<", 0, String::kEndOfText, true, false) >= 0)
    {
        xml->Parse(text.GetBuffer());
        return;
    }
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (Resource *xmlTemplate = factory ? factory->GetResource(kResourceXMLTemplate, text) : nullptr)
    {
        xml->SetTemplate(xmlTemplate);
        xmlTemplate->Release();
    }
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
