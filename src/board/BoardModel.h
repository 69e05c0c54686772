#pragma once
#include <functional>
#include <ostream>
#include <vector>

// What one step of play changed, for the board's view to show. Tiles are named by ids that grow
// in build order on a board (the board uses their running index, MapItemInfo.index).
struct BoardEvent {
    enum class Type {
        ToBar,        // `tile` went into the slot bar at `slot`
        BarFull,      // the bar is at its size without three of a kind: input stops at once
        Merged,       // `tiles` (three, in slot order) of `kind` left the bar; `diamonds` paid
        StageCleared, // the merge reached the quota of `stage`
        Lost,         // the merge test found no triple with the bar at its size
        ToHolding,    // `tile` left the bar for slot `slot` of the holding row
        BackToBoard,  // undo: `tile` is on the board again, at `slot` of the board's tiles
    };
    Type type = Type::ToBar;
    int tile = -1;
    int slot = -1;
    int kind = 0;
    int stage = -1;
    int diamonds = 0;
    std::vector<int> tiles = {};

    bool operator==(const BoardEvent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const BoardEvent& event);

// The rules of play on one level's stage boards, without any scene object: the tiles still on
// the board, the slot bar (tiles of one kind kept together), triples, the full-bar loss, the
// stage merge quotas, the coffee rewards, the three tools and the holding row. Every operation
// says what it changed as a list of events; the board's view animates them. The slot bar's size
// and the tiles' current x in the bar are the view's and are passed in.
// Main loop only.
class BoardModel {
public:
    // A uniform integer in [minInclusive, maxExclusive) (minInclusive when the range is empty).
    using RandomRange = std::function<int(int minInclusive, int maxExclusive)>;

    static constexpr int CoffeeKind = 101;

    struct Tile {
        int index = -1;
        int kind = 0;
        bool operator==(const Tile&) const = default;
    };

    // Draws from `random`; without one, from the game's random numbers (qg::Random).
    explicit BoardModel(RandomRange random = {});

    // ---- Stages ----
    // A new attempt at the level from `stage`: no merges counted, nothing remembered for undo.
    void StartLevel(int stage);
    // Keeps the stage within the level's boards; returns it.
    int ClampStage(int boardCount);
    // The merge quota of each stage.
    void SetQuotas(std::vector<int> quotas);
    // Adds the quotas of the stages before the current one to the level's merge count: a level
    // resumed at a later stage has met them.
    void CountEarlierStages();
    int Stage() const { return stage_; }
    int StageMerges() const { return stageMerges_; }
    int LevelMerges() const { return levelMerges_; }
    const std::vector<int>& Quotas() const { return quotas_; }
    int QuotaOf(int stage) const;
    // Counts one merge toward the stage; StageCleared when that meets the quota (the stage then
    // moves on).
    std::vector<BoardEvent> CountMerge();
    // The progress bar: stage / n + (stageMerges / quota of stage) / n, n the number of quotas.
    static float Progress(int stage, int stageMerges, const std::vector<int>& quotas);

    // What the hearts show once a merge's flight has landed.
    struct Landing {
        bool counted = false;   // false: the stage's merges were handled by an earlier landing
        int heart = 0;          // the stage the level's merge count falls in
        float progress = 0;
        bool cleared = false;   // the quota of `heart` is met: the stage is over
        bool levelWon = false;  // ... and it was the last stage
    };
    Landing LandFlight();

    // ---- Boards ----
    // A new stage board: its tiles by running index, in drawing order, and the diamonds of its
    // coffee triples, in turn. The slot bar and the holding row are left as they are.
    void NewBoard(std::vector<int> tiles, std::vector<int> coffeeRewards);
    // Empties the board, the slot bar and the holding row.
    void ClearTiles();
    // The board's tiles in a new drawing order.
    void ReorderBoard(std::vector<int> tiles);

    // ---- Slot bar and merging ----
    // A tap on a board tile showing `kind`: remembered for undo, then into the bar (ToBar).
    // `x` is its x in the bar's coordinates, `barX` the current x of the bar's tiles in slot
    // order; BarFull when the bar reaches `barSize` without three of a kind.
    std::vector<BoardEvent> Tap(int tile, int kind, float x, const std::vector<float>& barX, int barSize);
    // The same for a tile from the board or the holding row, without remembering it.
    std::vector<BoardEvent> ToBar(int tile, int kind, float x, const std::vector<float>& barX, int barSize);
    // Right after the last tile of its kind; a new kind by its x (FirstSlotRightOf).
    int InsertSlot(int kind, float x, const std::vector<float>& barX) const;
    // The first slot whose tile lies right of x (strictly), or the end of the bar.
    static int FirstSlotRightOf(float x, const std::vector<float>& barX);
    bool HasAnyMatch() const;
    // No kind three times and the bar at `barSize` or more.
    bool BarIsFull(int barSize) const;
    // The merge test for `kind`: the first three of the kind leave the bar (CountMerge's events,
    // then Merged) and the rest regroups; with fewer, Lost when the bar is at `barSize`.
    std::vector<BoardEvent> TestMerge(int kind, int barSize);
    // The test once more when the bar still holds three or more of `kind` (four or more were in
    // the bar at once).
    std::vector<BoardEvent> Retest(int kind, int barSize);
    // Groups the bar by kind: groups in the order their kinds first appear, tiles in bar order.
    void Regroup();
    // Pays the next coffee triple of the board; returns the diamonds (0 beyond the list).
    int PayCoffee(int kind);

    // ---- Tools and holding row ----
    // The tile remembered for undo, -1 for none.
    int LastTap() const { return lastTap_; }
    void ForgetLastTap() { lastTap_ = -1; }
    // The remembered tile back from the bar to the board (BackToBoard), before the first board
    // tile of a higher running index; nothing when it is no longer in the bar. Forgets it.
    std::vector<BoardEvent> Undo();
    // Up to three tiles drawn at random from the bar go to the holding row (ToHolding, highest
    // slot first). Forgets the remembered tile.
    std::vector<BoardEvent> Remove();
    // The kinds of the board's tiles dealt anew (`kinds` as the tiles show them, drawing
    // order); returns them. Forgets the remembered tile.
    std::vector<int> Shuffle(std::vector<int> kinds);

    const std::vector<int>& BoardTiles() const { return board_; }
    const std::vector<Tile>& Bar() const { return bar_; }
    const std::vector<Tile>& Holding() const { return holding_; }
    const std::vector<int>& CoffeeRewards() const { return coffeeRewards_; }
    int CoffeeMerges() const { return coffeeMerges_; }

private:
    int Draw(int minInclusive, int maxExclusive);
    int CountOf(int kind) const;

    RandomRange random_;
    std::vector<int> quotas_;
    int stage_ = 0;
    int stageMerges_ = 0;
    int levelMerges_ = 0;
    std::vector<int> board_;
    std::vector<Tile> bar_;
    std::vector<Tile> holding_;
    std::vector<int> coffeeRewards_;
    int coffeeMerges_ = 0;
    int lastTap_ = -1;
};
