/*
 * Declares the sound component, whose clip tables belong to the game context while its audio
 * sources belong to the component itself. An effect source moves between the active list and the
 * pool: PlaySound puts it in the first, ReturnAudioSourceToPool in the second.
 */
#pragma once
#include "platform/core/GameContext.h"
#include "app/Singleton.h"
#include "platform/core/Routine.h"
#include "platform/media/AudioClip.h"
#include "platform/media/AudioSource.h"
#include "platform/scene/Ref.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Plays the game's background music and sound effects, with pooled effect sources.
class SoundManager : public SingletonMono<SoundManager> {
public:
    const char* TypeName() const override { return "SoundManager"; }

    using ClipTable = std::map<std::string, std::shared_ptr<qg::AudioClip>>;
    static ClipTable& _bgmSoundDictionary() {
        // A struct local to this function is a type of its own, so the context keeps this table
        // apart from the effect table, although both have the type ClipTable.
        struct Slot {
            ClipTable value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static ClipTable& _soundDictionary() {
        struct Slot {
            ClipTable value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    // Empty until the first PlayBgm and again after OnClear, so its users check it first.
    qg::Ref<qg::AudioSource> backgroundMusic;
    // Holds stopped, deactivated sources without a clip, ready for reuse.
    std::deque<qg::Ref<qg::AudioSource>> audioSourcePool;
    std::vector<qg::Ref<qg::AudioSource>> activeAudioEffects;
    // Copies of the last values read from the store; writing to them changes no volume.
    float _sound_value = 1;
    float _music_value = 0.3f;

    // The stored volumes, read at every access.
    float music_value();
    float sound_value();

    void Init();
    void SetGameMusicValue(float value);
    void SetSoundValue(float value);
    void PlayBgm(const std::string& bgmName);
    void PlaySound(const std::string& soundName);
    qg::AudioSource* GetAudioSourceFromPool();
    void ReturnAudioSourceToPool(qg::AudioSource* source);
    qg::Routine PlaySoundMultiple(std::string soundName, int count, float interval);
    void LoadSpecialSounds();
    qg::Routine LoadMP3FromURL(std::string url, int number);
    static std::string GetAudioNameFromUrl(const std::string& url);
    void UnloadAudioClip(const std::string& key, bool isBgm);
    void UnloadUnusedClips();
    void PauseAllAudio();
    void ResumeAllAudio();
    void OnClear() override;

private:
    qg::Routine ReturnAfter(qg::Ref<qg::AudioSource> source, float seconds);
    // Numbers the names of new effect objects ("effect1", "effect2") and isn't lowered when
    // sources are destroyed.
    int createdSources_ = 0;
};
