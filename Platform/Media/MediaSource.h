#pragma once

// Where this platform layer's media bytes come from: a "file" URL reads the
// file; any other URL is answered only from what the caller serves under
// that URL text (nothing goes to the network), so that tests and backends
// can stand in for streamed media.

#include "Platform/Host/HostError.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The error codes of media loading.
constexpr int kMediaErrorFileNotFound = -1100;
constexpr int kMediaErrorNotServed = -1009;
constexpr int kMediaErrorUnsupportedURL = -1002;
constexpr int kMediaErrorFileTooLarge = -1103;
constexpr int kMediaErrorDecodeFailed = -11821;

// Media files larger than this are not read (a bound of our own).
constexpr size_t kMaxMediaFileBytes = size_t(1) << 30;

// The bytes behind a URL, or nothing with the error.
std::optional<std::vector<uint8_t>> MediaReadURL(const std::string& url, HostError& error);

// Serves the bytes under the URL text from now on; every served URL is
// dropped by MediaStopServingURLs.
void MediaServeURL(const std::string& url, std::vector<uint8_t> bytes);
void MediaStopServingURLs();
