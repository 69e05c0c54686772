/*
 * Exercises sound playback end to end: clips are loaded from the resources or from bytes, sources
 * on game objects play them, and the mixer is asked directly what its channels are doing. Time
 * moves only when a test advances the loop's manual clock, so positions and endings can be checked
 * without waiting for real sound. Several tests shut the audio down and start it again without a
 * device, a mixer or its library, or hold the opening or the decoding back, to show that sources
 * keep time regardless. Those switches are process-wide, so the fixture puts them back after each
 * test.
 */
#include "platform/core/LogCapture.h"

#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Audio.h"
#include "platform/media/AudioClip.h"
#include "platform/media/AudioSource.h"
#include "platform/media/MixerLibrary.h"
#include "platform/media/Resources.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace qg;

namespace {

// A headless engine (the mixer on SDL's dummy driver, waited for as the engine opens it off
// the main loop) with the built-in resources and the manual clock.
class AudioTest : public ::testing::Test {
protected:
    // The host member is built before this body runs, so the engine has already begun opening the
    // mixer by the time this waits for it.
    AudioTest() { Audio::WaitUntilOpen(); }
    // Dereferences the loaded library, so it may be used only in tests where the mixer library is
    // present.
    static const MixerLibrary& Mix() { return *MixerLibrary::Get(); }
    // Puts the source on a new game object of its own, so deactivating or destroying that object
    // affects this one sound alone.
    AudioSource* Source(const std::shared_ptr<AudioClip>& clip, bool loop = false, const std::string& name = "Sound") {
        auto* source = GameObject::Create(name)->AddComponent<AudioSource>();
        source->SetClip(clip);
        source->SetLoop(loop);
        return source;
    }
    static std::shared_ptr<AudioClip> Effect(const char* name = "cut1") {
        auto clip = AudioClip::Load("Music/Sound", name);
        // A failed load is reported but does not end the test; the caller then gets a null clip.
        EXPECT_TRUE(clip) << name;
        return clip;
    }
    // Steps the loop until the clips' samples, decoded off the main loop, are there.
    void Decoded(const std::vector<std::shared_ptr<AudioClip>>& clips) {
        // A failed ASSERT leaves only this helper, not the test that called it. An empty list
        // counts as decoded at once.
        ASSERT_TRUE(host.loop().PumpUntil([&] {
            return std::none_of(clips.begin(), clips.end(), [](auto& clip) { return clip->samplesPending(); });
        }));
    }
    void TearDown() override {
        // These values are static and would outlive the test. Resetting them here also covers a
        // test that a failed ASSERT ended while decoding was held or another library path was set.
        Time::timeScale = 1;
        AudioClip::HoldDecoding(false);
        MixerLibrary::UsePath("");
    }

    HeadlessHost host;
};

// Keeps the clips' order, so comparing the result checks the sort order as well as the names.
std::vector<std::string> Names(const std::vector<std::shared_ptr<AudioClip>>& clips) {
    std::vector<std::string> names;
    for (auto& clip : clips) names.push_back(clip->name());
    return names;
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

} // namespace

TEST_F(AudioTest, HeadlessEngineOpensTheMixerOnTheDummyDriver) {
    // An empty variable counts as unset. With a driver named from outside, the expectations below
    // about the dummy driver would not hold.
    if (const char* env = std::getenv("SDL_AUDIODRIVER"); env && *env) GTEST_SKIP() << "driver chosen outside";
    EXPECT_TRUE(Audio::IsOpen());
    EXPECT_TRUE(Audio::HasDevice());
    EXPECT_EQ(Audio::DriverName(), "dummy");
    EXPECT_EQ(Audio::ChannelCount(), Audio::kInitialChannels);
}

TEST_F(AudioTest, BuiltInSoundsLoadByFolderAndByName) {
    auto sounds = AudioClip::LoadAllInFolder("Music/Sound");
    EXPECT_EQ(Names(sounds), (std::vector<std::string>{"btn_click", "cut1", "cut2", "cut3", "cut4", "drovel_click",
                                                       "mergequen"}));
    // Clips loaded by folder come back before their samples are there, and chunk() stays null
    // until then.
    Decoded(sounds);
    for (auto& clip : sounds) {
        EXPECT_GT(clip->length(), 0.03f) << clip->name();
        EXPECT_LT(clip->length(), 1.5f) << clip->name();
        EXPECT_NE(clip->chunk(), nullptr);
        EXPECT_EQ(clip->formatKey(), Audio::FormatKey());
    }

    auto click = AudioClip::Load("Music/Sound", "btn_click");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->name(), "btn_click");
    // The folder list is sorted by name, so its first entry is btn_click, the clip loaded by name
    // here.
    EXPECT_FLOAT_EQ(click->length(), sounds[0]->length());
    // The one-argument form takes folder and name as a single path, with or without the file
    // extension, and must lead to the same clip.
    for (const char* path : {"Music/Sound/btn_click", "Music/Sound/btn_click.wav"}) {
        auto same = AudioClip::Load(path);
        ASSERT_TRUE(same) << path;
        EXPECT_EQ(same->name(), "btn_click");
        EXPECT_FLOAT_EQ(same->length(), click->length());
    }

