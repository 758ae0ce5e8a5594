// The script value: nil, number, string, boolean, table, object reference, hash table or xml.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/TextKey.h"

class File;
class Object;
class String;
class XMLObject;

// A plain value without a virtual table that owns its payload (string buffer, table, hash
// table, xml document) and copies it deeply. Arrays may move it as raw bytes. A zeroed
// value is nil. Numbers and booleans are set in place: SetType, then `number` or
// `boolean`. A table, hash table or xml value always holds its container: when the
// container cannot be allocated the value stays nil.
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
    // The most tables a value read from a stream may nest one inside another. Nine bytes
    // make a level, so a crafted file could otherwise nest deeper than any recursive walk
    // of the value (copy, write, compare) can go; real games stay within a few levels.
    static constexpr u32 kMaxStreamDepth = 256;
    // The most containers (tables and hash tables) a value may hold one inside another,
    // itself included: what a stream carries. The script functions and native callbacks
    // that store values refuse to nest deeper, so that every walk that recurses through a
    // value stays within this many levels. Freeing does not recurse (but for a container
    // whose place in the list of those to free cannot be allocated).
    static constexpr u32 kMaxNesting = kMaxStreamDepth;
    // The most a table or hash table value may hold, counting what every table and hash
    // table nested in it holds: kMaxItems values and kMaxText bytes of strings and keys. A
    // store or a read that would take a value past either is refused whole, as the VM
    // refuses a string past its size. Real games keep a few hundred to some tens of
    // thousands of items in a value (inventories, level grids of 256 x 256 cells, a
    // localisation map of a few megabytes of text); 262,144 items take 4 MB as plain
    // values and about 40 MB as the smallest hash tables, so with its text a value stays
    // near 100 MB at most. Without a bound, tables stored into each other double at each
    // store and a few dozen stores exhaust the machine.
    static constexpr u32 kMaxItems = 262144;
    static constexpr u64 kMaxText = u64(64) << 20;

    // What a value holds, so that a store can tell what it adds without walking it: for a
    // table or hash table the values in it and in every table and hash table nested in
    // it, with the bytes of their strings and keys, and how deep containers nest in it
    // (itself counted; kept as a bound that removals do not lower, see GetNesting for the
    // exact figure); for a string its bytes. Xml documents count as one value each,
    // whatever they hold.
    struct Content
    {
        u64 items = 0;
        u64 text = 0;
        u32 depth = 0;
    };

    class Counts;
    class Table;
    class Hashtable;

    AIVariable() {}
    AIVariable(const AIVariable &other) { Copy(other); }
    ~AIVariable() { SetType(kTypeNil); }
    AIVariable &operator=(const AIVariable &other) { return Copy(other); }

    // No effect when the type is unchanged (the content stays). Otherwise frees the
    // payload, clears both payload words and creates the empty container of a table, hash
    // table or xml value. The reserved fields are not touched.
    void SetType(u8 newType);
    // The value becomes a string holding a copy of `text`; a text of stored length 0 or 1
    // is kept as length 0 without a buffer. A buffer of the same length is reused; when a
    // new one cannot be had the value is the empty string.
    void SetString(const String &text);
    // The value becomes a string of the first `count` characters of `text`, which needs no
    // NUL of its own; the buffer is reused when the length is unchanged.
    void SetStringCharacters(const char *text, u32 count);
    // The three setters below refill the container a value of their type already holds
    // (its address stays, so handles to it stay valid) and create one otherwise. The
    // source may be the container itself, which then keeps its content, or lie anywhere
    // inside the value. The value keeps its reserved fields.
    // The value becomes a table of deep copies of `items`, in order; an item that cannot
    // be appended is left out.
    void SetTable(const Table &items);
    // The value becomes a hash table holding a deep copy of `source`.
    void SetHashtable(const Hashtable &source);
    // The value becomes an xml value holding a copy of `document`: built again from the
    // same template when it was built from one, copied node by node otherwise.
    void SetXML(const XMLObject &document);
    // Becomes a deep copy of `other` with its reserved fields. Safe when `other` lives in
    // this value's own table or hash table. An object reference is resolved: the copy
    // designates the object's current scene, or is empty when the object is gone.
    AIVariable &Copy(const AIVariable &other);
    // Deep equality. Two nil values are equal. Two xml values are equal when their
    // documents write out the same text (a document that cannot be written counts as the
    // empty text), whatever templates they were built from.
    bool Equals(const AIVariable &other) const;

    // The xml text form that streams and model files carry: a text holding a '<' is parsed
    // as a document, any other non-empty text names the XML template the document is built
    // from (an empty document when it cannot be loaded). The value becomes an xml value.
    void SetXMLText(const String &text);
    // The text SetXMLText reads back: the template's name for a document built from one,
    // otherwise the document as text (empty for a document whose last parse failed).
    // "" for a value that is not xml.
    void GetXMLText(String &text) const;

    // Object references hold the object's scene ID (0 without a scene) and its ID; they
    // never keep the object alive. Null stores an empty reference.
    void SetObject(Object *object);
    // The object the reference designates in the kernel's current game; null without a
    // game, for an empty reference or for a destroyed object.
    Object *GetObject() const;
    // The containers (tables and hash tables) nested in the value, itself included: the
    // length of its longest chain of them, 0 for a value that is none. The count stops
    // once it passes `limit` (the answer is then some number above it), so the walk goes
    // at most limit + 1 levels deep whatever the value holds.
    u32 GetNesting(u32 limit = kMaxNesting) const;
    // The same for a container's items, the container itself counted.
    static u32 GetNesting(const Table &table, u32 limit = kMaxNesting);
    static u32 GetNesting(const Hashtable &table, u32 limit = kMaxNesting);

    // What the value holds, as its table or hash table keeps it (see Table); O(1).
    Content GetContent() const;
    // What a value with `content` brings into a container as one of its items: itself too.
    static Content AsItem(const Content &content);

    // Empties every reference to `object` held here or nested in tables and hash tables:
    // a runtime object's whatever scene they stored, a scene object's only while the
    // object is still in a scene of the stored ID.
    void ClearObjectReferences(Object *object);

    // The stream form: the type byte, then by type the f32, the String, the byte, the
    // items (a u32 count, then each item in a chunk) or the xml text (a template's name
    // for a document built from one). Nil, object and hash table values write the type
    // byte only. Always true.
    bool Write(File &file) const;
    // The stream form without its type byte: what follows the type in files that store
    // the type apart (the AI model file).
    void WritePayload(File &file) const;
    // Reads a value written by Write into this value. Item counts are bounded by the bytes
    // present before anything is reserved; a table item whose chunk does not open is
    // skipped. Object references read back empty, hash tables empty. A table item that
    // reads past the end of its chunk, tables nested deeper than kMaxStreamDepth, or a
    // value past kMaxItems or kMaxText, fail the read: a warning, the value is nil, the
    // file is moved past the value as its chunks frame it, and false is returned. So a
    // read never creates more values, or more memory, than the bytes it reads can describe.
    bool Read(File &file);
    // Moves the file past one stream value without storing it and without allocating;
    // false when the file ends inside the value.
    static bool Skip(File &file);
    // Reads the bytes WritePayload writes for the type the value has (set it first with
    // SetType), within the bytes before `end`. False as Read, with the value nil; the
    // cursor then stands where reading stopped, so the caller's chunk puts it back in place.
    bool ReadPayload(File &file, u32 end);

    u8 type = kTypeNil;
    // Copied along by Copy, interpreted by the owners of environment variables.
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
    // Frees the table or hash table payload with every container nested in it, without
    // recursion; the value is left with its type and no payload.
    void FreeContainers();
    // A string value with a buffer of `length` bytes (the NUL counted; 1 counts as 0).
    void ResizeStringBuffer(u32 length);
    void SetStringBytes(u32 length, const char *text);
    // Fills this nil value with a deep copy of `other`'s type and payload.
    void CopyPayloadFrom(const AIVariable &other);
    // Frees this value's payload and takes over `built`'s type and payload, which leaves
    // `built` nil; the reserved fields stay.
    void TakePayload(AIVariable &built);
    enum ReadResult : u8
    {
        kReadDone,
        kReadOverrun,  // an item read past the end of its chunk
        kReadTooDeep,  // tables nested deeper than kMaxStreamDepth
        kReadTooLarge, // a table value past kMaxItems or kMaxText
    };
    // `depth` counts the tables around the value; `end` is where the enclosing item's
    // chunk (or, for the outermost value, the file) ends.
    // `read` counts what the tables of the outermost value took so far.
    ReadResult ReadValue(File &file, u32 depth, u32 end, Content &read);
    // The bytes after the type byte, for the value's type.
    ReadResult ReadPayloadAt(File &file, u32 depth, u32 end, Content &read);
    static void LogDropped(ReadResult result);
    ReadResult ReadTable(File &file, u32 depth, u32 end, Content &read);
};

