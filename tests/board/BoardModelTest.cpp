#include "board/BoardModel.h"

#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Type = BoardEvent::Type;

constexpr int kBarSize = 7;

// Draws that return the given numbers in turn and note each range asked for.
struct ScriptedDraws {
    std::deque<int> next;
    std::vector<std::pair<int, int>> asked;
};
BoardModel::RandomRange Scripted(const std::shared_ptr<ScriptedDraws>& script) {
    return [script](int minInclusive, int maxExclusive) {
        script->asked.emplace_back(minInclusive, maxExclusive);
        if (script->next.empty()) return minInclusive;
        const int value = script->next.front();
        script->next.pop_front();
        return value;
    };
}

// The x of slot k in the bar once its tiles have settled.
float SlotX(int k) { return -470.0f + 130.0f * static_cast<float>(k); }
std::vector<float> SettledX(const BoardModel& model) {
    std::vector<float> xs;
    for (std::size_t k = 0; k < model.Bar().size(); ++k) xs.push_back(SlotX(static_cast<int>(k)));
    return xs;
}

std::vector<int> BarKinds(const BoardModel& model) {
    std::vector<int> out;
    for (const auto& tile : model.Bar()) out.push_back(tile.kind);
    return out;
}
std::vector<int> BarTiles(const BoardModel& model) {
    std::vector<int> out;
    for (const auto& tile : model.Bar()) out.push_back(tile.index);
    return out;
}
std::vector<int> HoldingTiles(const BoardModel& model) {
    std::vector<int> out;
    for (const auto& tile : model.Holding()) out.push_back(tile.index);
    return out;
}
std::vector<Type> Types(const std::vector<BoardEvent>& events) {
    std::vector<Type> out;
    for (const auto& event : events) out.push_back(event.type);
    return out;
}

// A board of `tiles` tiles (ids 0 .. tiles - 1) at stage 0 with quotas [4, 5, 6].
BoardModel Board(int tiles = 24, BoardModel::RandomRange random = {}) {
    BoardModel model(std::move(random));
    model.StartLevel(0);
    model.SetQuotas({4, 5, 6});
    std::vector<int> ids;
    for (int i = 0; i < tiles; ++i) ids.push_back(i);
    model.NewBoard(std::move(ids), {});
    return model;
}

// Taps tile `tile` of `kind`, picked at x far right of the bar (a new kind goes to the end).
std::vector<BoardEvent> TapRight(BoardModel& model, int tile, int kind, int barSize = kBarSize) {
    return model.Tap(tile, kind, 10000, SettledX(model), barSize);
}

} // namespace

// ---- Slot bar ----------------------------------------------------------------------------------

TEST(BoardModelTest, ANewTileGoesAfterItsKindOrUnderWhereItWasPicked) {
    // Bar [A, B, C] settled at x -470, -340, -210 (or [A, A, B, C]); the new tile's kind and x.
    struct Case {
        std::vector<int> bar;
        int kind;
        float x;
        std::vector<int> expected;
        int slot;
    };
    const Case cases[] = {
        {{1, 2, 3}, 2, 500, {1, 2, 2, 3}, 2},      // its kind wins over its x
        {{1, 2, 3}, 4, -400, {1, 4, 2, 3}, 1},     // right of A, left of B
        {{1, 2, 3}, 4, -600, {4, 1, 2, 3}, 0},     // left of everything
        {{1, 2, 3}, 4, -340, {1, 2, 4, 3}, 2},     // exactly at B: only tiles strictly right count
        {{1, 2, 3}, 4, 0, {1, 2, 3, 4}, 3},        // right of everything
        {{1, 1, 2, 3}, 1, -900, {1, 1, 1, 2, 3}, 2}, // after the last of its kind, never at the end
        {{}, 5, 0, {5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " at " + std::to_string(c.x));
        BoardModel model = Board();
        for (std::size_t i = 0; i < c.bar.size(); ++i) TapRight(model, static_cast<int>(i), c.bar[i]);
        ASSERT_EQ(BarKinds(model), c.bar);
        const auto events = model.Tap(10, c.kind, c.x, SettledX(model), kBarSize);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], (BoardEvent{.type = Type::ToBar, .tile = 10, .slot = c.slot, .kind = c.kind}));
        EXPECT_EQ(BarKinds(model), c.expected);
        EXPECT_EQ(model.LastTap(), 10);
    }
}