    auto music = AudioClip::Load("Music/BGM/background");
    ASSERT_TRUE(music);
    EXPECT_GE(music->length(), 12.0f);
    EXPECT_LE(music->length(), 20.0f);
    EXPECT_EQ(Names(AudioClip::LoadAllInFolder("Music/BGM")), std::vector<std::string>{"background"});
}

TEST_F(AudioTest, MissingAndUnsafeNamesGiveNullAndAWarning) {
    struct Case {
        const char* folder;
        const char* name;
        const char* warning;
    };
    // The refusal goes by the form of the name, not by what it leads to: "../BGM/background" and
    // "Music/../Music/Sound" both resolve to resources that exist, yet are turned down. Only a
    // well-formed name that has no file gives "not found".
    const Case cases[] = {
        {"Music/Sound", "no_such_sound", "audio clip not found: Music/Sound/no_such_sound"},
        {"Music/Sound", "../BGM/background", "refused"},
        {"Music/../Music/Sound", "btn_click", "refused"},
        {"/Music/Sound", "btn_click", "refused"},
        {"Music\\Sound", "btn_click", "refused"},
        {"Music/Sound", "", "refused"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(AudioClip::Load(c.folder, c.name), nullptr) << c.folder << " " << c.name;
        EXPECT_TRUE(log.Contains(c.warning)) << c.folder << " " << c.name;
    }
    // The same rules hold when the path is one string; "Music/Sound/" ends in an empty name. The
    // count of exactly one warning also catches a load that complains twice.
    for (const char* path : {"Music/Sound/../BGM/background", "/Music/Sound/btn_click", "Music\\Sound\\btn_click",
                             "Music/Sound/", "Music/Sound/nope"}) {
        LogCapture log;
        EXPECT_EQ(AudioClip::Load(path), nullptr) << path;
        EXPECT_EQ(log.Count(Log::Level::Warn), 1) << path;
    }
    // A folder that is refused or missing gives an empty list, not an error the caller has to
    // handle.
    for (const char* folder : {"..", "Music/..", "/tmp", "Music/NoSuchFolder"}) {
        LogCapture log;
        EXPECT_TRUE(AudioClip::LoadAllInFolder(folder).empty()) << folder;
        EXPECT_EQ(log.Count(Log::Level::Warn), 1) << folder;
    }
}

TEST_F(AudioTest, FolderKeepsOneClipPerNameAndSkipsWhatIsNotSound) {
    // Real sound data is read before the resources folder is redirected below, since the path
    // comes from the current resources directory.
    auto wav = Files::ReadAllBytes(AppSettings::ResourcesDir() / "Music" / "Sound" / "btn_click.wav");
    ASSERT_FALSE(wav.empty());
    auto root = host.dataDir() / "resources";
    auto folder = root / "Music" / "Mixed";
    std::filesystem::create_directories(folder / "nested");
    // The temporary stream closes as the statement ends, so the file is complete before the folder
    // is scanned.
    auto write = [](const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    };
    write(folder / "tap.wav", wav);
    write(folder / "tap.mp3", Bytes("never read: the .wav comes first"));
    write(folder / "Chime.WAV", wav);
    write(folder / "broken.ogg", Bytes("OggS but nothing after it"));
    write(folder / "readme.txt", Bytes("not a sound"));
    write(folder / ".hidden.wav", wav);
    write(folder / "nested" / "deep.wav", wav);
    ::setenv("QUENBY_RESOURCES_DIR", root.c_str(), 1);

    // The capture starts just before the scan, so the count below covers the folder load.
    LogCapture log;
    auto clips = AudioClip::LoadAllInFolder("Music/Mixed");
    ::unsetenv("QUENBY_RESOURCES_DIR");
    // The upper-case extension is accepted and "Chime" sorts before "tap". The .mp3 twin, the text
    // file, the hidden file and the nested folder are passed over without a word, so the single
    // warning belongs to the broken .ogg.
    EXPECT_EQ(Names(clips), (std::vector<std::string>{"Chime", "tap"}));
    EXPECT_EQ(log.Count(Log::Level::Warn), 1);
    EXPECT_TRUE(log.Contains("Music/Mixed/broken.ogg"));
}

TEST_F(AudioTest, ClipsFromBytesDecodeOrFailCleanly) {
    auto wav = Files::ReadAllBytes(AppSettings::ResourcesDir() / "Music" / "Sound" / "mergequen.wav");
    auto clip = AudioClip::FromBytes("remote_chime", wav);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "remote_chime");
    EXPECT_NEAR(clip->length(), 1.0f, 0.01f);

    // A plain PCM WAV header takes 44 bytes, so 30 bytes stop inside the header, and 44 keep the
    // header but none of the samples.
    std::vector<std::uint8_t> truncated(wav.begin(), wav.begin() + 30);
    std::vector<std::uint8_t> noData(wav.begin(), wav.begin() + 44);
    const std::vector<std::uint8_t> corrupt[] = {{}, Bytes("<html>404 not found</html>"), truncated, noData,
                                                 std::vector<std::uint8_t>(4096, 0xFF)};
    // Bad bytes must give a null clip and exactly one warning, whether they are empty, text, cut
    // short or noise.
    for (const auto& bytes : corrupt) {
        LogCapture log;
        EXPECT_EQ(AudioClip::FromBytes("bad", bytes), nullptr) << bytes.size() << " bytes";
        EXPECT_EQ(log.Count(Log::Level::Warn), 1) << bytes.size() << " bytes";
    }
}

