#pragma once

// The ad manager over recording stand-ins of the native bridges' entry
// points, on the authored tables' fresh player data: each entry point logs
// "<entry point> <arguments>", the device's network and generation are the
// test's, and the bridges' answers go through the script message queue as
// the bridges send them, delivered when the test says.

#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Tests/FlowTestSupport.h"

#include <string>
#include <vector>

namespace GameTests
{
class ScriptedDevice final : public DeviceFacts
{
public:
    int32_t GetDeviceGeneration() override { return generation; }
    std::string GetDeviceUniqueIdentifier() override { return "6A1F0C2E-DEVICE-ONE"; }
    int32_t GetInternetReachability() override { return reachability; }

    int32_t generation = 0;
    // A local network.
    int32_t reachability = 2;
};

// The recording stand-ins of the bridges' entry points while it lives, for
// fixtures other than AdTest, which installs them itself.
class BridgeStandInScope
{
public:
    BridgeStandInScope();
    ~BridgeStandInScope();
    // What the bridges were asked since the last call.
    static std::vector<std::string> TakeCalls();
};

class AdTest : public FlowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A started manager with a value of its own in every setting.
    Game::AdManager* AddManager();
    // What the bridges were asked since the last call.
    std::vector<std::string> TakeBridgeCalls();
    // A bridge's answer, delivered with the next Deliver.
    static void Answer(const char* method, const char* argument);
    static void Deliver();
    Game::PlayerData* Player() { return Game::RuntimeData::get_PlayerData(); }

    ScriptedDevice m_Network;
};
} // namespace GameTests
