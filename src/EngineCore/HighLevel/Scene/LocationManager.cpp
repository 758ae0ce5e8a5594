// LocationManager: support, enabling, the last known values and the back end's setters.
#include "EngineCore/HighLevel/Scene/LocationManager.h"

namespace
{
// What the heading getters give while there is no heading.
const f32 kNoHeading = -1.0f;
} // namespace

// Both headings start at -1 rather than 0, so a heading of 0 stays distinct from having none.
LocationManager::LocationManager()
    : latitude(0.0f), longitude(0.0f), altitude(0.0f), heading(kNoHeading), trueHeading(kNoHeading),
      probed(0), locationSupported(0), headingSupported(0), locationEnabled(0),
      headingEnabled(0), firstWordPair{0, 0}, secondWordPair{0, 0}
{
}

LocationManager::~LocationManager()
{
    probed = 0;
}

void LocationManager::Probe()
{
    // Support flags set before the first probe are overwritten with 0 below; those set afterwards
    // survive, because later calls return here.
    if (probed)
        return;
    locationSupported = 0;
    headingSupported = 0;
    probed = 1;
}

bool LocationManager::IsLocationSupported()
{
    Probe();
    return locationSupported != 0;
}

bool LocationManager::IsHeadingSupported()
{
    Probe();
    return headingSupported != 0;
}

// The unnamed argument is ignored, so true and false get the same answer; only the constructor
// writes the flag.
bool LocationManager::EnableLocationUpdates(bool)
{
    Probe();
    return locationEnabled != 0;
}

bool LocationManager::EnableHeadingUpdates(bool)
{
    Probe();
    return headingEnabled != 0;
}

void LocationManager::GetLastKnownLocation(f32 &outLatitude, f32 &outLongitude, f32 &outAltitude) const
{
    // One test decides all three outputs, so a caller never gets a mix of stored and zero
    // coordinates.
    const bool known = locationEnabled != 0;
    outLatitude = known ? latitude : 0.0f;
    outLongitude = known ? longitude : 0.0f;
    outAltitude = known ? altitude : 0.0f;
}

f32 LocationManager::GetLastKnownHeading() const
{
    return headingEnabled ? heading : kNoHeading;
}

f32 LocationManager::GetLastKnownTrueHeading() const
{
    return headingEnabled ? trueHeading : kNoHeading;
}

// Stores without looking at locationEnabled: after SetLocation(10, 20, 5) with the flag at 0,
// GetLastKnownLocation still gives 0, 0, 0.
void LocationManager::SetLocation(f32 newLatitude, f32 newLongitude, f32 newAltitude)
{
    latitude = newLatitude;
    longitude = newLongitude;
    altitude = newAltitude;
}

// Neither value is wrapped or range-checked: 370 is kept as 370.
void LocationManager::SetHeading(f32 newHeading, f32 newTrueHeading)
{
    heading = newHeading;
    trueHeading = newTrueHeading;
}

void LocationManager::SetFirstWordPair(u32 first, u32 second)
{
    firstWordPair[0] = first;
    firstWordPair[1] = second;
}

void LocationManager::SetSecondWordPair(u32 first, u32 second)
{
    secondWordPair[0] = first;
    secondWordPair[1] = second;
}