// The Content of a table or hash table, kept up to date as it changes so that no store has
// to walk what it holds. A container counts its items' Content as they stood when it last
// counted them: every change of an item (a store into it, or a change of a table or hash
// table nested in it) is handed up by whoever makes it through Recount, so that the
// containers holding the item count it anew. The script functions that change a value
// through a handle do this for every container between it and the outermost value.
class AIVariable::Counts
{
  public:
    // What the items hold, as counted.
    const Content &GetContent() const { return content; }
    // An item counted as `before` now holds `after` (both AsItem figures): the count takes
    // the difference. The depth only grows.
    void Recount(const Content &before, const Content &after);
    // Sets the depth to the exact figure a walk found.
    void SetDepth(u32 depth) { content.depth = depth; }

  protected:
    Counts() { content.depth = 1; }
    // An item with `keyBytes` bytes of key comes in or goes.
    void Count(const AIVariable &item, u32 keyBytes = 0);
    void Uncount(const AIVariable &item, u32 keyBytes = 0);
    // Counts `items` afresh, with the bytes of `keys` when given.
    void CountAll(const AIVariable *items, u32 count, const TextKey *keys = nullptr);

    Content content;
};

// A table value's items. Add and AddEmpty append items the count does not include yet
// (other packages append strings and numbers this way); Settle counts them. The other
// changes keep the count as they go.
class AIVariable::Table : public Array<AIVariable, kMemAI>, public AIVariable::Counts
{
  public:
    // Counts the items appended since the last count; those from `end` on, when given,
    // stay waiting.
    void Settle(u32 end = 0xFFFFFFFFu);

    // Array's own operations, keeping the count.
    void Copy(const Table &source);
    void Swap(Table &other);
    bool InsertAt(u32 index, const AIVariable &item);
    void RemoveAt(u32 index);
    void Clear(bool freeMemory);

  private:
    // Items before this index are counted.
    u32 counted = 0;
};

// A hash table value's entries; every change of the entries keeps the count, which takes
// the keys' bytes too. Keys hold short texts inline, so a lookup's binary search stays
// inside the key array.
class AIVariable::Hashtable : public SortedHashTable<TextKey, AIVariable, kMemAI>, public AIVariable::Counts
{
  public:
    bool Add(const TextKey &key, const AIVariable &value) override;
    bool AddKey(const TextKey &key) override;
    void RemoveAt(u32 index) override;
    void Clear(bool freeMemory) override;
    bool Copy(const HashTable<TextKey, AIVariable, kMemAI> &other) override;
    void Swap(Hashtable &other);
};
