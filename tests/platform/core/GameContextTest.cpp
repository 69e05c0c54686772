/*
 * Checks that a GameContext owns the objects asked of it by type, apart from other contexts, and
 * ends them newest first. A context becomes the current one when constructed and gives way to the
 * earlier one when destroyed, so the tests nest them in blocks. Named and its derived types write
 * their names to gEnded as they end, which makes the order visible. Link sets belong to a context
 * too, so wiring done in one does not show in another.
 */
#include "platform/core/GameContext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Null turns recording off; a test points it at a local list and must clear it before that list
// goes.
std::vector<std::string>* gEnded = nullptr;

struct Named {
    std::string name = "plain";
    ~Named() {
        if (gEnded) gEnded->push_back(name);
    }
};
struct Inner : Named {
    Inner() { name = "inner"; }
};
// Its constructor asks the context for another thing, which is therefore made first.
struct Outer : Named {
    Outer() {
        name = "outer";
        qg::GameContext::Current().Get<Inner>();
    }
};

} // namespace

TEST(GameContextTest, TwoContextsDoNotShareAnything) {
    qg::GameContext first;
    Named& inFirst = first.Get<Named>();
    inFirst.name = "first";
    {
        qg::GameContext second;
        EXPECT_EQ(&qg::GameContext::Current(), &second);
        Named& inSecond = qg::GameContext::Current().Get<Named>();
        EXPECT_NE(&inSecond, &inFirst);
        EXPECT_EQ(inSecond.name, "plain");
    }
    EXPECT_EQ(&qg::GameContext::Current(), &first);
    EXPECT_EQ(&qg::GameContext::Current().Get<Named>(), &inFirst);
    EXPECT_EQ(inFirst.name, "first");
}

TEST(GameContextTest, EndingAContextFreesWhatItHoldsNewestFirst) {
    std::vector<std::string> ended;
    gEnded = &ended;
    {
        qg::GameContext context;
        context.Get<Named>();
        context.Get<Outer>();
        context.OnEnd([&] { ended.push_back("end callback"); });
        // Get<Outer> adds two objects, since its constructor asks for Inner; with Named that makes
        // three.
        EXPECT_EQ(context.Count(), 3u);
        EXPECT_TRUE(ended.empty());
    }
    gEnded = nullptr;
    // Inner was finished while Outer was still being built, so Outer counts as the newer and ends
    // before it.
    EXPECT_EQ(ended, (std::vector<std::string>{"end callback", "outer", "inner", "plain"}));
}

TEST(GameContextTest, AClearedContextStartsEmpty) {
    qg::GameContext context;
    context.Get<Named>().name = "changed";
    EXPECT_NE(context.TryGet<Named>(), nullptr);
    context.Clear();
    // TryGet looks without creating, so it can show that Clear left nothing; Get then makes a new
    // object.
    EXPECT_EQ(context.TryGet<Named>(), nullptr);
    EXPECT_EQ(context.Get<Named>().name, "plain");
}

namespace {
struct BoardLinks : qg::LinkSet {
    qg::Link<int(int)> Twice{*this, "Board.Twice"};
    qg::Link<void()> Tick{*this, "Board.Tick"};
};
} // namespace

TEST(GameContextTest, AnUnwiredLinkNamesItselfAndAWiredOneAnswers) {
    qg::Link<int(int)>& link = qg::LinksOf<BoardLinks>::Get().Twice;
    EXPECT_FALSE(link.Wired());
    try {
        link(2);
        ADD_FAILURE() << "an unwired link answered";
    } catch (const qg::UnwiredLink& e) {
        EXPECT_EQ(e.name(), "Board.Twice");
        EXPECT_NE(std::string(e.what()).find("Board.Twice"), std::string::npos);
    }
    link.Wire([](int n) { return 2 * n; });
    EXPECT_TRUE(link.Wired());
    EXPECT_EQ(link(21), 42);
}

TEST(GameContextTest, TheDeclaredLinksAreListedWithTheirStateAndEachContextWiresItsOwn) {
    auto state = [] {
        std::vector<std::pair<std::string, bool>> found;
        for (const qg::LinkBase* link : qg::DeclaredLinks())
            if (std::string(link->Name()).rfind("Board.", 0) == 0) found.emplace_back(link->Name(), link->Wired());
        return found;
    };
    // Listing makes the struct in a context that has not used it yet.
    using Listed = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(state(), (Listed{{"Board.Twice", false}, {"Board.Tick", false}}));
    qg::LinksOf<BoardLinks>::Get().Tick.Wire([] {});
    EXPECT_EQ(state(), (Listed{{"Board.Twice", false}, {"Board.Tick", true}}));
    {
        qg::GameContext inner;
        EXPECT_EQ(state(), (Listed{{"Board.Twice", false}, {"Board.Tick", false}}));
    }
    EXPECT_TRUE(qg::LinksOf<BoardLinks>::Get().Tick.Wired());
}
