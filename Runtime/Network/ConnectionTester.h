#pragma once

#include "Platform/Net/NetNatClients.h"
#include "Platform/Net/NetPeer.h"

#include <cstdint>
#include <memory>

class NetworkManager;

// Tells a peer how reachable it is with the help of a connection tester
// service: a NAT type detection, or a test of this server's listen port
// from outside. Owned by the network manager while a test runs.
class ConnectionTester
{
public:
    enum Status
    {
        kError = -2,
        kUndetermined = -1,
        kPublicIPIsConnectable = 2,
        kPublicIPPortBlocked = 3,
        kLimitedNATPunchthroughPortRestricted = 5,
        kLimitedNATPunchthroughSymmetric = 6,
        kNATPunchthroughFullCone = 7,
        kNATPunchthroughAddressRestrictedCone = 8,
    };
    enum TestKind
    {
        kNoTest = 0,
        kNATTypeDetection = 1,
        // Any larger value: the reachability of the listen port.
        kListenPortReachability = 2,
    };
    // The request for a reachability test, with this server's listen port.
    static constexpr uint8_t kReachabilityRequest = 253;
    // The tester's answer that it could not reach the port.
    static constexpr uint8_t kPortBlockedAnswer = 254;
    static constexpr double kTimeoutSeconds = 60.0;

    // Starts the tester's peer and connects it to the tester.
    ConnectionTester(NetworkManager& manager, const NetAddress& tester, int testKind, NetTransportKind transport);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Once a frame: the status after handling what arrived.
    int Update();
    void StartTest();
    // The tester connected back to this peer's listen port.
    void ConnectedBack();

    const NetAddress& GetTesterAddress() const { return m_TesterAddress; }
    int GetTestKind() const { return m_TestKind; }
    NetPeer& GetPeer() { return *m_Peer; }

private:
    // Ends the test with the status.
    void Finish(int status);
    void ReportNATType(uint8_t type);

    NetworkManager& m_Manager;
    int32_t m_Status = kUndetermined;
    int32_t m_TestKind = kNoTest;
    std::unique_ptr<NetPeer> m_Peer;
    NetNatTypeDetectionClient m_NATTypeDetection;
    NetAddress m_TesterAddress;
    double m_StartTime = 0.0;
};
