// A 64 MiB download from a loopback server: by the engine's web request (the
// loading thread, the hand-over to the main run loop, the delegate's buffer)
// against plain libcurl writing into a vector on the calling thread.

#include "Benchmarks/BenchmarkRatios.h"
#include "Classes/Services/WebRequest.h"
#include "Platform/Host/HostRunLoop.h"
#include "TestSupport/LoopbackHttpServer.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// 64 * 1,048,576 = 67,108,864 bytes; the response header and both completeness checks use the same
// constant.
constexpr size_t kBodyBytes = size_t(64) << 20;

LoopbackHttpServer& GetServer()
{
    // The whole response, header and body, is built once on first use and shared by both
    // benchmarks, so neither times its construction.
    static LoopbackHttpServer server(
        std::make_shared<const std::string>("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodyBytes) +
                                            "\r\nConnection: close\r\n\r\n" + std::string(kBodyBytes, 'w')));
    return server;
}

void BM_WWWDownload(benchmark::State& state)
{
    SetWWWFactory(&GetHostWWWFactory());
    const std::string url = GetServer().Url("/large");
    HostRunLoop& loop = GetMainRunLoop();
    for (auto _ : state)
    {
        WWW* request = WWW::Create(url, nullptr, {});
        while (!request->IsDone())
        {
            // This thread plays the main thread: unless it runs the loop, what the loading thread
            // hands over is never processed and the request does not finish. The yield gives the
            // loading and server threads a chance to run.
            loop.RunPass(loop.Now());
            std::this_thread::yield();
        }
        // Size and error are read before Release, after which the request must not be touched.
        if (request->GetSize() != kBodyBytes || request->GetError() != nullptr)
            state.SkipWithError("the download came out wrong");
        request->Release();
    }
    SetWWWFactory(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
}

// libcurl delivers the body in many pieces and treats a return value other than size * count as a
// write error that ends the transfer.
size_t AppendToVector(char* data, size_t size, size_t count, void* user)
{
    auto& body = *static_cast<std::vector<uint8_t>*>(user);
    body.insert(body.end(), data, data + size * count);
    return size * count;
}

void BM_PlainLibcurl(benchmark::State& state)
{
    const std::string url = GetServer().Url("/large");
    for (auto _ : state)
    {
        // A new vector each round, with nothing reserved, so its growth is part of the measured
        // time.
        std::vector<uint8_t> body;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToVector);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != kBodyBytes)
            state.SkipWithError("the download came out wrong");
        curl_easy_cleanup(easy);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodyBytes));
}
} // namespace

// Much of the work happens on other threads or in waiting for the socket, which the calling
// thread's CPU time would miss, so both benchmarks go by wall-clock time.
BENCHMARK(BM_WWWDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    StartTestEnvironment({});
    return RunBenchmarksWithRatios(argc, argv, "64 MiB loopback download", {{"BM_WWWDownload", "BM_PlainLibcurl"}});
}