TEST_F(AudioTest, PlayPauseUnPauseAndStop) {
    AudioSource* music = Source(AudioClip::Load("Music/BGM/background"), true);
    EXPECT_FALSE(music->isPlaying());
    // Pausing a source that was not started must not leave it paused, or the UnPause after it
    // could start a sound nobody played.
    music->Pause();
    music->UnPause();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_FALSE(music->isPaused());

    music->Play();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(Audio::IsSounding(music->voice()));
    host.loop().Advance(1.0);
    EXPECT_NEAR(music->time(), 1.0, 0.02);

    music->Pause();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_TRUE(music->isPaused());
    // A paused voice still owns its channel, so it stays current while not sounding.
    EXPECT_TRUE(Audio::IsCurrent(music->voice()));
    EXPECT_FALSE(Audio::IsSounding(music->voice()));
    // Thirty seconds is longer than the whole clip, so a position that kept counting during the
    // pause would show clearly.
    host.loop().Advance(30.0);
    EXPECT_TRUE(music->isPaused());
    EXPECT_NEAR(music->time(), 1.0, 0.02);

    music->UnPause();
    EXPECT_TRUE(music->isPlaying());
    EXPECT_TRUE(Audio::IsSounding(music->voice()));
    // A second UnPause must change nothing: one second before the pause plus half a second now
    // gives 1.5.
    music->UnPause();
    host.loop().Advance(0.5);
    EXPECT_NEAR(music->time(), 1.5, 0.02);

    // Play again starts over; a looping clip goes round and round.
    music->Play();
    EXPECT_NEAR(music->time(), 0.0, 1e-9);
    // Two and a half rounds leave the position half a clip in: for a clip of 16 seconds, 40
    // seconds wrap to 8.
    host.loop().Advance(music->clip()->length() * 2.5);
    EXPECT_TRUE(music->isPlaying());
    EXPECT_NEAR(music->time(), music->clip()->length() * 0.5, 0.05);

    // Copied before Stop, because the source gives up its own voice there and the old handle is
    // still needed for the check.
    Audio::Voice voice = music->voice();
    music->Stop();
    EXPECT_FALSE(music->isPlaying());
    EXPECT_FALSE(music->isPaused());
    EXPECT_EQ(music->time(), 0.0);
    EXPECT_FALSE(Audio::IsCurrent(voice));
    EXPECT_FALSE(music->voice());
    // Stop forgets the pause state too, so UnPause has nothing to resume.
    music->UnPause();
    EXPECT_FALSE(music->isPlaying());
}

