// Pool: one block of equal nodes, each holding a ready-constructed value, handed out and
// taken back through a free list and a used list.
#pragma once

#include "EngineCore/LowLevel/Core/AddressPoison.h"
#include "EngineCore/LowLevel/Core/Array.h"

// Values are default-constructed in place when the pool is created, destroyed and
// constructed afresh when their node is given back (so every free node holds a value in
// its initial state), and destroyed when the pool goes. A value type therefore needs a
// constructor that turns raw storage into its initial state and a destructor that
// releases what it holds and leaves the storage to the pool. In sanitizer builds the values
// of free nodes are poisoned (the links stay readable), so a value used after it was given
// back is reported. Nodes are handed out in block order until each has been out once, then
// the most recently given back first; the nodes never handed out are not linked, so a large
// pool of plain values touches only the memory it has handed out.
template <typename T, u32 category = kMemGeneral> class Pool
{
  public:
    struct Node
    {
        Node *next;
        Node *previous;
        T value;
    };
    static_assert(alignof(Node) <= ArrayBlock::kHeaderSize, "nodes must fit the block header's alignment");

    Node *nodes = nullptr;    // null when the block could not be allocated
    Node *usedHead = nullptr; // most recently handed out; iterate along `next`
    Node *freeHead = nullptr; // the given-back nodes, next to hand out first
    u32 capacity = 0;
    u32 usedCount = 0;
    u32 freshIndex = 0; // nodes from here on were never handed out

    explicit Pool(u32 nodeCount);
    ~Pool();
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    // A constructed value, null when the pool is exhausted.
    T *Alloc()
    {
        Node *node = freeHead;
        if (node)
        {
            freeHead = node->next;
            if (freeHead)
                freeHead->previous = nullptr;
        }
        else if (freshIndex < capacity)
        {
            node = nodes + freshIndex++;
        }
        else
        {
            return nullptr;
        }
        node->previous = nullptr;
        node->next = usedHead;
        if (usedHead)
            usedHead->previous = node;
        usedHead = node;
        ++usedCount;
        AddressPoison::Unpoison(&node->value, sizeof(T));
        return &node->value;
    }

    // False when `value` is not a value this pool has handed out (the caller then owns it as
    // a heap object), or while nothing is in use.
    bool Free(T *value);

    bool Owns(const T *value) const
    {
        const u8 *address = reinterpret_cast<const u8 *>(value);
        const u8 *first = reinterpret_cast<const u8 *>(nodes);
        return nodes && address >= first && address < first + u64(freshIndex) * sizeof(Node);
    }
};

#include "EngineCore/LowLevel/Core/Pool.inl"
