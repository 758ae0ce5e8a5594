// RendererShadowManager: the renderer's dynamic shadows.
#pragma once

class RendererShadowManager
{
  public:
    RendererShadowManager();
    ~RendererShadowManager();
    RendererShadowManager(const RendererShadowManager &) = delete;
    RendererShadowManager &operator=(const RendererShadowManager &) = delete;

    void SetEnabled(bool enable) { enabled = enable; }
    bool IsEnabled() const { return enabled; }

  private:
    bool enabled;
};
