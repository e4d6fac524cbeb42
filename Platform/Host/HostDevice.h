#pragma once

#include "Platform/Host/HostGeometry.h"

#include <string>
#include <string_view>

// The device the host runs on, as the headless backend describes it: model,
// system version and the main screen.
struct HostDeviceProfile
{
    enum Idiom
    {
        kPhone = 0,
        kTablet = 1
    };

    std::string model = "phone";
    Idiom idiom = kPhone;
    std::string systemName = "iOS";
    std::string systemVersion = "9.0";
    // The identifier for the application's vendor, as a UUID text (a session
    // gives one; see the host services' identifier functions for a profile
    // without one).
    std::string vendorIdentifier;
    // Main screen bounds in points (portrait) and its scale factors.
    HostSize screenPoints{375.0, 667.0};
    double scale = 2.0;
    double nativeScale = 2.0;
    // The screen measures the force of touches.
    bool forceTouch = false;
};

// The profile in use; the backend fills it before launch.
HostDeviceProfile& GetDeviceProfile();

// Compares version texts as numbers where both have digits ("10.0" > "9.1",
// "8.0.1" > "8.0"): negative, 0 or positive.
int CompareVersions(std::string_view left, std::string_view right);
// The running system's version is `version` or newer.
bool IsSystemVersionAtLeast(std::string_view version);

// A UUID's text: hexadecimal digits in groups of 8, 4, 4, 4 and 12, joined
// by dashes (36 characters), as vendor identifiers are written.
bool IsUuidText(std::string_view text);
