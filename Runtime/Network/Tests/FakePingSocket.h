#pragma once

#include "Runtime/Network/PingTime.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The ping worker's socket as tests see it, installed while it lives: the
// worker gets a UDP socket whose connect goes to a responder on 127.0.0.1
// (ICMP datagram sockets need a permission the test machine lacks). The
// responder echoes each request while answering is on and keeps silent
// otherwise; it records the requests and the addresses the worker asked for.
class FakePingSocket final : public PingSocketOpener
{
public:
    explicit FakePingSocket(bool answering) : m_Answering(answering)
    {
        m_Responder = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(local);
        bind(m_Responder, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        getsockname(m_Responder, reinterpret_cast<sockaddr*>(&local), &length);
        m_ResponderAddress = local;
        timeval timeout{0, 20000};
        setsockopt(m_Responder, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        m_Thread = std::thread([this] { Serve(); });
        SetPingSocketOpener(this);
    }
    ~FakePingSocket()
    {
        SetPingSocketOpener(nullptr);
        m_Stop = true;
        m_Thread.join();
        close(m_Responder);
    }
    FakePingSocket(const FakePingSocket&) = delete;
    FakePingSocket& operator=(const FakePingSocket&) = delete;

    int OpenSocket() override { return socket(AF_INET, SOCK_DGRAM, 0); }
    int ConnectSocket(int fd, const sockaddr_in& target) override
    {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &target.sin_addr, text, sizeof(text));
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Targets.push_back(text);
        }
        return connect(fd, reinterpret_cast<const sockaddr*>(&m_ResponderAddress), sizeof(m_ResponderAddress));
    }

    std::vector<std::vector<uint8_t>> Requests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    std::vector<std::string> Targets()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Targets;
    }

private:
    void Serve()
    {
        while (!m_Stop)
        {
            uint8_t buffer[256];
            sockaddr_in sender{};
            socklen_t length = sizeof(sender);
            const ssize_t received =
                recvfrom(m_Responder, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&sender), &length);
            if (received <= 0)
                continue;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Requests.emplace_back(buffer, buffer + received);
            }
            if (m_Answering)
                sendto(m_Responder, buffer, size_t(received), 0, reinterpret_cast<sockaddr*>(&sender), length);
        }
    }

    const bool m_Answering;
    int m_Responder = -1;
    sockaddr_in m_ResponderAddress{};
    std::atomic<bool> m_Stop{false};
    std::mutex m_Mutex;
    std::vector<std::vector<uint8_t>> m_Requests;
    std::vector<std::string> m_Targets;
    std::thread m_Thread;
};