TEST_F(AudioTest, OneShotStopsPlayingAfterItsLengthOnTheLoopClock) {
    AudioSource* pop = Source(Effect("cut1"));
    double length = pop->clip()->lengthSeconds();
    // Sounds keep real time: a game paused through the time scale still hears its clicks.
    Time::timeScale = 0;
    pop->Play();
    // The checks sit 0.05 seconds on either side of the end: still playing just before it,
    // finished just after.
    host.loop().Advance(length - 0.05);
    EXPECT_TRUE(pop->isPlaying());
    host.loop().Advance(0.1);
    EXPECT_FALSE(pop->isPlaying());
    EXPECT_FALSE(pop->voice());

    // A pause does not count.
    pop->Play();
    // Half the length plays before the pause and the rest after it; the ten seconds between must
    // not use up the sound.
    host.loop().Advance(length / 2);
    pop->Pause();
    host.loop().Advance(10.0);
    pop->UnPause();
    host.loop().Advance(length / 2 - 0.05);
    EXPECT_TRUE(pop->isPlaying());
    host.loop().Advance(0.1);
    EXPECT_FALSE(pop->isPlaying());
    pop->UnPause();
    EXPECT_FALSE(pop->isPlaying());
}

TEST_F(AudioTest, LoopSwitchedOffEndsTheCurrentRoundAndOnKeepsGoing) {
    AudioSource* sparkle = Source(Effect("cut1"), true);
    double length = sparkle->clip()->lengthSeconds();
    sparkle->Play();
    host.loop().Advance(length * 2.5);
    EXPECT_TRUE(sparkle->isPlaying());
    // The source is 2.5 rounds in, so switching the loop off lets the third round finish: it still
    // plays 0.05 seconds before 3 lengths and is over 0.05 seconds after.
    sparkle->SetLoop(false);
    host.loop().Advance(length * 0.5 - 0.05);
    EXPECT_TRUE(sparkle->isPlaying());
    EXPECT_TRUE(Audio::IsSounding(sparkle->voice()));
    host.loop().Advance(0.1);
    EXPECT_FALSE(sparkle->isPlaying());
    EXPECT_FALSE(sparkle->voice());

    sparkle->Play();
    // Looping is switched on after Play has already started a single round, so the running voice
    // itself has to change.
    sparkle->SetLoop(true);
    host.loop().Advance(length * 3.5);
    EXPECT_TRUE(sparkle->isPlaying());
    EXPECT_TRUE(Audio::IsSounding(sparkle->voice()));
}

TEST_F(AudioTest, ManySourcesPlayAtOnceOnChannelsOfTheirOwn) {
    auto sounds = AudioClip::LoadAllInFolder("Music/Sound");
    ASSERT_FALSE(sounds.empty());
    Decoded(sounds);
    std::vector<AudioSource*> loops;
    std::set<int> channels;
    // Eight more loops than the initial channels force the mixer to add channels instead of
    // cutting off a sound. The modulo reuses clips, so one clip also plays on several channels
    // together.
    for (int i = 0; i < Audio::kInitialChannels + 8; ++i) {
        AudioSource* s = Source(sounds[i % sounds.size()], true, "Loop" + std::to_string(i));
        s->Play();
        loops.push_back(s);
        channels.insert(s->voice().channel);
    }
    // The set drops duplicates, so equal sizes mean that no two sources share a channel.
    EXPECT_EQ(channels.size(), loops.size());
    EXPECT_GE(Audio::ChannelCount(), int(loops.size()));

    AudioSource* click = Source(Effect("btn_click"));
    click->Play();
    loops[3]->Stop();
    // Two seconds outlast the built-in effects, so the click ends by itself while the loops carry
    // on.
    host.loop().Advance(2.0);
    EXPECT_FALSE(click->isPlaying());
    // Only the loop that was stopped may be silent; stopping it and the click ending must not
    // disturb a neighbour's channel.
    for (std::size_t i = 0; i < loops.size(); ++i) {
        EXPECT_EQ(loops[i]->isPlaying(), i != 3) << i;
        EXPECT_EQ(Audio::IsSounding(loops[i]->voice()), i != 3) << i;
    }
}

