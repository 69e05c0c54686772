/*
 * Pins down how GameMessenger keeps and calls its handlers. A handler pairs an object with one of
 * its member functions and is registered under a numeric id; SendEvent passes the id and a
 * std::any to the handlers of that id. Probes write each call into one shared log, so comparing
 * the log checks which handlers ran and in what order. Later tests change the list or send again
 * from inside a handler, and destroy an owner that is still registered.
 */
#include "app/GameMessenger.h"
#include "platform/core/Loop.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kId = 0x7001;

// A handler owner whose operations write what they saw into a shared log.
struct Probe {
    // The log is not owned and has to outlive the probe.
    Probe(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    std::string name;
    std::vector<std::string>* log;
    // Lets a test act on the bus in the middle of a send. Left empty, it does nothing.
    std::function<void()> during;  // run by Hear after logging

    // Builds entries such as "a", "a:42" or "a:x@28674"; the id is added only when it is not kId.
    // The pointer form of any_cast gives null for another type instead of throwing, so empty data
    // logs just the name.
    void Hear(std::uint32_t type, const std::any& data) {
        std::ostringstream text;
        text << name;
        if (auto* s = std::any_cast<std::string>(&data)) text << ':' << *s;
        if (auto* i = std::any_cast<int>(&data)) text << ':' << *i;
        if (type != kId) text << '@' << type;
        log->push_back(text.str());
        if (during) during();
    }
    // Has the same signature as Hear, so a handler can differ from a registered one by its
    // operation alone.
    void Other(std::uint32_t, const std::any&) { log->push_back(name); }
};

// A component, unlike Probe, so that its owner can be destroyed through the scene while the bus
// still holds the handler.
struct Listener : qg::Behaviour {
    int heard = 0;
    void Hear(std::uint32_t, const std::any&) { ++heard; }
};

} // namespace

TEST(MessengerTest, HandlersRunInRegistrationOrderWithTheDataUnchanged) {
    GameMessenger bus;
    std::vector<std::string> log;
    Probe a{"a", &log}, b{"b", &log}, c{"c", &log};
    // The order b, a, c differs from both the names and the declarations, so only registration
    // order can produce the expected log.
    bus.RegisterEvent(kId, {&b, &Probe::Hear});
    bus.RegisterEvent(kId, {&a, &Probe::Hear});
    bus.RegisterEvent(kId, {&c, &Probe::Hear});
    bus.RegisterEvent(kId + 1, {&a, &Probe::Hear});

    bus.SendEvent(kId, std::string("hello"));
    bus.SendEvent(kId, 42);
    EXPECT_EQ(log, (std::vector<std::string>{"b:hello", "a:hello", "c:hello", "b:42", "a:42", "c:42"}));

    // An id without handlers, id 0 and a handler that is none do nothing.
    log.clear();
    bus.RegisterEvent(kId + 2, {});
    bus.RegisterEvent(kId + 2, nullptr);
    // An empty handler is dropped at registration, not stored and skipped later.
    EXPECT_EQ(bus.HandlerCount(kId + 2), 0u);
    bus.SendEvent(kId + 2);
    bus.SendEvent(0, std::string("nobody"));
    EXPECT_TRUE(log.empty());
}

TEST(MessengerTest, TwiceRegisteredRunsTwiceAndOneRemovalLeavesOne) {
    GameMessenger bus;
    std::vector<std::string> log;
    // The twin has the same name and log, so only its address tells it apart from the registered
    // object.
    Probe a{"a", &log}, twin{"a", &log};
    bus.RegisterEvent(kId, {&a, &Probe::Hear});
    bus.RegisterEvent(kId, {&a, &Probe::Hear});
    bus.SendEvent(kId);
    EXPECT_EQ(log.size(), 2u);

    // Another object, or another operation of the same object, is not the registered handler.
    bus.UnRegisterEvent(kId, {&twin, &Probe::Hear});
    bus.UnRegisterEvent(kId, {&a, &Probe::Other});
    EXPECT_EQ(bus.HandlerCount(kId), 2u);

    // A handler made anew from the same object and operation is.
    bus.UnRegisterEvent(kId, GameMessenger::MessengerHandle(&a, &Probe::Hear));
    // Handlers compare by object and operation, and one removal takes out one entry: 2 becomes 1.
    EXPECT_EQ(bus.HandlerCount(kId), 1u);
    log.clear();
    bus.SendEvent(kId);
    EXPECT_EQ(log.size(), 1u);
}

