#pragma once

// The host's web requests (`iPhoneWWW`), each carried out by a connection
// delegate (WWWConnectionDelegate.h). Every live request is in one registry
// under one mutex from construction until its destructor starts; the
// delegate's reports reach a request only through the handlers below, which
// look it up there first, so a report that comes after the request is gone
// reaches nothing. A download that turns out to be a streamed web file feeds
// a web stream while it arrives.

#include "Runtime/Core/Scripting/WWW.h"

#include <cstdint>

class WebStream;

// The request behind WWW::Create once the host services are registered.
// "http" and "https" URLs (byte comparison: not "HTTP") carry the engine's
// version in "X-Orvex-Version", whatever the caller set there. No body, or
// an empty one, makes a GET request.
WWWFactory& GetHostWWWFactory();

// The web stream a request feeds; null until its bytes start a web file,
// and for every other download.
WebStream* GetRequestWebStream(WWW& request);

// The engine-side handlers the connection delegate reports to; `request` is
// the engine request as an opaque handle.
// A status outside 200 to 299: the request is done, its error "<status>: <text>".
void WWWResponseError(void* request, int status, const char* statusText);
// The answer arrived; `headerText` is null for an answer that is not HTTP.
void WWWResponseReceived(void* request, int status, uint64_t expectedLength, const char* headerText);
void WWWFailed(void* request, const char* error);
void WWWDataProgress(void* request, uint64_t received, uint64_t expectedLength);
void WWWFinished(void* request);
void WWWUploadProgress(void* request, uint64_t written, uint32_t expected);
