#pragma once

#include "Runtime/Core/Log/LogAssert.h"

// The text module's errors and warnings: through the engine log, without a
// file or a context object.
inline void ReportTextError(const char* message)
{
    ReportMessage(message, 0, "", 0, kLogModeError);
}

inline void ReportTextWarning(const char* message)
{
    ReportMessage(message, 0, "", 0, kLogModeScriptingWarning);
}

// The frame count that stamps glyph records and cached text meshes; 0
// without a time manager.
int GetTextFrameCount();