TEST(MessengerTest, RemovingFromAnUnknownIdOrAnUnknownHandlerIsANoOp) {
    GameMessenger bus;
    std::vector<std::string> log;
    Probe a{"a", &log}, b{"b", &log};
    bus.UnRegisterEvent(0x7FFF, {&a, &Probe::Hear});  // never registered: no error
    bus.UnRegisterEvent(kId, {});
    bus.RegisterEvent(kId, {&a, &Probe::Hear});
    // Right id but wrong object, then right handler but wrong id: neither may touch the entry.
    bus.UnRegisterEvent(kId, {&b, &Probe::Hear});
    bus.UnRegisterEvent(kId + 1, {&a, &Probe::Hear});
    EXPECT_EQ(bus.HandlerCount(kId), 1u);
    EXPECT_EQ(bus.HandlerCount(0x7FFF), 0u);
    bus.SendEvent(kId);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

TEST(MessengerTest, ASendWorksOnTheListAsItStoodWhenTheSendBegan) {
    GameMessenger bus;
    std::vector<std::string> log;
    Probe first{"first", &log}, later{"later", &log}, added{"added", &log};
    // The first handler removes the later one and registers a new one while the send runs.
    first.during = [&] {
        bus.UnRegisterEvent(kId, {&later, &Probe::Hear});
        bus.RegisterEvent(kId, {&added, &Probe::Hear});
    };
    bus.RegisterEvent(kId, {&first, &Probe::Hear});
    bus.RegisterEvent(kId, {&later, &Probe::Hear});

    bus.SendEvent(kId);
    // The removed handler still runs in this send and the added one does not; both changes show in
    // the next send.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "later"}));

    log.clear();
    // Otherwise the second send would change the list again.
    first.during = nullptr;
    bus.SendEvent(kId);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST(MessengerTest, ANestedSendRunsToItsEndInsideTheHandler) {
    GameMessenger bus;
    std::vector<std::string> log;
    Probe outer{"outer", &log}, inner{"inner", &log}, tail{"tail", &log};
    outer.during = [&] { bus.SendEvent(kId + 1, std::string("x")); };
    bus.RegisterEvent(kId, {&outer, &Probe::Hear});
    bus.RegisterEvent(kId, {&tail, &Probe::Hear});
    bus.RegisterEvent(kId + 1, {&inner, &Probe::Hear});
    bus.SendEvent(kId);
    // Hear logs before it runs `during`, so outer comes first. The nested send finishes before the
    // outer one goes on to tail.
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner:x@" + std::to_string(kId + 1), "tail"}));
}

TEST(MessengerTest, AComponentDestroyedWithoutUnregisteringIsSkippedNotCalled) {
    qg::Loop loop;
    GameMessenger bus;
    qg::GameObject* object = qg::GameObject::Create("Listener");
    auto* listener = object->AddComponent<Listener>();
    bus.RegisterEvent(kId, {listener, &Listener::Hear});
    bus.SendEvent(kId);
    EXPECT_EQ(listener->heard, 1);

    // Frees the component at once, so `listener` must not be read from here on. That is why the
    // last send has no count to compare.
    qg::GameObject::DestroyImmediate(object);
    EXPECT_EQ(bus.HandlerCount(kId), 1u);  // the registration stays
    bus.SendEvent(kId);                    // and is not called on the freed component
}
