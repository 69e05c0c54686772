/*
 * Checks an album of ids per level that lives as a scene component and saves to a JSON file, and
 * then the static photo loading that goes with it. The album reads its file when the component is
 * created, so a test writes the file first and then makes the object anew to see what was read. A
 * single album is live at a time, and a second one gives way to it. The photo tests need no album:
 * they wire their own loader and tag source and run the returned task on the host's loop.
 */
#include "progression/OurStoryUnlockManage.h"

#include "app/GameDataManager.h"

#include "platform/core/LogCapture.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using qg::Files;

namespace {

class OurStoryUnlockManageTest : public ::testing::Test {
protected:
    // Destroying the object also clears the static instance, so the next test can open an album of
    // its own. This runs while the host still exists.
    void TearDown() override {
        if (object) qg::GameObject::DestroyImmediate(object);
    }
    // The album as the start-up scene makes it.
    OurStoryUnlockManage& Open() {
        object = qg::GameObject::Create("OurStoryUnlockManage");
        return *object->AddComponent<OurStoryUnlockManage>();
    }
    // The app starts again: the album is made anew from its file.
    OurStoryUnlockManage& Reopen() {
        // The old album has to go first. While it lives, a new one would remove itself, and the
        // caller would hold a reference to a component about to disappear.
        if (object) qg::GameObject::DestroyImmediate(object);
        object = nullptr;
        return Open();
    }
    std::filesystem::path File() const { return host.dataDir() / "ourstory_unlock.json"; }
    void WriteFile(const std::string& text) { ASSERT_TRUE(Files::WriteAllText(File(), text)); }
    qg::Json FileJson() const { return qg::Json::parse(Files::ReadAllText(File())); }

    qg::HeadlessHost host;
    qg::GameObject* object = nullptr;
};

TEST_F(OurStoryUnlockManageTest, AddIdsAppendsNewIdsOnceAndSavesOnlyWhenSomethingWasAdded) {
    OurStoryUnlockManage& album = Open();
    EXPECT_EQ(OurStoryUnlockManage::Instance(), &album);
    EXPECT_EQ(album.GetIdsCount(4), 0);
    EXPECT_TRUE(album.GetIds(4).empty());
    EXPECT_FALSE(Files::Exists(File()));

    album.AddIds(9, {});
    EXPECT_FALSE(Files::Exists(File()));  // no entry, nothing written
    album.AddIds(4, {51, 52, 53});
    // 52 and 53 are already there, so just 54 is added, at the end.
    album.AddIds(4, {52, 53, 54});
    EXPECT_EQ(album.GetIds(4), (std::vector<int>{51, 52, 53, 54}));
    EXPECT_EQ(FileJson(), qg::Json::parse(R"({"entries":[{"level":4,"ids":[51,52,53,54]}]})"));

    // With the file deleted, its return would show that a save took place.
    ASSERT_TRUE(Files::DeleteFile(File()));
    album.AddIds(4, {51});
    EXPECT_FALSE(Files::Exists(File()));  // nothing added, nothing saved

    // A repeat within one call is dropped as well. The save writes the whole album, so level 4 is
    // in the file again for the reopening below.
    album.AddIds(7, {7, 7, 8});
    EXPECT_EQ(album.GetIds(7), (std::vector<int>{7, 8}));
    EXPECT_TRUE(album.HasId(7, 8));
    EXPECT_FALSE(album.HasId(3, 8));

    OurStoryUnlockManage& again = Reopen();
    EXPECT_EQ(again.GetIds(4), (std::vector<int>{51, 52, 53, 54}));
    EXPECT_EQ(again.GetIds(7), (std::vector<int>{7, 8}));
}

TEST_F(OurStoryUnlockManageTest, AddIdFillsASlotAndPadsTheGapWithEmptySlots) {
    OurStoryUnlockManage& album = Open();
    album.AddIds(2, {411, 412, 413});
    // The arguments are level, slot and id. Slot 5 lies beyond the three filled ones, so slots 3
    // and 4 are padded with -1 and the list grows to 6.
    album.AddId(2, 5, 587);
    EXPECT_EQ(album.GetIds(2), (std::vector<int>{411, 412, 413, -1, -1, 587}));
    // Empty slots are not counted: 6 slots less 2 gives 4. The count is therefore neither the
    // length of the list nor the next slot.
    EXPECT_EQ(album.GetIdsCount(2), 4);
    album.AddId(2, 3, 600);
    EXPECT_EQ(album.GetIds(2), (std::vector<int>{411, 412, 413, 600, -1, 587}));

    ASSERT_TRUE(Files::DeleteFile(File()));
    album.AddId(2, 0, 411);  // the same id again: still saved
    EXPECT_TRUE(Files::Exists(File()));
    // Level 8 has no entry yet, so one is made and slot 0 is padded.
    album.AddId(8, 1, 5);
    EXPECT_EQ(album.GetIds(8), (std::vector<int>{-1, 5}));

    LogCapture logs;
    // A negative slot is refused with a log message and leaves the list as it was.
    album.AddId(2, -1, 9);
    EXPECT_EQ(album.GetIds(2), (std::vector<int>{411, 412, 413, 600, -1, 587}));
    EXPECT_TRUE(logs.Contains("negative slot"));

    EXPECT_EQ(Reopen().GetIds(2), (std::vector<int>{411, 412, 413, 600, -1, 587}));
}

TEST_F(OurStoryUnlockManageTest, FilesThatCannotBeUsedGiveEmptyAlbumsAndAreKeptAside) {
    const std::filesystem::path aside = File().string() + ".corrupt";
    // "null" and an object without entries are valid JSON, but they count as damaged just like
    // text that does not parse. A single id of the wrong type rejects the whole file.
    const std::string cases[] = {
        "",
        R"({"entries":[{"level":1,"ids":[5,6]},{"le)",  // cut short
        "not json",
        "null",
        R"({"other":1})",
        R"({"entries":[{"level":1,"ids":["x"]}]})",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // From the second round on, the previous album is still alive here and is destroyed in
        // Reopen. Its destruction must not save, or it would overwrite the text being tested.
        WriteFile(text);
        // The capture starts before the album is made, because the file is read and the error
        // logged during creation.
        LogCapture logs;
        OurStoryUnlockManage& album = Reopen();
        EXPECT_EQ(album.GetIdsCount(1), 0);
        EXPECT_EQ(logs.Count(qg::Log::Level::Error), 1);
        EXPECT_FALSE(Files::Exists(File()));
        EXPECT_EQ(Files::ReadAllText(aside), text);
    }
    // The next change writes a fresh file and leaves the damaged one as it was.
    Reopen().AddIds(2, {21});
    EXPECT_EQ(FileJson(), qg::Json::parse(R"({"entries":[{"level":2,"ids":[21]}]})"));
    EXPECT_EQ(Files::ReadAllText(aside), cases[5]);

