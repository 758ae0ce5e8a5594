// LocationManager: the device's location and heading, owned by the kernel.
#pragma once

class LocationManager
{
  public:
    LocationManager();
    ~LocationManager();
    LocationManager(const LocationManager &) = delete;
    LocationManager &operator=(const LocationManager &) = delete;

    // Once per kernel frame; there is no location service on this platform.
    void Update() {}
};
