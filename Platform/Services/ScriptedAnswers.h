#pragma once

#include <deque>
#include <utility>

// The answers a test or a session scripts for one kind of request of an
// in-memory service: each request takes the next queued answer, or the
// fallback when none is queued, and is counted.
template<class Answer>
class ScriptedAnswers
{
public:
    explicit ScriptedAnswers(Answer fallback = {}) : m_Fallback(std::move(fallback)) {}

    void Queue(Answer answer) { m_Answers.push_back(std::move(answer)); }
    Answer Take()
    {
        ++m_Requests;
        if (m_Answers.empty())
            return m_Fallback;
        Answer answer = std::move(m_Answers.front());
        m_Answers.pop_front();
        return answer;
    }
    int GetRequests() const { return m_Requests; }

private:
    std::deque<Answer> m_Answers;
    Answer m_Fallback;
    int m_Requests = 0;
};
