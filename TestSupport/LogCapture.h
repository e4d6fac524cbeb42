#pragma once

#include <string>
#include <vector>

// Collects the console output printed while it lives instead of letting it
// reach standard output; lines from any thread are kept in order.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    // The console level each line was printed at, in the order of Lines().
    std::vector<int> Levels() const;
    // Every line joined, as standard output would have shown them.
    std::string Text() const;
    // True when some line holds the text.
    bool Contains(const std::string& text) const;
    // How many lines hold the text.
    int Count(const std::string& text) const;
    void Clear();
};
