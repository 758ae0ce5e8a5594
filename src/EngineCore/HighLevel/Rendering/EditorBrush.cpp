// EditorBrush: brushes go back to the engine allocator with their own class's size.
#include "EngineCore/HighLevel/Rendering/EditorBrush.h"

#include "EngineCore/LowLevel/Core/Memory.h"

void EditorBrush::operator delete(void *block, std::size_t size)
{
    Memory::Free(block, (u32)size);
}
