#pragma once

// Where the UI library's script classes live: their assembly and namespace.

namespace OrvexEngine::UI
{
inline constexpr const char* kUIAssemblyName = "OrvexEngine.UI.dll";
inline constexpr const char* kUINamespace = "OrvexEngine.UI";
} // namespace OrvexEngine::UI
