/*
 * Checks what the host says about the device: its model, identifier, system, processor, memory and
 * fallback fonts. Answers are kept after the first query, so the test that changes the device
 * profile runs in a fresh process and sets the profile before it asks.
 */
#include "Classes/Services/HostDeviceInfo.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/Services/DeviceIdentity.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/FreshProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

TEST(HostDeviceInfo, TextAnswersAreKeptAndTheDeviceIdentifierIsTheVendorIdentifier)
{
    const char* model = HostGetDeviceModel();
    ASSERT_NE(model, nullptr);
    // On two C strings EXPECT_EQ compares addresses, so this proves that the same buffer is
    // returned, not just equal text.
    EXPECT_EQ(HostGetDeviceModel(), model);
    EXPECT_EQ(GetDeviceModel(), model);

    const char* identifier = HostGetDeviceUniqueIdentifier();
    ASSERT_NE(identifier, nullptr);
    EXPECT_STREQ(identifier, HostGetVendorIdentifier());
    // The usual UUID text: 32 hex digits and four hyphens.
    EXPECT_EQ(std::strlen(identifier), 36u);
    EXPECT_EQ(HostGetDeviceUniqueIdentifier(), identifier);

    EXPECT_EQ(GetSystemNameAndVersion(), GetSystemName() + " " + GetSystemVersion());
    EXPECT_GT(GetProcessorCount(), 0);
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
    EXPECT_FALSE(GetProcessorArchitectureName().empty());

    const char* const* fonts = HostGetFallbackFontNames();
    int count = 0;
    // The list has no count and ends with a null pointer; nine names put the last at index 8.
    while (fonts[count] != nullptr)
        ++count;
    EXPECT_EQ(count, 9);
    EXPECT_STREQ(fonts[8], ".LastResort");
}

TEST(HostDeviceInfo, AHardwareAddressIdentifiesTheDeviceByTheDigestOfItsText)
{
    const uint8_t address[6] = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    // The MD5 of "0A:1B:2C:3D:4E:5F": upper-case pairs, colons between them.
    EXPECT_EQ(DeviceIdentifierFromHardwareAddress(address), "38617b92165ebb1f5725b703843c2897");
}

// Before 7.0 the identifier comes from the address of "en0" when the device
// has one (this machine usually has none: then the vendor identifier).
TEST(HostDeviceInfo, BeforeSevenTheDeviceIdentifierIsTheDigestOfTheNetworkAddress)
{
    // The calling process stops here and the new one runs the body, with no identifier kept from
    // another test.
    if (RunTestInFreshProcess())
        return;
    GetDeviceProfile().systemVersion = "6.1";
    GetDeviceProfile().vendorIdentifier = "6A1F0C2E-0000-4000-8000-00000000A001";
    uint8_t address[6];
    // Either branch may apply, depending on whether the machine has that interface, so the
    // expected value is worked out at run time.
    const std::string expected = QueryHardwareAddress("en0", address) ? DeviceIdentifierFromHardwareAddress(address)
                                                                      : GetDeviceProfile().vendorIdentifier;
    const char* identifier = HostGetDeviceUniqueIdentifier();
    ASSERT_NE(identifier, nullptr);
    EXPECT_EQ(identifier, expected);
    GetDeviceProfile().systemVersion = "9.0";
    // Comparing addresses makes this hold even where both versions would give the same text: the
    // identifier was not built again.
    EXPECT_EQ(HostGetDeviceUniqueIdentifier(), identifier) << "kept once known";
}
