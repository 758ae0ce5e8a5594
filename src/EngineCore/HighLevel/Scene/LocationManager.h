// LocationManager: the device's last known location and compass heading, owned by the kernel.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The record a platform back end would fill through the setters. This platform has no
// location or heading service: the first question about support records both as
// unsupported, requests to enable updates are refused, and the getters give their empty
// values (location 0, 0, 0, headings -1). Main thread only.
class LocationManager
{
  public:
    LocationManager();
    // Forgets that support was decided.
    ~LocationManager();
    LocationManager(const LocationManager &) = delete;
    LocationManager &operator=(const LocationManager &) = delete;

    // Decides support once: neither location nor heading.
    void Probe();
    bool IsLocationSupported();
    bool IsHeadingSupported();
    // The request is refused: the answer is the enabled flag, which stays false.
    bool EnableLocationUpdates(bool enable);
    bool EnableHeadingUpdates(bool enable);
    bool IsLocationEnabled() const { return locationEnabled != 0; }
    bool IsHeadingEnabled() const { return headingEnabled != 0; }

    // The stored values while updates are enabled; otherwise 0, 0, 0 and -1.
    void GetLastKnownLocation(f32 &outLatitude, f32 &outLongitude, f32 &outAltitude) const;
    f32 GetLastKnownHeading() const;
    f32 GetLastKnownTrueHeading() const;

    // For a platform back end; nothing in the player calls them.
    void SetLocation(f32 newLatitude, f32 newLongitude, f32 newAltitude);
    void SetHeading(f32 newHeading, f32 newTrueHeading);
    void SetLocationSupported(u8 supported) { locationSupported = supported; }
    void SetHeadingSupported(u8 supported) { headingSupported = supported; }
    // Two word pairs that are stored and read by nothing.
    void SetFirstWordPair(u32 first, u32 second);
    void SetSecondWordPair(u32 first, u32 second);

    // Once per kernel frame; nothing arrives on this platform.
    void Update() {}

  private:
    f32 latitude;
    f32 longitude;
    f32 altitude;
    f32 heading;
    f32 trueHeading;
    u8 probed;
    u8 locationSupported;
    u8 headingSupported;
    u8 locationEnabled;
    u8 headingEnabled;
    u32 firstWordPair[2];
    u32 secondWordPair[2];
};
