#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What an observer receives: the posted name, the sender and the item that
// travels with it (both opaque to the centre).
struct HostNotification
{
    std::string_view name;
    const void* object = nullptr;
    const void* userInfo = nullptr;
};

// Delivers posted names to the observers registered for them, on the posting
// thread (the main thread for every host notification), in the order the
// observers were added.
class HostNotificationCenter
{
public:
    using Callback = std::function<void(const HostNotification&)>;

    void AddObserver(const void* observer, std::string name, Callback callback);
    // Every name the observer was added for.
    void RemoveObserver(const void* observer);
    void RemoveObserver(const void* observer, std::string_view name);
    bool IsObserving(const void* observer, std::string_view name) const;
    // Observers added or removed by a callback take effect from the next post.
    void Post(std::string_view name, const void* object = nullptr, const void* userInfo = nullptr);

private:
    struct Entry
    {
        const void* observer;
        std::string name;
        Callback callback;
    };
    std::vector<Entry> m_Entries;
};

HostNotificationCenter& GetDefaultNotificationCenter();
