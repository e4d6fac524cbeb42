/*
 * Keeps a flat list of registrations and calls the ones whose name matches a posted name.
 * Registering the same observer and name twice makes two entries, so one post calls both, and a
 * removal drops both at once. Nothing locks the list, so adding, removing and posting belong on
 * one thread.
 */
#include "Platform/Host/HostNotificationCenter.h"

#include <algorithm>

void HostNotificationCenter::AddObserver(const void* observer, std::string name, Callback callback)
{
    m_Entries.push_back({observer, std::move(name), std::move(callback)});
}

void HostNotificationCenter::RemoveObserver(const void* observer)
{
    std::erase_if(m_Entries, [&](const Entry& entry) { return entry.observer == observer; });
}

void HostNotificationCenter::RemoveObserver(const void* observer, std::string_view name)
{
    std::erase_if(m_Entries, [&](const Entry& entry) { return entry.observer == observer && entry.name == name; });
}

bool HostNotificationCenter::IsObserving(const void* observer, std::string_view name) const
{
    return std::any_of(m_Entries.begin(), m_Entries.end(),
                       [&](const Entry& entry) { return entry.observer == observer && entry.name == name; });
}

void HostNotificationCenter::Post(std::string_view name, const void* object, const void* userInfo)
{
    // The callbacks are copied first because one may add or remove observers, which would
    // invalidate a loop over m_Entries. An observer removed by an earlier callback is therefore
    // still called in this post.
    std::vector<Callback> receivers;
    for (const Entry& entry : m_Entries)
    {
        if (entry.name == name)
            receivers.push_back(entry.callback);
    }
    // Holds only a view and two pointers, so a receiver must copy what it needs after its callback
    // returns.
    const HostNotification notification{name, object, userInfo};
    for (const Callback& callback : receivers)
        callback(notification);
}

HostNotificationCenter& GetDefaultNotificationCenter()
{
    static HostNotificationCenter center;
    return center;
}