TEST_F(AudioTest, StaleVoiceCannotTouchTheNextSoundOnItsChannel) {
    auto clip = Effect("cut2");
    Audio::Voice first = Audio::Play(*clip, true, 1);
    // Keeps the handle as it was before the stop, to use it later as an outdated one.
    Audio::Voice old = first;
    Audio::Stop(first);
    Audio::Voice second = Audio::Play(*clip, true, 1);
    // The rest proves something only if the second sound really took over the same channel, so the
    // test ends here otherwise.
    ASSERT_EQ(second.channel, old.channel);
    Audio::Pause(old);
    Audio::SetVolume(old, 0);
    Audio::Stop(old);
    EXPECT_TRUE(Audio::IsSounding(second));
    // A volume of -1 asks the mixer for the current value without changing it; full volume shows
    // that the stale SetVolume had no effect.
    EXPECT_EQ(Mix().Volume(second.channel, -1), MIX_MAX_VOLUME);
    Audio::Stop(second);
}

TEST_F(AudioTest, VolumeIsClampedAndReachesTheMixer) {
    AudioSource* s = Source(Effect("cut3"), true);
    s->Play();
    struct Case {
        float in;
        float out;
        int mix;
    };
    // Volumes are clamped to 0 to 1 and scaled to the mixer's maximum of 128, so 0.5 gives 64 and
    // 0.25 gives 32. NaN counts as silence, though it compares false with both limits.
    const Case cases[] = {{0.5f, 0.5f, 64}, {-0.2f, 0, 0}, {1.7f, 1, MIX_MAX_VOLUME}, {0.25f, 0.25f, 32},
                          {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {1, 1, MIX_MAX_VOLUME}};
    for (const auto& c : cases) {
        s->SetVolume(c.in);
        EXPECT_EQ(s->volume(), c.out) << c.in;
        EXPECT_EQ(Mix().Volume(s->voice().channel, -1), c.mix) << c.in;
    }
    // A new play starts at the source's volume, whatever the channel had before.
    s->SetVolume(0.5f);
    // The last table entry left the channel at full volume, so 64 here must come from the source.
    s->Play();
    EXPECT_EQ(Mix().Volume(s->voice().channel, -1), 64);
}

TEST_F(AudioTest, SourcesNeedAClipAndAnActiveObjectAndStopWithIt) {
    AudioSource* empty = Source(nullptr);
    {
        LogCapture log;
        // Playing without a clip is a logged no-op, not a crash.
        empty->Play();
        EXPECT_FALSE(empty->isPlaying());
        EXPECT_TRUE(log.Contains("no clip to play"));
    }

    AudioSource* s = Source(Effect("mergequen"), true);
    s->gameObject()->SetActive(false);
    {
        LogCapture log;
        s->Play();
        EXPECT_FALSE(s->isPlaying());
        EXPECT_TRUE(log.Contains("not active"));
    }
    s->gameObject()->SetActive(true);
    s->Play();
    ASSERT_TRUE(s->isPlaying());
    // Deactivating the object stops a running sound and releases its voice, not just refuses new
    // ones.
    s->gameObject()->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(s->voice());

    s->gameObject()->SetActive(true);
    s->Play();
    // Changing the clip ends the sound that is playing; the new clip waits for its own Play.
    s->SetClip(Effect("cut1"));
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    // The voice is copied out because the source must not be touched once its object is destroyed.
    Audio::Voice voice = s->voice();
    GameObject::Destroy(s->gameObject());
    // One frame is given for the destruction to take effect before the voice is checked.
    host.loop().Advance(Loop::kFrameSeconds);
    EXPECT_FALSE(Audio::IsCurrent(voice));
}

TEST_F(AudioTest, WithoutADeviceOneWarningAndSourcesKeepTime) {
    Audio::Shutdown();
    AppSettings::Set("audio_driver", "no-such-driver");
    {
        LogCapture log;
        // Init still succeeds with an unknown driver: the mixer falls back to the dummy one, with
        // a single warning.
        EXPECT_TRUE(Audio::Init(false));
        Audio::WaitUntilOpen();
        EXPECT_EQ(log.Count(Log::Level::Warn), 1);
        EXPECT_TRUE(log.Contains("no audio device"));
    }
    EXPECT_TRUE(Audio::IsOpen());
    // The mixer is open but nothing can be heard, so IsOpen and HasDevice have to be told apart.
    // The driver name is "dummy" in the first test as well, so the name alone does not show a
    // missing device.
    EXPECT_FALSE(Audio::HasDevice());
    EXPECT_EQ(Audio::DriverName(), "dummy");

    AudioSource* s = Source(Effect("mergequen"));
    s->Play();
    // The clip lasts one second, so it still plays at 0.9 and has ended at 1.1, just as with a
    // device.
    host.loop().Advance(0.9);
    EXPECT_TRUE(s->isPlaying());
    host.loop().Advance(0.2);
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, WithoutAMixerWavClipsStillKeepTime) {
    Audio::Shutdown();
    // Loaded after the shutdown, so the clip has no mixer format to decode into; its length is
    // known all the same.
    auto clip = Effect("mergequen");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->chunk(), nullptr);
    EXPECT_NEAR(clip->length(), 1.0f, 0.01f);

    AudioSource* s = Source(clip);
    s->Play();
    // There is no mixer to give out a voice, so from here on the source keeps its state and time
    // by itself.
    EXPECT_FALSE(s->voice());
    host.loop().Advance(0.5);
    s->Pause();
    host.loop().Advance(3.0);
    s->UnPause();
    // Only played time counts: 0.5 plus 0.45 is 0.95 of a one-second clip, and the next 0.1 takes
    // it past the end. The three paused seconds are left out.
    host.loop().Advance(0.45);
    EXPECT_TRUE(s->isPlaying());
    host.loop().Advance(0.1);
    EXPECT_FALSE(s->isPlaying());

    LogCapture log;
    // Bytes that are not a usable sound are still turned down with one warning when there is no
    // mixer to try them.
    EXPECT_EQ(AudioClip::FromBytes("bad", Bytes("ID3 and then nothing")), nullptr);
    EXPECT_EQ(log.Count(Log::Level::Warn), 1);
}

