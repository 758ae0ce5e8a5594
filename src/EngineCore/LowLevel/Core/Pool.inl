// Pool: creation, node release and destruction.
#pragma once

template <typename T, u32 category> Pool<T, category>::Pool(u32 nodeCount)
{
    if (nodeCount == 0)
        return;
    nodes = static_cast<Node *>(ArrayBlock::Allocate(nodeCount, sizeof(Node), category,
                                                     "src/EngineCore/LowLevel/Core/Pool.inl", __LINE__));
    if (!nodes)
        return;
    // Plain values need no pass over the block: its pages stay untouched until handed out.
    if constexpr (!std::is_trivially_default_constructible<T>::value)
        for (u32 i = 0; i < nodeCount; ++i)
            new (&nodes[i].value) T;
    if constexpr (AddressPoison::IsActive())
        for (u32 i = 0; i < nodeCount; ++i)
            AddressPoison::Poison(&nodes[i].value, sizeof(T));
    capacity = nodeCount;
}

template <typename T, u32 category> Pool<T, category>::~Pool()
{
    if (nodes)
    {
        for (u32 i = 0; i < capacity; ++i)
            AddressPoison::Unpoison(&nodes[i].value, sizeof(T));
        if constexpr (!std::is_trivially_destructible<T>::value)
            for (u32 i = 0; i < capacity; ++i)
                nodes[i].value.~T();
        ArrayBlock::Release(nodes, sizeof(Node));
    }
    nodes = usedHead = freeHead = nullptr;
    capacity = usedCount = freshIndex = 0;
}

template <typename T, u32 category> bool Pool<T, category>::Free(T *value)
{
    if (usedCount == 0 || !Owns(value))
        return false;
    const u64 offset = u64(reinterpret_cast<u8 *>(value) - reinterpret_cast<u8 *>(nodes));
    Node *node = nodes + offset / sizeof(Node);

    if (node->previous)
        node->previous->next = node->next;
    else
        usedHead = node->next;
    if (node->next)
        node->next->previous = node->previous;

    node->previous = nullptr;
    node->next = freeHead;
    if (freeHead)
        freeHead->previous = node;
    freeHead = node;
    --usedCount;

    if constexpr (!std::is_trivially_destructible<T>::value ||
                  !std::is_trivially_default_constructible<T>::value)
    {
        node->value.~T();
        new (&node->value) T;
    }
    AddressPoison::Poison(&node->value, sizeof(T));
    return true;
}
