#include "platform/core/Cancellation.h"
#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace qg;

// A connection ends with its handle, with Disconnect, or with its owner's token; the listener
// of an ended connection is never called again.
TEST(EventTest, AConnectionEndsWithItsHandleOrItsOwner) {
    Event<int> event;
    std::vector<std::string> heard;
    std::optional<Connection> a(event.Connect([&](int v) { heard.push_back("a" + std::to_string(v)); }));
    CancellationSource owner;
    Connection b = event.Connect([&](int v) { heard.push_back("b" + std::to_string(v)); });
    b.EndOn(owner.Token());
    Connection moved = std::move(b);  // the subscription follows the handle
    event.Invoke(1);
    a.reset();
    event.Invoke(2);
    owner.Cancel();
    EXPECT_FALSE(moved.Connected());
    event.Invoke(3);
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "b2"}));
    EXPECT_EQ(event.ListenerCount(), 0u);

    // A handle may outlive its event.
    Connection late;
    {
        Event<> shortLived;
        late = shortLived.Connect([] {});
        EXPECT_TRUE(late.Connected());
    }
    EXPECT_FALSE(late.Connected());
    late.Disconnect();
}

// A listener whose connection ends during a send, by its own hand or another's, is not called
// by that send any more; one that unsubscribes itself finishes safely.
TEST(EventTest, UnsubscribingDuringASendIsSafe) {
    Event<> event;
    std::vector<std::string> heard;
    Connection first, second, third;
    auto owner = std::make_shared<CancellationSource>();
    first = event.Connect([&] {
        heard.push_back("first");
        first.Disconnect();   // itself
        second.Disconnect();  // a later one, not called any more
        owner.reset();        // the owner of the third goes
        heard.push_back("first still running");
    });
    second = event.Connect([&] { heard.push_back("second"); });
    third = event.Connect([&] { heard.push_back("third"); });
    third.EndOn(owner->Token());
    int plain = 0;
    event.AddListener([&] { ++plain; });
    event.Invoke();
    event.Invoke();
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "first still running"}));
    EXPECT_EQ(plain, 2);
    EXPECT_EQ(event.ListenerCount(), 1u);
}