TEST_F(AudioTest, TheMusicShipsInTheMixersFormat) {
    // Music at another rate or layout would be converted on the main loop while the game starts.
    SDL_AudioSpec spec{};
    // SDL allocates the sample buffer. The load is asserted, so the buffer is freed only after a
    // success, and the format in spec stays readable afterwards because it is a plain struct.
    Uint8* samples = nullptr;
    Uint32 bytes = 0;
    ASSERT_TRUE(SDL_LoadWAV((Resources::Root() / "Music/BGM/background.wav").string().c_str(), &spec, &samples, &bytes))
        << SDL_GetError();
    SDL_FreeWAV(samples);
    EXPECT_EQ(spec.freq, 44100);
    EXPECT_EQ(spec.channels, 2);
    EXPECT_EQ(spec.format, AUDIO_S16SYS);

    auto music = AudioClip::Load("Music/BGM", "background");
    ASSERT_TRUE(music);
    EXPECT_EQ(music->formatKey(), Audio::FormatKey());
    EXPECT_NEAR(music->length(), 16.0f, 0.01f);
}

TEST_F(AudioTest, WithSdlsOwnDriverSearchTheMixerOpensOffTheMainLoopAndHeldSoundsStartThen) {
    if (const char* env = std::getenv("SDL_AUDIODRIVER"); env && *env) GTEST_SKIP() << "driver chosen outside";
    Audio::Shutdown();
    // The hold must be in place before Init, or the opening could finish before the checks on the
    // half-open state run.
    Audio::HoldOpening(true);
    ASSERT_TRUE(Audio::Init(false));
    ASSERT_TRUE(Audio::IsOpening());
    EXPECT_FALSE(Audio::IsOpen());

    // Clips decode for the mixer's format all the same, and their sources keep time.
    auto music = AudioClip::Load("Music/BGM", "background");
    ASSERT_TRUE(music);
    ASSERT_TRUE(music->chunk());
    // While the mixer is still opening, the clip is compared with the format the mixer will use;
    // once it is open, FormatKey() must agree with it, or the decoded samples would not fit.
    EXPECT_EQ(music->formatKey(), Audio::MixerFormatKey());
    EXPECT_NEAR(music->length(), 16.0f, 0.01f);
    AudioSource* bgm = Source(music, true, "Music");
    bgm->SetVolume(0.5f);
    bgm->Play();
    AudioSource* paused = Source(Effect("cut2"), true, "Paused");
    paused->Play();
    paused->Pause();
    AudioSource* click = Source(Effect("btn_click"));
    click->Play();
    // Kept aside because the click ends before the mixer opens and its source then no longer plays
    // it.
    Audio::Voice clickVoice = click->voice();
    host.loop().Advance(0.5);
    EXPECT_TRUE(bgm->isPlaying());
    EXPECT_NEAR(bgm->time(), 0.5, 0.02);
    // A held voice is current, so it can be paused or stopped, but it does not sound until the
    // mixer is open.
    EXPECT_TRUE(Audio::IsCurrent(bgm->voice()));
    EXPECT_FALSE(Audio::IsSounding(bgm->voice()));
    EXPECT_FALSE(click->isPlaying());
    EXPECT_FALSE(Audio::IsCurrent(clickVoice)) << "a one-shot over before the mixer runs is dropped";

    // The hold is still on here, so this wait must carry the opening through. No clock time
    // passes, so the held sounds have to start as part of opening.
    Audio::WaitUntilOpen();
    ASSERT_TRUE(Audio::IsOpen());
    EXPECT_FALSE(Audio::IsOpening());
    EXPECT_EQ(Audio::FormatKey(), Audio::MixerFormatKey());
    EXPECT_TRUE(Audio::IsSounding(bgm->voice()));
    EXPECT_TRUE(Audio::IsCurrent(paused->voice()));
    EXPECT_FALSE(Audio::IsSounding(paused->voice()));
    // SDL_mixer counts a paused channel as playing, which is why the silent loop is included in
    // the two.
    EXPECT_EQ(Mix().Playing(-1), 2) << "the music and the paused loop, not the dropped click";
    paused->UnPause();
    EXPECT_TRUE(Audio::IsSounding(paused->voice()));

    Audio::Voice bgmVoice = bgm->voice();
    bgm->Stop();
    EXPECT_FALSE(Audio::IsCurrent(bgmVoice));
    // A sound played after the opening starts at once instead of being held.
    AudioSource* later = Source(Effect("cut3"));
    later->Play();
    EXPECT_TRUE(Audio::IsSounding(later->voice()));
}

