// The script value: nil, number, string, boolean, table, object reference, hash table or xml.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"

class File;
class Object;
class String;
class XMLObject;

// A plain value without a virtual table that owns its payload (string buffer, table, hash
// table, xml document) and copies it deeply. Arrays may move it as raw bytes. A zeroed
// value is nil. Numbers and booleans are set in place: SetType, then `number` or
// `boolean`.
class AIVariable
{
public:
    enum : u8
    {
        kTypeNil = 0,
        kTypeNumber = 1,
        kTypeString = 2,
        kTypeBoolean = 3,
        kTypeTable = 4,
        kTypeObject = 5,
        kTypeHashtable = 6,
        kTypeXML = 7,
    };

    typedef Array<AIVariable, kMemAI> Table;
    typedef SortedHashTable<String, AIVariable, kMemAI> Hashtable;

    AIVariable() {}
    AIVariable(const AIVariable &other) { Copy(other); }
    ~AIVariable() { SetType(kTypeNil); }
    AIVariable &operator=(const AIVariable &other) { return Copy(other); }

    // No effect when the type is unchanged. Otherwise frees the payload, clears both
    // payload words and creates the empty container of a table or hash table (the
    // pointer stays null when memory runs out).
    void SetType(u8 newType);
    // The value becomes a string holding a copy of `text`; a text of stored length 0 or 1
    // is kept as length 0 without a buffer. A buffer of the same length is reused.
    void SetString(const String &text);
    // The value becomes a table holding deep copies of `items`, in order.
    void SetTable(const Table &items);
    // The value becomes an xml value holding a copy of `document`: one built from a
    // template is built again from it.
    void SetXML(const XMLObject &document);
    // Becomes a deep copy of `other` with its reserved fields. Safe when `other` lives in
    // this value's own table or hash table. Object references copy their identifiers.
    AIVariable &Copy(const AIVariable &other);

    // Object references hold the object's scene ID (0 without a scene) and its ID; they
    // never keep the object alive. Null stores an empty reference.
    void SetObject(Object *object);
    // The object the reference designates in the kernel's current game; null without a
    // game, for an empty reference or for an object whose destruction is pending.
    Object *GetObject() const;
    // Empties every reference to `object` held here or nested in tables and hash tables.
    void ClearObjectReferences(Object *object);
    // Re-resolves every reference held here or nested: a live object's current scene and
    // ID, an empty reference for one that is gone.
    void ResolveObjectReferences();

    // The stream form: the type byte, then by type the f32, the String, the byte, the
    // items (a count, then each item in a chunk) or the xml text. Nil, object and hash
    // table values write the type byte only. Always true.
    bool Write(File &file) const;
    // Reads a value written by Write into this value. Counts are bounded by the bytes
    // present; a table item whose chunk does not open is skipped. Always true.
    bool Read(File &file);
    // Moves the file past one stream value without storing it and without allocating;
    // false when the file ends inside the value.
    static bool Skip(File &file);

    u8 type = kTypeNil;
    u8 reserved1 = 0;
    u16 reserved2 = 0;
    // First payload word.
    union
    {
        u32 stringLength = 0; // counts the terminating NUL; 0 for the empty string
        f32 number;
        u8 boolean;  // 0 false, anything else true
        u32 sceneId; // object reference: the object's scene when stored, 0 for none
    };
    // Second payload word (pointer-sized).
    union
    {
        char *stringBuffer = nullptr; // from the StringManager, null for the empty string
        Table *table;
        Hashtable *hashtable;
        XMLObject *xml;
        u32 objectId; // object reference: 0 is an empty reference
    };

private:
    void SetStringBytes(u32 length, const char *text);
};