    // A level without ids loads empty; a level that occurs twice keeps its later list.
    WriteFile(R"({"entries":[{"level":3},{"level":5,"ids":[1]},{"level":5,"ids":[2,3]},{"level":6,"ids":null}]})");
    // The null ids of level 6 do not spoil the file, since the other levels still load.
    OurStoryUnlockManage& album = Reopen();
    EXPECT_TRUE(album.GetIds(3).empty());
    EXPECT_EQ(album.GetIds(5), (std::vector<int>{2, 3}));
    album.ClearAllData();
    // Clearing writes an empty list and does not delete the file.
    EXPECT_EQ(FileJson(), qg::Json::parse(R"({"entries":[]})"));
}

TEST_F(OurStoryUnlockManageTest, ASecondAlbumRemovesItselfAndTheFirstStays) {
    OurStoryUnlockManage& first = Open();
    first.AddIds(1, {10});
    qg::GameObject* other = qg::GameObject::Create("Other");
    auto* second = other->AddComponent<OurStoryUnlockManage>();
    EXPECT_EQ(OurStoryUnlockManage::Instance(), &first);
    // The second component is not removed on the spot, so one frame has to run. After that the
    // pointer to it must not be used.
    host.loop().Advance(1.0 / 60);  // the second is gone at the end of the frame
    EXPECT_TRUE(other->GetComponents<OurStoryUnlockManage>().empty());
    (void)second;
    EXPECT_EQ(OurStoryUnlockManage::Instance(), &first);

    qg::GameObject::DestroyImmediate(object);
    // Keeps TearDown from destroying the object a second time.
    object = nullptr;
    EXPECT_EQ(OurStoryUnlockManage::Instance(), nullptr);
    qg::GameObject::DestroyImmediate(other);
}

} // namespace

namespace {

using LoadPhotosResult = OurStoryUnlockManage::LoadPhotosResult;

// LoadPhotos' answer to what the photo set loader yields, run on the host's loop.
class LoadPhotosTest : public ::testing::Test {
protected:
    qg::Task<LoadPhotosResult> Run(int level, int num) {
        auto task = OurStoryUnlockManage::LoadPhotos(level, num);
        // The wait is limited, so a task that does not finish is handed back as it is instead of
        // hanging the run. The caller checks that it completed.
        host.loop().PumpUntil([&] { return task.IsCompleted(); }, 5);
        return task;
    }
    qg::HeadlessHost host;
};

TEST_F(LoadPhotosTest, YieldsTheLastPhotoOfTheSetOrNothing) {
    GameDataManager::Links().GetCharacterTag.Wire([](int level) { return "tag" + std::to_string(level); });
    struct Case {
        const char* name;
        std::optional<std::vector<int>> ids;
        LoadPhotosResult expected;
    };
    // The flag and the photo are separate answers: an empty list is a success without a photo,
    // while no list at all is a failure.
    const Case cases[] = {
        {"four photos", std::vector<int>{41, 42, 43, 44}, {true, 44}},
        {"an empty list", std::vector<int>{}, {true, std::nullopt}},
        {"refused or no list for the tag", std::nullopt, {false, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        // The link is wired anew in each round, so its reference points to this round's record of
        // calls. The ids are copied into the lambda.
        OurStoryUnlockManage::Links().LoadPhotoSet.Wire([&asked, ids = c.ids](int level, std::string tag, int num) {
            asked.push_back(std::to_string(level) + " " + tag + " " + std::to_string(num));
            return qg::Task<std::optional<std::vector<int>>>::FromResult(ids);
        });
        auto task = Run(5, 4);
        ASSERT_TRUE(task.IsCompleted());
        EXPECT_EQ(task.Result(), c.expected);
        // One request is expected, with the level and number passed on unchanged and the tag taken
        // from the link for level 5.
        EXPECT_EQ(asked, (std::vector<std::string>{"5 tag5 4"}));
    }

    // An error of the request or a download ends the task with it.
    OurStoryUnlockManage::Links().LoadPhotoSet.Wire([](int, std::string, int) {
        return qg::Task<std::optional<std::vector<int>>>::FromException(
            std::make_exception_ptr(std::runtime_error("download failed")));
    });
    // Result rethrows the exception held in the task, so an error stays distinct from a refusal,
    // which is an ordinary result with the flag false.
    EXPECT_THROW(Run(5, 4).Result(), std::runtime_error);
}

} // namespace
