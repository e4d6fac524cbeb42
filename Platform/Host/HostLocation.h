#pragma once

// What the location service reports. Nothing in this system starts one: the
// records exist for the location delegate, which is built complete.
struct HostLocation
{
    // Seconds since 1970.
    double timestamp = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double horizontalAccuracy = 0.0;
    double verticalAccuracy = 0.0;
};

struct HostHeading
{
    // Degrees.
    double magneticHeading = 0.0;
    double trueHeading = 0.0;
    // The raw magnetometer vector along the device's axes.
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // Seconds since 1970.
    double timestamp = 0.0;
};