TEST_F(AudioTest, FolderWavsDecodeOffTheMainLoopAndHeldSoundsStartWhenTheyAreThere) {
    // Set before the folders are loaded, so their samples stay pending for as long as the checks
    // need them to.
    AudioClip::HoldDecoding(true);
    auto bgm = AudioClip::LoadAllInFolder("Music/BGM");
    auto sounds = AudioClip::LoadAllInFolder("Music/Sound");
    ASSERT_EQ(Names(bgm), std::vector<std::string>{"background"});
    ASSERT_EQ(sounds.size(), 7u);
    auto music = bgm[0];
    // The list is in name order, so index 0 is btn_click and index 2 is cut2.
    auto loop = sounds[2];
    auto click = sounds[0];
    ASSERT_EQ(loop->name(), "cut2");
    // The length is there at once, from the header, and is the one a whole decode gives.
    for (auto& clip : {music, loop, click}) {
        EXPECT_TRUE(clip->samplesPending()) << clip->name();
        EXPECT_EQ(clip->chunk(), nullptr) << clip->name();
        EXPECT_EQ(clip->formatKey(), Audio::FormatKey()) << clip->name();
        // Loading by name yields a fully decoded clip even under the hold, which gives an
        // independent length to compare the header's with.
        auto whole = AudioClip::Load(clip->name() == "background" ? "Music/BGM" : "Music/Sound", clip->name());
        ASSERT_TRUE(whole);
        EXPECT_DOUBLE_EQ(clip->lengthSeconds(), whole->lengthSeconds()) << clip->name();
    }

    // Played meanwhile: held, while the sources keep time.
    AudioSource* musicSource = Source(music, true, "Music");
    // The volume is set before there are samples, so it has to be remembered and reach the channel
    // when the sound starts.
    musicSource->SetVolume(0.5f);
    musicSource->Play();
    AudioSource* loopSource = Source(loop, true, "Loop");
    loopSource->Play();
    AudioSource* clickSource = Source(click);
    clickSource->Play();
    host.loop().Advance(0.5);
    EXPECT_NEAR(musicSource->time(), 0.5, 0.02);
    // As with a mixer that is still opening, the voice exists and is current, but nothing sounds.
    EXPECT_TRUE(Audio::IsCurrent(musicSource->voice()));
    EXPECT_FALSE(Audio::IsSounding(musicSource->voice()));
    EXPECT_FALSE(clickSource->isPlaying()) << "a one-shot over before its samples came is dropped";
    EXPECT_EQ(Mix().Playing(-1), 0);

    // Once decoded, the loop starts them by itself (the mixer is asked directly here).
    AudioClip::HoldDecoding(false);
    // Only the mixer is polled, not the sources, so this shows that the held voices start without
    // anybody asking about them.
    ASSERT_TRUE(host.loop().PumpUntil([] { return MixerLibrary::Get()->Playing(-1) == 2; }));
    // Which held sound starts first is not fixed, so the music's channel is found by its chunk,
    // and the loop must be on the other of the two.
    int musicChannel = Mix().GetChunk(0) == music->chunk() ? 0 : 1;
    EXPECT_EQ(Mix().GetChunk(musicChannel), music->chunk());
    EXPECT_EQ(Mix().GetChunk(1 - musicChannel), loop->chunk());
    EXPECT_EQ(Mix().Volume(musicChannel, -1), 64);
    EXPECT_TRUE(Audio::IsSounding(musicSource->voice()));
    EXPECT_TRUE(Audio::IsSounding(loopSource->voice()));
    EXPECT_FALSE(music->samplesPending());
    EXPECT_NE(music->chunk(), nullptr);

    // A clip that goes while pending takes its held voices with it.
    AudioClip::HoldDecoding(true);
    auto again = AudioClip::LoadAllInFolder("Music/Sound");
    // A voice on a clip that is still pending. The vector holds the test's only reference to that
    // clip, so clearing it lets the clip go.
    Audio::Voice held = Audio::Play(*again[1], true, 1);
    EXPECT_TRUE(Audio::IsCurrent(held));
    again.clear();
    // Had the voice outlived its clip, the mixer could later be handed samples that were already
    // freed.
    EXPECT_FALSE(Audio::IsCurrent(held));
    AudioClip::HoldDecoding(false);
}

