#pragma once

// What the bridges share: their texts as the services take them and their
// answers to the script object "ADManager".

#include "Classes/Engine/EngineEntryPoints.h"

#include <string>

inline constexpr const char* kAdManagerObjectName = "ADManager";
inline constexpr const char* kAnswerOk = "ok";
inline constexpr const char* kAnswerFail = "fail";
inline constexpr const char* kAnswerNoVideo = "novideo";

// A text an entry point received; null counts as empty.
inline std::string BridgeText(const char* text)
{
    return text != nullptr ? text : "";
}

inline void SendBridgeAnswer(const char* method, const char* argument)
{
    PluginSendMessage(kAdManagerObjectName, method, argument);
}
