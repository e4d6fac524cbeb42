/*
 * Handles a single exchange on a background thread: the constructor opens the listener and starts
 * Serve, which accepts once, reads the request, replies and closes. The request text is shared
 * without a lock, so a test should read it only after its transfer has ended.
 */
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// A server on a loopback port that answers one connection with a fixed reply
// after reading the request's head and the body it announces.
class OneReplyServer
{
public:
    explicit OneReplyServer(std::string reply) : m_Reply(std::move(reply))
    {
        m_Listener = socket(AF_INET, SOCK_STREAM, 0);
        // Port zero lets the system choose a free port, which getsockname reports below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(m_Listener, 1), 0);
        socklen_t size = sizeof(address);
        getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~OneReplyServer()
    {
        // Wakes an accept that no client ever answered. If a client is already connected, the join
        // waits for that exchange to end.
        shutdown(m_Listener, SHUT_RDWR);
        m_Thread.join();
        close(m_Listener);
    }

    std::string Url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    // What the client sent; complete once the transfer is done.
    const std::string& Request() const { return m_Request; }

private:
    void Serve()
    {
        const int connection = accept(m_Listener, nullptr, nullptr);
        if (connection < 0)
            return;
        char buffer[4096];
        size_t expected = std::string::npos;
        while (m_Request.size() < expected)
        {
            const ssize_t received = recv(connection, buffer, sizeof(buffer), 0);
            if (received <= 0)
                break;
            m_Request.append(buffer, size_t(received));
            const size_t end = m_Request.find("\r\n\r\n");
            if (end != std::string::npos && expected == std::string::npos)
            {
                // The name is matched in this exact spelling, 16 characters with its blank. A
                // match past the head, or none at all, is not below end and counts as no body.
                // With end at 80 and a length of 5, 89 bytes are expected.
                const size_t length = m_Request.find("Content-Length: ");
                expected = end + 4 + (length < end ? std::stoul(m_Request.substr(length + 16)) : 0);
            }
        }
        if (!m_Reply.empty())
            send(connection, m_Reply.data(), m_Reply.size(), MSG_NOSIGNAL);
        else
            recv(connection, buffer, sizeof(buffer), 0); // silent until the client goes
        close(connection);
    }

    std::string m_Reply;
    std::string m_Request;
    int m_Listener = -1;
    int m_Port = 0;
    std::thread m_Thread;
};
