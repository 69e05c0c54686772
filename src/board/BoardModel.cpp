/*
 * Holds the rules of the tile board without drawing anything: tiles move between the board, the
 * slot bar and the holding row, and each move is reported as a list of BoardEvent. A tile enters
 * the bar through Tap or ToBar, and a separate TestMerge then removes three of a kind or reports a
 * loss. Merges count towards the stage's quota, and LandFlight later turns these counts into
 * progress. A level needs StartLevel and SetQuotas before CountEarlierStages, which builds on
 * both.
 */
#include "board/BoardModel.h"

#include "platform/core/Random.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

const char* TypeName(BoardEvent::Type type) {
    switch (type) {
    case BoardEvent::Type::ToBar: return "ToBar";
    case BoardEvent::Type::BarFull: return "BarFull";
    case BoardEvent::Type::Merged: return "Merged";
    case BoardEvent::Type::StageCleared: return "StageCleared";
    case BoardEvent::Type::Lost: return "Lost";
    case BoardEvent::Type::ToHolding: return "ToHolding";
    case BoardEvent::Type::BackToBoard: return "BackToBoard";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

} // namespace

std::ostream& operator<<(std::ostream& out, const BoardEvent& event) {
    out << TypeName(event.type) << "{tile " << event.tile << ", slot " << event.slot << ", kind " << event.kind
        << ", stage " << event.stage << ", diamonds " << event.diamonds << ", tiles [";
    for (std::size_t i = 0; i < event.tiles.size(); ++i) out << (i ? ", " : "") << event.tiles[i];
    return out << "]}";
}

BoardModel::BoardModel(RandomRange random) : random_(std::move(random)) {
    // Without a supplied source the game's own random numbers are used; a test can pass a fixed
    // sequence instead.
    if (!random_) random_ = [](int minInclusive, int maxExclusive) { return qg::Random::Range(minInclusive, maxExclusive); };
}

int BoardModel::Draw(int minInclusive, int maxExclusive) {
    // An empty range gives its lower bound and draws nothing.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Results are used as indices, so a source that strays is pulled back: 7 from the range 0 to 5
    // becomes 4.
    return std::clamp(random_(minInclusive, maxExclusive), minInclusive, maxExclusive - 1);
}

// ---- Stages ----

void BoardModel::StartLevel(int stage) {
    stage_ = stage;
    stageMerges_ = 0;
    levelMerges_ = 0;
    // -1 stands for no tap to undo.
    lastTap_ = -1;
}

int BoardModel::ClampStage(int boardCount) {
    if (stage_ >= boardCount) stage_ = boardCount - 1;
    // Comes second because a count of 0 makes the line above give -1.
    if (stage_ < 0) stage_ = 0;
    return stage_;
}

void BoardModel::SetQuotas(std::vector<int> quotas) {
    quotas_ = std::move(quotas);
}

void BoardModel::CountEarlierStages() {
    // Adds to the level's count, so calling it twice counts the stages twice. Quotas 10, 20, 30 at
    // stage 2 add 30.
    for (int s = 0; s < stage_ && s < static_cast<int>(quotas_.size()); ++s) levelMerges_ += QuotaOf(s);
}

int BoardModel::QuotaOf(int stage) const {
    if (stage < 0 || stage >= static_cast<int>(quotas_.size())) return 0;
    return quotas_[static_cast<std::size_t>(stage)];
}

std::vector<BoardEvent> BoardModel::CountMerge() {
    ++stageMerges_;
    ++levelMerges_;
    // Tested for equality, so further merges do not report the stage again. A stage without a
    // quota is never cleared, since the count is at least 1 here.
    if (stageMerges_ != QuotaOf(stage_)) return {};
    BoardEvent cleared{.type = BoardEvent::Type::StageCleared, .stage = stage_};
    // The event keeps the cleared stage's number while stage_ moves on. stageMerges_ is left for
    // LandFlight to read and reset.
    ++stage_;
    return {cleared};
}

float BoardModel::Progress(int stage, int stageMerges, const std::vector<int>& quotas) {
    const int count = static_cast<int>(quotas.size());
    if (count <= 0) return 0;
    const int quota = stage >= 0 && stage < count ? quotas[static_cast<std::size_t>(stage)] : 0;
    const float share = quota > 0 ? static_cast<float>(stageMerges) / static_cast<float>(quota) : 0.0f;
    // Each stage fills an equal part: stage 1 of 3 with 5 of 10 merges gives 1/3 + 0.5/3 = 0.5.
    return static_cast<float>(stage) / static_cast<float>(count) + share / static_cast<float>(count);
}

BoardModel::Landing BoardModel::LandFlight() {
    Landing landing;
    // No merges since the last reset, so this landing counts for nothing.
    if (stageMerges_ == 0) return landing;
    landing.counted = true;
    int sum = 0;
    for (int s = 0; s < static_cast<int>(quotas_.size()) && s < 3; ++s) {
        sum += QuotaOf(s);
        // The stage is found from the level's total, because stage_ may already have moved on.
        // With quotas 10 and 20, a total of 10 still belongs to stage 0 and 11 to stage 1.
        if (sum >= levelMerges_) {
            landing.heart = s;
            break;
        }
    }
    landing.progress = Progress(landing.heart, stageMerges_, quotas_);
    if (stageMerges_ < QuotaOf(landing.heart)) return landing;
    landing.cleared = true;
    stageMerges_ = 0;
    // CountMerge has already advanced stage_, so after the last of 3 stages it is 3.
    landing.levelWon = stage_ >= static_cast<int>(quotas_.size());
    return landing;
}

// ---- Boards ----

void BoardModel::NewBoard(std::vector<int> tiles, std::vector<int> coffeeRewards) {
    // Only the board is replaced; tiles in the bar and the holding row stay until ClearTiles.
    board_ = std::move(tiles);
    coffeeRewards_ = std::move(coffeeRewards);
    coffeeMerges_ = 0;
    // A tap remembered on the previous board cannot be undone on this one.
    lastTap_ = -1;
}

void BoardModel::ClearTiles() {
    board_.clear();
    bar_.clear();
    holding_.clear();
}

void BoardModel::ReorderBoard(std::vector<int> tiles) { board_ = std::move(tiles); }

// ---- Slot bar and merging ----

std::vector<BoardEvent> BoardModel::Tap(int tile, int kind, float x, const std::vector<float>& barX, int barSize) {
    // Only board tiles can be tapped. An ignored tap leaves the remembered one untouched.
    if (std::find(board_.begin(), board_.end(), tile) == board_.end()) return {};
    lastTap_ = tile;
    return ToBar(tile, kind, x, barX, barSize);
}

std::vector<BoardEvent> BoardModel::ToBar(int tile, int kind, float x, const std::vector<float>& barX, int barSize) {
    if (auto it = std::find(board_.begin(), board_.end(), tile); it != board_.end()) {
        board_.erase(it);
    } else {
        // A tile not on the board may come from the holding row. It enters the bar the same way,
        // but is not remembered for Undo.
        auto held = std::find_if(holding_.begin(), holding_.end(), [tile](const Tile& t) { return t.index == tile; });
        if (held == holding_.end()) return {};
        holding_.erase(held);
    }
    const int slot = InsertSlot(kind, x, barX);
    bar_.insert(bar_.begin() + slot, Tile{tile, kind});
    std::vector<BoardEvent> events{{.type = BoardEvent::Type::ToBar, .tile = tile, .slot = slot, .kind = kind}};
    // Checked after the insertion, so the new tile counts, and a bar holding three of a kind is
    // not reported as full.
    if (BarIsFull(barSize)) events.push_back({.type = BoardEvent::Type::BarFull, .stage = stage_});
    return events;
}

int BoardModel::InsertSlot(int kind, float x, const std::vector<float>& barX) const {
    // Searched from the right, so the tile lands behind the last of its kind: kind 1 into 1, 1, 2
    // gets slot 2.
    for (int i = static_cast<int>(bar_.size()) - 1; i >= 0; --i)
        if (bar_[static_cast<std::size_t>(i)].kind == kind) return i + 1;
    // A new kind goes by position, but never past the end. With slots at 0, 100, 200 and x = 120
    // the answer is 2, cut to 1 when the bar holds one tile.
    return std::min(FirstSlotRightOf(x, barX), static_cast<int>(bar_.size()));
}

int BoardModel::FirstSlotRightOf(float x, const std::vector<float>& barX) {
    for (std::size_t i = 0; i < barX.size(); ++i)
        if (barX[i] > x) return static_cast<int>(i);
    return static_cast<int>(barX.size());
}

int BoardModel::CountOf(int kind) const {
    return static_cast<int>(std::count_if(bar_.begin(), bar_.end(), [kind](const Tile& t) { return t.kind == kind; }));
}

bool BoardModel::HasAnyMatch() const {
    for (const Tile& tile : bar_)
        if (CountOf(tile.kind) >= 3) return true;
    return false;
}

bool BoardModel::BarIsFull(int barSize) const {
    return !HasAnyMatch() && static_cast<int>(bar_.size()) >= barSize;
}

std::vector<BoardEvent> BoardModel::TestMerge(int kind, int barSize) {
    if (CountOf(kind) <= 2) {
        if (static_cast<int>(bar_.size()) >= barSize) return {{.type = BoardEvent::Type::Lost, .stage = stage_}};
        return {};
    }
    // Counted before the tiles leave, so a StageCleared event precedes the Merged event in the
    // list.
    std::vector<BoardEvent> events = CountMerge();
    BoardEvent merged{.type = BoardEvent::Type::Merged, .kind = kind, .diamonds = PayCoffee(kind)};
    // Takes the three leftmost of the kind; a fourth stays in the bar.
    for (auto it = bar_.begin(); it != bar_.end() && merged.tiles.size() < 3;) {
        if (it->kind == kind) {
            merged.tiles.push_back(it->index);
            it = bar_.erase(it);
        } else {
            ++it;
        }
    }
    Regroup();
    events.push_back(std::move(merged));
    return events;
}

std::vector<BoardEvent> BoardModel::Retest(int kind, int barSize) {
    // Merges if it can, but unlike TestMerge never reports a loss.
    if (CountOf(kind) > 2) return TestMerge(kind, barSize);
    return {};
}

void BoardModel::Regroup() {
    std::vector<Tile> ordered;
    ordered.reserve(bar_.size());
    std::vector<int> kinds;
    // Kinds keep the order of their first tile, so 5, 7, 5 becomes 5, 5, 7.
    for (const Tile& tile : bar_)
        if (std::find(kinds.begin(), kinds.end(), tile.kind) == kinds.end()) kinds.push_back(tile.kind);
    for (int kind : kinds)
        for (const Tile& tile : bar_)
            if (tile.kind == kind) ordered.push_back(tile);
    bar_ = std::move(ordered);
}

int BoardModel::PayCoffee(int kind) {
    if (kind != CoffeeKind) return 0;
    // The turn is used up even when the list has no reward left for it.
    const int turn = coffeeMerges_++;
    if (turn >= static_cast<int>(coffeeRewards_.size())) return 0;
    return std::max(0, coffeeRewards_[static_cast<std::size_t>(turn)]);
}

// ---- Tools and holding row ----

std::vector<BoardEvent> BoardModel::Undo() {
    // Taken and cleared together, so one tap can be undone once.
    const int tile = std::exchange(lastTap_, -1);
    auto it = std::find_if(bar_.begin(), bar_.end(), [tile](const Tile& t) { return t.index == tile; });
    // The tile may have left the bar by a merge since the tap.
    if (tile < 0 || it == bar_.end()) return {};
    bar_.erase(it);
    // Goes before the first larger index: 5 returns to slot 2 of 1, 4, 9, which keeps an ascending
    // board ascending.
    const auto at = std::find_if(board_.begin(), board_.end(), [tile](int other) { return other > tile; });
    const int slot = static_cast<int>(at - board_.begin());
    board_.insert(at, tile);
    return {{.type = BoardEvent::Type::BackToBoard, .tile = tile, .slot = slot}};
}

std::vector<BoardEvent> BoardModel::Remove() {
    lastTap_ = -1;
    const int count = static_cast<int>(bar_.size());
    const int k = std::min(3, count);
    // A set ignores repeated draws, so more than k draws may be needed. An empty bar has k = 0 and
    // draws nothing.
    std::set<int> slots;
    while (static_cast<int>(slots.size()) < k) slots.insert(Draw(0, count));
    std::vector<BoardEvent> events;
    // From the highest slot down, so that each erase leaves the slots still to come in place.
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
        const Tile tile = bar_[static_cast<std::size_t>(*it)];
        bar_.erase(bar_.begin() + *it);
        holding_.push_back(tile);
        events.push_back({.type = BoardEvent::Type::ToHolding,
                          .tile = tile.index,
                          .slot = static_cast<int>(holding_.size()) - 1,
                          .kind = tile.kind});
    }
    return events;
}

std::vector<int> BoardModel::Shuffle(std::vector<int> kinds) {
    // Shuffling also forgets the last tap, so Undo does nothing until the next one.
    lastTap_ = -1;
    // Fisher-Yates from the end: n - 1 draws for n kinds.
    int n = static_cast<int>(kinds.size());
    while (n > 1) {
        // k may be the last item itself, which then stays where it is.
        const int k = Draw(0, n);
        --n;
        std::swap(kinds[static_cast<std::size_t>(n)], kinds[static_cast<std::size_t>(k)]);
    }
    return kinds;
}
