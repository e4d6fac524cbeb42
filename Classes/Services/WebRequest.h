#pragma once

// The host's web requests: downloads through the platform's URL loading. A
// download that turns out to be a streamed web file feeds a web stream while
// it arrives.

#include "Classes/WWW.h"

class WebStream;

// The request behind WWW::Create once the host services are registered.
WWWFactory& GetHostWWWFactory();

// The web stream a request feeds; null until its bytes start a web file,
// and for every other download.
WebStream* GetRequestWebStream(WWW& request);
