/*
 * Holds shader problems in an ordered set, where the sort order also decides which reports count
 * as repeats and lets the error test look at the first record alone.
 */
#include "Runtime/Shaders/ShaderErrors.h"

#include <tuple>

namespace Lumacode
{
bool operator<(const ShaderError& a, const ShaderError& b)
{
    // std::string compares its bytes as unsigned, a prefix first.
    return std::tie(a.warning, a.file, a.line, a.platform, a.message) <
           std::tie(b.warning, b.file, b.line, b.platform, b.message);
}

void ShaderErrors::AddShaderError(const std::string& message, int line, bool warning, bool sticky)
{
    ShaderError error;
    error.message = message;
    error.line = line;
    error.warning = warning;
    error.sticky = sticky;
    m_Errors.insert(std::move(error));
}

bool ShaderErrors::HasErrors() const
{
    // Errors sort first.
    return !m_Errors.empty() && !m_Errors.begin()->warning;
}

void ShaderErrors::Clear()
{
    // erase hands back the iterator after the removed record, so the walk stays valid while it
    // deletes.
    for (auto it = m_Errors.begin(); it != m_Errors.end();)
        it = it->sticky ? std::next(it) : m_Errors.erase(it);
}
} // namespace Lumacode
