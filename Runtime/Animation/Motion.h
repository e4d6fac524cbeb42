#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectUserLinks.h"

// The asset base of everything a state machine or a clip playable can play.
// The animators and controllers that use a motion are linked into its user
// list, which it tells when it changes or goes away.
class Motion : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(Motion)

    explicit Motion(MemoryLabel label) : NamedObject(label) {}

    void CleanupBeforeDelete() override { m_Users.Clear(); }
    int GetClassID() const override { return kClassID; }

    virtual float GetAverageDuration() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetApparentSpeed() const = 0;
    virtual bool IsHumanMotion() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsLegacy() const = 0;
    // Links the user's list and the motion's both ways.
    void AddUser(UserList& user) { m_Users.AddLink(user); }

protected:
    // Sends the message to every user, the most recently linked first.
    void NotifyUsers(const MessageIdentifier& message) { m_Users.SendMessage(message); }

private:
    UserList m_Users{this};
};
