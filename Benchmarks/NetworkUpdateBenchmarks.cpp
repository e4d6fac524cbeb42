// The network manager's frame update on 10,000 waiting packets (internal
// pings, which the dispatch ignores) against the peer's own receive and
// release of the same packets: the cost the manager adds per packet.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
// Both benchmarks connect a sending peer to a receiving one over the loopback transport, queue a
// batch of pings with the timer paused, and time how the batch is taken in. One drains the
// receiving peer by hand; the other lets a NetworkManager that owns the receiving peer do so in
// its update. ConnectTo must succeed first, and a failed setup skips the benchmark with an error.
// Large batches also spread the overhead of pausing and resuming the timer over many packets.
constexpr int kPings = 10000;

// Connects the sender to the receiving peer over the in-process loopback.
bool ConnectTo(NetPeer& sender, NetPeer& receiver)
{
    // The receiver must already be started, since its port is read here. If either call fails, no
    // polling takes place.
    if (!sender.Startup(1, 0, kNetTransportLoopback) ||
        !sender.Connect("127.0.0.1", receiver.GetInternalID().port, "", 0, 3, 500))
        return false;
    // The wait is bounded by rounds, not by time, and does not sleep. Both peers are polled in
    // each round, because the handshake needs the receiver to process its side too.
    for (int i = 0; i < 1000; ++i)
    {
        if (NetPacket* packet = receiver.Receive())
            receiver.DeallocatePacket(packet);
        if (NetPacket* packet = sender.Receive())
        {
            // The first packet the sender gets decides the result: anything but an acceptance
            // counts as failure. The byte is read before the packet is handed back to its peer.
            const bool accepted = packet->bytes[0] == kNetConnectionRequestAccepted;
            sender.DeallocatePacket(packet);
            return accepted;
        }
    }
    return false;
}

void SendPings(NetPeer& sender, const NetAddress& target)
{
    const uint8_t ping[] = {kNetInternalPing};
    for (int i = 0; i < kPings; ++i)
        sender.Send(ping, sizeof(ping), kNetPriorityHigh, kNetUnreliable, 0, target, false);
}

void PeerReceiveAndRelease(benchmark::State& state)
{
    NetPeer receiver, sender;
    if (!receiver.Startup(4, 0, kNetTransportLoopback))
    {
        state.SkipWithError("no port");
        return;
    }
    // Set before ConnectTo, so that the receiver has room for the sender's request.
    receiver.SetMaximumIncomingConnections(4);
    if (!ConnectTo(sender, receiver))
    {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        SendPings(sender, receiver.GetInternalID());
        state.ResumeTiming();
        int received = 0;
        // Draining until Receive returns null leaves the queue empty for the next batch. Each
        // packet goes back to the peer that delivered it.
        while (NetPacket* packet = receiver.Receive())
        {
            ++received;
            receiver.DeallocatePacket(packet);
        }
        benchmark::DoNotOptimize(received);
    }
    state.SetItemsProcessed(state.iterations() * kPings);
}

void NetworkManagerUpdate(benchmark::State& state)
{
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectOfClass(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Comes before InitializeServer so that the server starts on the same transport ConnectTo uses
    // for the sender.
    manager->SetTransportKind(kNetTransportLoopback);
    NetPeer sender;
    // The connection is attempted only once the server is running, as the second test is skipped
    // when the first fails.
    if (!manager->InitializeServer(4, 0) || !ConnectTo(sender, manager->GetPeer()))
    {
        state.SkipWithError("no connection");
        DeleteObject(manager);
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        SendPings(sender, manager->GetPeer().GetInternalID());
        state.ResumeTiming();
        manager->NetworkUpdate();
    }
    state.SetItemsProcessed(state.iterations() * kPings);
    // The manager is created on each entry to this function, so both this path and the error path
    // delete it.
    DeleteObject(manager);
}
} // namespace

int main(int argc, char** argv)
{
    // The network classes must be registered before NetworkManagerUpdate can create a manager by
    // its class ID.
    StartTestEnvironment({.registerProgram = [] { RegisterNetwork(); }});
    benchmark::RegisterBenchmark("PeerReceiveAndRelease", PeerReceiveAndRelease)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("NetworkManagerUpdate", NetworkManagerUpdate)->Unit(benchmark::kMicrosecond);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the peer's receive and release",
                                   {{"NetworkManagerUpdate", "PeerReceiveAndRelease"}});
}
