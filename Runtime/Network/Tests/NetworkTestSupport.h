#pragma once

#include "Platform/Net/NetPeer.h"
#include "Runtime/Network/NetworkManager.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

// Network managers made from code, destroyed after each test, and a probe
// game object that records every message the networking broadcasts into
// SceneLog() as "probe:<message> <argument>".
class NetworkTest : public SceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    NetworkManager& MakeManager();
    // A packet as the peer delivers it.
    static NetPacket MakePacket(const std::vector<uint8_t>& bytes, NetAddress from = NetAddress{0x7F000001u, 4000});
    // The bytes a stream holds.
    static std::vector<uint8_t> BytesOf(const BitStream& stream)
    {
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }
    // A server on the loopback transport with one client registered at the
    // address by its request packet: player 1, owner of view IDs below 100.
    NetworkManager& MakeServerWithClient(const NetAddress& client);
    // The messages recorded so far.
    static std::vector<std::string> Messages() { return SceneLogWith("On"); }

    // Runs both managers' frame updates until the condition holds or a few seconds pass.
    template<class Condition>
    static bool UpdateUntil(NetworkManager& a, NetworkManager& b, Condition condition)
    {
        const uint32_t start = NetKitGetTimeMs();
        while (!condition())
        {
            if (NetKitGetTimeMs() - start > 3000)
                return false;
            a.NetworkUpdate();
            b.NetworkUpdate();
        }
        return true;
    }

private:
    std::vector<NetworkManager*> m_Managers;
};