TEST_F(AudioTest, WithoutTheMixerLibraryTheGameGoesOnSilently) {
    struct Case {
        std::string path;
        const char* reason;
    };
    // One path has no file behind it and the other loads but lacks the mixer's functions; the
    // warning must name the reason for either.
    const Case cases[] = {
        {(host.dataDir() / "no-mixer-here.so").string(), "no-mixer-here.so"},
        {"libSDL2-2.0.so.0", "has no Mix_Init"},  // a library, but not the mixer
    };
    for (const auto& c : cases) {
        // The mixer is shut down before the path changes, so that the Init below looks the library
        // up again.
        Audio::Shutdown();
        MixerLibrary::UsePath(c.path);
        {
            LogCapture log;
            Audio::Init(true);
            Audio::WaitUntilOpen();
            EXPECT_EQ(log.Count(Log::Level::Warn), 1) << c.path;
            EXPECT_TRUE(log.Contains("no sound library")) << c.path;
            EXPECT_TRUE(log.Contains(c.reason)) << c.path;
        }
        EXPECT_FALSE(Audio::IsOpen());
        EXPECT_FALSE(Audio::IsOpening());
        EXPECT_FALSE(Audio::HasDevice());
        // A key of 0 means there is no mixer format.
        EXPECT_EQ(Audio::FormatKey(), 0u);

        // Clips still know their length, and sources keep time.
        auto sounds = AudioClip::LoadAllInFolder("Music/Sound");
        // Asserted because sounds.back() below needs a list that is not empty; in name order the
        // last clip is mergequen, one second long.
        ASSERT_EQ(sounds.size(), 7u);
        for (auto& clip : sounds) {
            EXPECT_FALSE(clip->samplesPending());
            EXPECT_EQ(clip->chunk(), nullptr);
            EXPECT_GT(clip->length(), 0.03f);
        }
        AudioSource* s = Source(sounds.back());
        ASSERT_EQ(s->clip()->name(), "mergequen");
        s->Play();
        // As without a mixer, there is no voice; the source alone tells 0.9 seconds, still
        // playing, from 1.1, finished.
        EXPECT_FALSE(s->voice());
        host.loop().Advance(0.9);
        EXPECT_TRUE(s->isPlaying());
        host.loop().Advance(0.2);
        EXPECT_FALSE(s->isPlaying());
    }

    // Back to the system's library: the next opening has sound again.
    Audio::Shutdown();
    MixerLibrary::UsePath("");
    Audio::Init(true);
    Audio::WaitUntilOpen();
    // The earlier failed loads must not stick: with the path reset, the same process can open the
    // mixer again.
    EXPECT_TRUE(Audio::IsOpen());
}
