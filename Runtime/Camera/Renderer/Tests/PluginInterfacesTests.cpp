/*
 * Checks that the plugin registry offers the graphics interface without any set-up by the test,
 * that its device event handlers end up in the global callback list, and that lookups follow the
 * full GUID.
 */
#include "Runtime/Camera/Renderer/PluginInterfaces.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"

#include <gtest/gtest.h>

namespace
{
void DeviceEvent(int) {}
} // namespace

TEST(PluginInterfaces, TheGraphicsInterfaceIsRegisteredAtStartUp)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(registry, nullptr);
    auto* graphics = static_cast<GraphicsPluginInterface*>(registry->FindInterface(kGraphicsPluginInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->QueryRendererCode(), 4);

    CallbackList<GlobalCallbacks::PluginDeviceEventCallback>& events = GetGlobalCallbacks().pluginDeviceEvents;
    graphics->AddDeviceEventHandler(&DeviceEvent);
    // The list is shared by the whole process, so the counts 1 and 0 hold only while nothing else
    // is subscribed.
    EXPECT_EQ(events.GetCount(), 1);
    graphics->RemoveDeviceEventHandler(&DeviceEvent);
    EXPECT_EQ(events.GetCount(), 0);
}

TEST(PluginInterfaces, AGUIDKeepsItsFirstInterfaceAndBothHalvesCount)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    int first = 0;
    int second = 0;
    int other = 0;
    registry->AddInterface({1, 2}, &first);
    // A second interface under a taken GUID is ignored, while {1, 3} is a separate key although
    // its first half matches.
    registry->AddInterface({1, 2}, &second);
    registry->AddInterface({1, 3}, &other);
    EXPECT_EQ(registry->FindInterface({1, 2}), &first);
    EXPECT_EQ(registry->FindInterface({1, 3}), &other);
    EXPECT_EQ(registry->FindInterface({2, 2}), nullptr);
}