TEST(BoardModelTest, TilesStillTweeningAreFoundWhereTheyStandNow) {
    BoardModel model = Board();
    TapRight(model, 0, 1);
    TapRight(model, 1, 2);
    // B is still on its way in from the far left: a new kind picked at -400 goes after it.
    model.Tap(2, 3, -400, {-470, -900}, kBarSize);
    EXPECT_EQ(BarKinds(model), (std::vector<int>{1, 2, 3}));
}

TEST(BoardModelTest, TapsOnTilesNotOnTheBoardChangeNothing) {
    BoardModel model = Board(3);
    TapRight(model, 0, 1);
    EXPECT_TRUE(TapRight(model, 0, 1).empty());  // already in the bar
    EXPECT_TRUE(TapRight(model, 7, 1).empty());  // never built
    EXPECT_EQ(BarTiles(model), (std::vector<int>{0}));
    EXPECT_EQ(model.BoardTiles(), (std::vector<int>{1, 2}));
}

// ---- Merging -----------------------------------------------------------------------------------

TEST(BoardModelTest, ThreeOfAKindMergeFirstInSlotOrderAndTheRestRegroups) {
    struct Case {
        std::string name;
        std::vector<std::pair<int, float>> taps;  // kind, x
        int kind;                                  // the merge test's kind
        std::vector<int> merged;                   // tile ids
        std::vector<int> left;                     // kinds after the regroup
    };
    const Case cases[] = {
        {"a triple", {{1, 0}, {1, 0}, {2, 500}, {3, 500}, {1, 0}}, 1, {0, 1, 4}, {2, 3}},
        {"two of a kind", {{1, 0}, {1, 0}, {2, 500}}, 1, {}, {1, 1, 2}},
        // D picked between the two A splits them; the third A merges the three, B regroups.
        {"a split kind", {{1, -1000}, {1, -1000}, {4, -400}, {2, 500}, {1, 500}}, 1, {0, 1, 4}, {4, 2}},
        {"regrouped after", {{1, -1000}, {1, -1000}, {4, -400}, {2, 500}, {2, 500}, {2, 500}}, 2, {3, 4, 5}, {1, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardModel model = Board();
        for (std::size_t i = 0; i < c.taps.size(); ++i)
            model.Tap(static_cast<int>(i), c.taps[i].first, c.taps[i].second, SettledX(model), kBarSize);
        const auto events = model.TestMerge(c.kind, kBarSize);
        if (c.merged.empty()) {
            EXPECT_TRUE(events.empty());
            EXPECT_EQ(model.StageMerges(), 0);
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0], (BoardEvent{.type = Type::Merged, .kind = c.kind, .tiles = c.merged}));
            EXPECT_EQ(model.StageMerges(), 1);
            EXPECT_EQ(model.LevelMerges(), 1);
        }
        EXPECT_EQ(BarKinds(model), c.left);
    }
}

TEST(BoardModelTest, FourToSixOfAKindMergeByTheRetest) {
    struct Case {
        int same, merges, left;
    };
    for (const Case& c : {Case{3, 1, 0}, Case{4, 1, 1}, Case{5, 1, 2}, Case{6, 2, 0}}) {
        SCOPED_TRACE(std::to_string(c.same) + " of a kind");
        BoardModel model = Board();
        for (int i = 0; i < c.same; ++i) TapRight(model, i, 20);
        TapRight(model, 10, 3);
        int merges = 0;
        auto events = model.TestMerge(20, kBarSize);
        // The view re-tests one frame after each merge, as long as merges come.
        while (!events.empty()) {
            const std::vector<Type> types = Types(events);
            merges += static_cast<int>(std::count(types.begin(), types.end(), Type::Merged));
            events = model.Retest(20, kBarSize);
        }
        EXPECT_EQ(merges, c.merges);
        EXPECT_EQ(model.LevelMerges(), c.merges);
        const std::vector<int> kinds = BarKinds(model);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 20), c.left);
        EXPECT_TRUE(model.Retest(3, kBarSize).empty());
    }
}

