// Script values: payload ownership, deep copies and string storage.
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include <cstring>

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
        if (copy.table && other.table)
            copy.table->Copy(*other.table);
        break;
    case kTypeObject:
        copy.sceneId = other.sceneId;
        copy.objectId = other.objectId;
        break;
    case kTypeHashtable:
        if (copy.hashtable && other.hashtable)
            copy.hashtable->Copy(*other.hashtable);
        break;
    default:
        break;
    }
    SetType(kTypeNil);
    memcpy(static_cast<void *>(this), &copy, sizeof(AIVariable));
    memset(static_cast<void *>(&copy), 0, sizeof(AIVariable));
    return *this;
}
