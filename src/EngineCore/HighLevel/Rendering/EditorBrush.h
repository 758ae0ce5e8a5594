// EditorBrush: the base of a terrain tool's brush object (brush shape 5), which the scene
// editor state owns and destroys through the virtual destructor.
#pragma once

#include <cstddef>

// Brushes come from the engine allocator (QEL_NEW) and are destroyed with delete through
// this base, which frees them with their own class's size.
class EditorBrush
{
  public:
    EditorBrush() = default;
    virtual ~EditorBrush() = default;
    EditorBrush(const EditorBrush &) = delete;
    EditorBrush &operator=(const EditorBrush &) = delete;
    static void operator delete(void *block, std::size_t size);
};