TEST(BoardModelTest, TheBarLosesAtItsSizeUnlessATripleIsPending) {
    struct Case {
        std::string name;
        std::vector<int> kinds;     // tapped in turn
        int barSize;
        bool fullOnLastTap;         // BarFull right at the last tap
        std::vector<int> tests;     // merge tests run afterwards, in turn
        std::vector<Type> results;  // all their events
        int barAfter;
    };
    const Case cases[] = {
        {"seven distinct", {1, 2, 3, 4, 5, 6, 7}, 7, true, {7}, {Type::Lost}, 7},
        {"six distinct", {1, 2, 3, 4, 5, 6}, 7, false, {6}, {}, 6},
        {"the seventh completes a triple", {1, 1, 2, 3, 4, 5, 1}, 7, false, {1}, {Type::Merged}, 4},
        {"an extra slot", {1, 2, 3, 4, 5, 6, 7}, 8, false, {7}, {}, 7},
        // Three A wait for their merge test while more tiles come: the bar may hold more
        // than its size. Once the triple has gone the later tile's test finds room.
        {"merges pending", {1, 1, 1, 2, 3, 4, 5, 6}, 7, false, {1, 1, 6}, {Type::Merged}, 5},
        // ... unless the bar is still at its size without the triple.
        {"still full after the merge", {1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 7, false, {1, 9}, {Type::Merged, Type::Lost}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardModel model = Board();
        std::vector<BoardEvent> last;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) last = TapRight(model, static_cast<int>(i), c.kinds[i], c.barSize);
        EXPECT_EQ(Types(last).back() == Type::BarFull, c.fullOnLastTap);
        std::vector<Type> results;
        for (int kind : c.tests)
            for (const auto& event : model.TestMerge(kind, c.barSize)) results.push_back(event.type);
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(static_cast<int>(model.Bar().size()), c.barAfter);
    }
}

TEST(BoardModelTest, TheLossIsAtTheCurrentStage) {
    BoardModel model = Board();
    model.StartLevel(2);
    model.SetQuotas({4, 5, 6});
    model.NewBoard({0, 1, 2}, {});
    for (int i = 0; i < 3; ++i) TapRight(model, i, i + 1, 3);
    EXPECT_EQ(model.TestMerge(3, 3), (std::vector<BoardEvent>{{.type = Type::Lost, .stage = 2}}));
}

TEST(BoardModelTest, CoffeeTriplesPayTheBoardsRewardsInTurn) {
    BoardModel model = Board(12);
    model.NewBoard({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 5});
    std::vector<int> paid;
    for (int triple = 0; triple < 3; ++triple) {
        for (int i = 0; i < 3; ++i) TapRight(model, 3 * triple + i, BoardModel::CoffeeKind);
        const auto events = model.TestMerge(BoardModel::CoffeeKind, kBarSize);
        ASSERT_EQ(Types(events), (std::vector<Type>{Type::Merged}));
        paid.push_back(events.back().diamonds);
    }
    EXPECT_EQ(paid, (std::vector<int>{0, 5, 0}));
    EXPECT_EQ(model.CoffeeMerges(), 3);
    // Other kinds pay nothing and take no turn; a new board starts the list again.
    EXPECT_EQ(model.PayCoffee(1), 0);
    EXPECT_EQ(model.CoffeeMerges(), 3);
    model.NewBoard({}, {7, -2});
    EXPECT_EQ(model.PayCoffee(BoardModel::CoffeeKind), 7);
    EXPECT_EQ(model.PayCoffee(BoardModel::CoffeeKind), 0);  // a negative entry pays nothing
}

// ---- Stages ------------------------------------------------------------------------------------

TEST(BoardModelTest, QuotasClearStagesAndTheLastOneWinsTheLevel) {
    BoardModel model = Board();
    std::vector<BoardEvent> cleared;
    std::vector<BoardModel::Landing> landings;
    for (int merge = 1; merge <= 15; ++merge) {
        for (const auto& event : model.CountMerge()) cleared.push_back(event);
        landings.push_back(model.LandFlight());
    }
    EXPECT_EQ(cleared, (std::vector<BoardEvent>{{.type = Type::StageCleared, .stage = 0},
                                                {.type = Type::StageCleared, .stage = 1},
                                                {.type = Type::StageCleared, .stage = 2}}));
    EXPECT_EQ(model.Stage(), 3);
    EXPECT_EQ(model.LevelMerges(), 15);
    // Merge 1 of 4, the 4th (clears stage 0), the 5th (first of stage 1), the 15th (the win).
    struct Expect {
        int merge, heart;
        float progress;
        bool cleared, won;
    };
    for (const Expect& e : {Expect{1, 0, (1.0f / 4) / 3, false, false}, Expect{4, 0, 1.0f / 3, true, false},
                            Expect{5, 1, 1.0f / 3 + (1.0f / 5) / 3, false, false}, Expect{15, 2, 1.0f, true, true}}) {
        SCOPED_TRACE("merge " + std::to_string(e.merge));
        const auto& landing = landings[static_cast<std::size_t>(e.merge - 1)];
        EXPECT_TRUE(landing.counted);
        EXPECT_EQ(landing.heart, e.heart);
        EXPECT_NEAR(landing.progress, e.progress, 1e-5);
        EXPECT_EQ(landing.cleared, e.cleared);
        EXPECT_EQ(landing.levelWon, e.won);
    }
}

TEST(BoardModelTest, OverlappingFlightsEndTheStageOnce) {
    BoardModel model = Board();
    for (int i = 0; i < 2; ++i) {
        model.CountMerge();
        model.LandFlight();
    }
    model.CountMerge();
    EXPECT_EQ(model.CountMerge().size(), 1u);  // the 4th merge clears stage 0
    const auto first = model.LandFlight();
    EXPECT_TRUE(first.cleared);
    EXPECT_EQ(model.StageMerges(), 0);
    EXPECT_FALSE(model.LandFlight().counted);
}

TEST(BoardModelTest, ALevelResumedAtALaterStageCountsTheEarlierQuotas) {
    BoardModel model;
    model.StartLevel(2);
    model.SetQuotas({4, 5, 6});
    model.CountEarlierStages();
    EXPECT_EQ(model.LevelMerges(), 9);
    model.CountMerge();
    const auto landing = model.LandFlight();
    EXPECT_EQ(landing.heart, 2);
    EXPECT_NEAR(landing.progress, 2.0f / 3 + (1.0f / 6) / 3, 1e-5);
    // A saved stage beyond the level's boards plays the last one.
    model.StartLevel(5);
    EXPECT_EQ(model.ClampStage(3), 2);
    model.StartLevel(-1);
    EXPECT_EQ(model.ClampStage(3), 0);
}

TEST(BoardModelTest, QuotasOfZeroOrMissingNeverClearAStageByMerging) {
    for (const std::vector<int>& quotas : {std::vector<int>{0, 0, 0}, std::vector<int>{}}) {
        BoardModel model;
        model.StartLevel(0);
        model.SetQuotas(quotas);
        model.CountEarlierStages();
        EXPECT_TRUE(model.CountMerge().empty());
        EXPECT_EQ(model.Stage(), 0);
        EXPECT_EQ(model.QuotaOf(0), 0);
        EXPECT_EQ(model.QuotaOf(-1), 0);
    }
    EXPECT_EQ(BoardModel::Progress(1, 0, {0, 0, 0}), 1.0f / 3);
    EXPECT_EQ(BoardModel::Progress(1, 3, {}), 0);
}

// ---- Tools and holding row ---------------------------------------------------------------------

TEST(BoardModelTest, UndoTakesTheLastTapBackBeforeTheFirstHigherTile) {
    BoardModel model = Board(12);
    EXPECT_TRUE(model.Undo().empty());  // nothing tapped yet
    TapRight(model, 0, 1);
    TapRight(model, 1, 2);
    TapRight(model, 9, 3);
    EXPECT_EQ(model.Undo(), (std::vector<BoardEvent>{{.type = Type::BackToBoard, .tile = 9, .slot = 7}}));
    EXPECT_EQ(model.BoardTiles(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(BarTiles(model), (std::vector<int>{0, 1}));
    // One tap only.
    EXPECT_EQ(model.LastTap(), -1);
    EXPECT_TRUE(model.Undo().empty());
    // The highest tile goes back to the end.
    TapRight(model, 11, 4);
    EXPECT_EQ(model.Undo()[0].slot, 9);
}

TEST(BoardModelTest, UndoFindsNothingOnceTheTileHasMergedOrAToolWasUsed) {
    struct Case {
        std::string name;
        void (*between)(BoardModel&);
    };
    const Case cases[] = {
        {"merged", [](BoardModel& m) { m.TestMerge(1, kBarSize); }},
        {"removed", [](BoardModel& m) { m.Remove(); }},
        {"shuffled", [](BoardModel& m) { m.Shuffle({1, 2, 3}); }},
        {"new board", [](BoardModel& m) { m.NewBoard({0, 1, 2}, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardModel model = Board();
        for (int i = 0; i < 3; ++i) TapRight(model, i, 1);
        c.between(model);
        const auto bar = BarTiles(model);
        const auto board = model.BoardTiles();
        EXPECT_TRUE(model.Undo().empty());
        EXPECT_EQ(BarTiles(model), bar);
        EXPECT_EQ(model.BoardTiles(), board);
        EXPECT_EQ(model.LastTap(), -1);
    }
}

TEST(BoardModelTest, RemoveMovesUpToThreeRandomBarTilesToTheHoldingRow) {
    auto draws = std::make_shared<ScriptedDraws>();
    BoardModel model = Board(24, Scripted(draws));
    // An empty bar draws nothing and moves nothing.
    EXPECT_TRUE(model.Remove().empty());
    EXPECT_TRUE(draws->asked.empty());

    for (int i = 0; i < 2; ++i) TapRight(model, i, i + 1);
    draws->next = {1, 1, 0};  // a repeated slot is drawn again
    auto events = model.Remove();
    EXPECT_EQ(events, (std::vector<BoardEvent>{{.type = Type::ToHolding, .tile = 1, .slot = 0, .kind = 2},
                                               {.type = Type::ToHolding, .tile = 0, .slot = 1, .kind = 1}}));
    EXPECT_EQ(draws->asked, (std::vector<std::pair<int, int>>{{0, 2}, {0, 2}, {0, 2}}));
    EXPECT_TRUE(model.Bar().empty());

    // Five in the bar: three leave, the highest slot first.
    for (int i = 2; i < 7; ++i) TapRight(model, i, i + 1);
    draws->next = {3, 0, 3, 4};
    draws->asked.clear();
    events = model.Remove();
    EXPECT_EQ(Types(events), (std::vector<Type>(3, Type::ToHolding)));
    EXPECT_EQ(HoldingTiles(model), (std::vector<int>{1, 0, 6, 5, 2}));
    EXPECT_EQ(BarTiles(model), (std::vector<int>{3, 4}));
    EXPECT_EQ(draws->asked, (std::vector<std::pair<int, int>>(4, {0, 5})));
    EXPECT_EQ(events.back().slot, 4);
}

TEST(BoardModelTest, AHoldingRowTileGoesBackToTheBarByTheInsertionRule) {
    auto draws = std::make_shared<ScriptedDraws>();
    BoardModel model = Board(24, Scripted(draws));
    TapRight(model, 0, 1);
    TapRight(model, 1, 2);
    TapRight(model, 2, 3);
    draws->next = {0, 1, 2};
    model.Remove();
    ASSERT_EQ(HoldingTiles(model), (std::vector<int>{2, 1, 0}));
    TapRight(model, 3, 2);
    TapRight(model, 4, 5);
    // Tile 1 (kind 2) joins the other 2; it is not remembered for undo.
    const auto events = model.ToBar(1, 2, -1000, SettledX(model), kBarSize);
    EXPECT_EQ(events, (std::vector<BoardEvent>{{.type = Type::ToBar, .tile = 1, .slot = 1, .kind = 2}}));
    EXPECT_EQ(HoldingTiles(model), (std::vector<int>{2, 0}));
    EXPECT_EQ(BarKinds(model), (std::vector<int>{2, 2, 5}));
    EXPECT_EQ(model.LastTap(), 4);
    // Into a full bar it stops play like a tap from the board.
    for (int i = 5; i < 9; ++i) TapRight(model, i, 10 + i);
    EXPECT_EQ(Types(model.ToBar(0, 1, 0, SettledX(model), kBarSize)), (std::vector<Type>{Type::ToBar, Type::BarFull}));
    // A board rebuild empties the row.
    model.ClearTiles();
    EXPECT_TRUE(model.Holding().empty());
    EXPECT_TRUE(model.Bar().empty());
}

TEST(BoardModelTest, ShuffleDealsTheSameKindsAnew) {
    auto draws = std::make_shared<ScriptedDraws>();
    BoardModel model = Board(24, Scripted(draws));
    // Fisher-Yates from the end: swap n-1 with draw(0, n), then n-2 with draw(0, n-1), ...
    draws->next = {0, 0, 1};
    EXPECT_EQ(model.Shuffle({1, 2, 3, 4}), (std::vector<int>{3, 2, 4, 1}));
    EXPECT_EQ(draws->asked, (std::vector<std::pair<int, int>>{{0, 4}, {0, 3}, {0, 2}}));
    draws->asked.clear();
    EXPECT_EQ(model.Shuffle({7}), (std::vector<int>{7}));
    EXPECT_TRUE(model.Shuffle({}).empty());
    EXPECT_TRUE(draws->asked.empty());

    // The game's seedable random numbers by default: a seed repeats the deal.
    const std::vector<int> kinds{1, 1, 1, 1, 1, 2, 2, 2, 101, 101, 101};
    BoardModel plain;
    qg::Random::Seed(99);
    const auto dealt = plain.Shuffle(kinds);
    qg::Random::Seed(99);
    EXPECT_EQ(plain.Shuffle(kinds), dealt);
    auto sorted = dealt;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, kinds);
}
