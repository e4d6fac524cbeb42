#pragma once

#include <set>
#include <string>

namespace Lumacode
{
// One problem found while parsing or converting a shader; the text is
// formatted before it is reported.
struct ShaderError
{
    std::string message;
    std::string details;
    std::string file;
    int platform = -1;
    // 0 or -1 where no line applies.
    int line = 0;
    bool warning = false;
    // Kept when the list is cleared for a new parse.
    bool sticky = false;

    // Errors before warnings, then by file, line, platform and message. This
    // is also a record's identity: the same message on the same line is held
    // once. Details take no part.
    friend bool operator<(const ShaderError& a, const ShaderError& b);
};

// Every problem a shader build reported, errors and warnings apart and
// without repeats. It only holds records: nothing here prints.
class ShaderErrors
{
public:
    typedef std::set<ShaderError>::const_iterator const_iterator;

    void AddShaderError(const std::string& message, int line, bool warning, bool sticky = false);
    bool HasErrors() const;
    // Drops every record that is not sticky.
    void Clear();

    size_t size() const { return m_Errors.size(); }
    const_iterator begin() const { return m_Errors.begin(); }
    const_iterator end() const { return m_Errors.end(); }

private:
    std::set<ShaderError> m_Errors;
};
} // namespace Lumacode
