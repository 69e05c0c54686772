/*
 * Plays one looping music track and any number of overlapping effects from clips kept by name in
 * two tables. Init fills the tables from the bundled folders, and LoadSpecialSounds adds
 * downloaded clips to the effect table. An effect borrows a source from the pool, and a routine
 * hands it back once the clip's length has passed. Volumes live in the settings store and are read
 * again at each use. Init empties both tables, so it has to run before any sound is asked for and
 * before the downloads are registered.
 */
#include "app/SoundManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Log.h"
#include "platform/core/Task.h"
#include "platform/device/AppSettings.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/SettingsStore.h"

#include <algorithm>

using qg::AudioSource;
using qg::Ref;

float SoundManager::music_value() {
    _music_value = qg::SettingsStore::Main().GetFloat("music_value", 0.3f);
    return _music_value;
}

float SoundManager::sound_value() {
    _sound_value = qg::SettingsStore::Main().GetFloat("sound_value", 1.0f);
    return _sound_value;
}

// Two clips of the same name in a folder keep the first, since emplace doesn't replace. The last
// two calls push the stored volumes to sources that already exist; with nothing stored they write
// the defaults 0.3 and 1.0.
void SoundManager::Init() {
    _bgmSoundDictionary().clear();
    _soundDictionary().clear();
    for (auto& clip : qg::AudioClip::LoadAllInFolder("Music/BGM")) _bgmSoundDictionary().emplace(clip->name(), clip);
    for (auto& clip : qg::AudioClip::LoadAllInFolder("Music/Sound")) _soundDictionary().emplace(clip->name(), clip);
    SetGameMusicValue(music_value());
    SetSoundValue(sound_value());
}

void SoundManager::SetGameMusicValue(float value) {
    qg::SettingsStore::Main().SetFloat("music_value", value);  // reaches storage with the next save
    // Reading the value back through music_value() also refreshes _music_value.
    if (backgroundMusic) backgroundMusic->SetVolume(music_value());
}

void SoundManager::SetSoundValue(float value) {
    qg::SettingsStore::Main().SetFloat("sound_value", value);
    float volume = sound_value();
    for (auto& source : activeAudioEffects)
        if (source) source->SetVolume(volume);
}

// The music source is made on the first call, even when the name turns out to be unknown. An
// unknown name leaves the current track playing, without a warning.
void SoundManager::PlayBgm(const std::string& bgmName) {
    if (!backgroundMusic) {
        qg::GameObject* child = qg::GameObject::Create("backgroundMusic", transform());
        backgroundMusic.Reset(child->AddComponent<AudioSource>());
    }
    auto it = _bgmSoundDictionary().find(bgmName);
    if (it == _bgmSoundDictionary().end()) return;
    if (backgroundMusic->isPlaying() && backgroundMusic->clip() != it->second) backgroundMusic->Stop();
    backgroundMusic->SetClip(it->second);
    backgroundMusic->SetLoop(true);
    backgroundMusic->SetVolume(music_value());
    backgroundMusic->Play();
}

void SoundManager::PlaySound(const std::string& soundName) {
    auto it = _soundDictionary().find(soundName);
    if (it == _soundDictionary().end()) {
        qg::Log::Warn("Sound not found: " + soundName);
        return;
    }
    AudioSource* source = GetAudioSourceFromPool();
    source->SetClip(it->second);
    source->SetVolume(sound_value());
    source->Play();
    activeAudioEffects.emplace_back(source);
    // The routine holds a Ref rather than the raw pointer because PauseAllAudio or OnClear can
    // destroy the source during the wait.
    StartCoroutine(ReturnAfter(Ref<AudioSource>(source), it->second->length()));
}

qg::Routine SoundManager::ReturnAfter(Ref<AudioSource> source, float seconds) {
    co_await qg::WaitSeconds{seconds};
    ReturnAudioSourceToPool(source.Get());
}

AudioSource* SoundManager::GetAudioSourceFromPool() {
    while (!audioSourcePool.empty()) {
        Ref<AudioSource> source = audioSourcePool.front();
        audioSourcePool.pop_front();
        // A pooled source whose object has been destroyed is dropped here, and the search goes on.
        if (!source) continue;
        source->gameObject()->SetActive(true);
        return source.Get();
    }
    qg::GameObject* child = qg::GameObject::Create("effect" + std::to_string(++createdSources_), transform());
    return child->AddComponent<AudioSource>();
}

// A null or dead source is ignored, which is how the pending ReturnAfter of an effect destroyed by
// PauseAllAudio ends harmlessly.
void SoundManager::ReturnAudioSourceToPool(AudioSource* source) {
    if (!source || !source->Alive()) return;
    source->Stop();
    source->SetClip(nullptr);
    source->gameObject()->SetActive(false);
    audioSourcePool.emplace_back(source);
    // Empty references left by destroyed sources are swept out along with this one.
    std::erase_if(activeAudioEffects, [source](const Ref<AudioSource>& r) { return r.Get() == source || !r; });
}

// The name is taken by value because the routine outlives the caller's string. The wait also
// follows the last sound, so 3 sounds at 0.1 s finish after about 0.3 s; a count of 0 or less
// plays nothing.
qg::Routine SoundManager::PlaySoundMultiple(std::string soundName, int count, float interval) {
    for (int i = 0; i < count; ++i) {
        PlaySound(soundName);
        co_await qg::WaitSeconds{interval};
    }
}

void SoundManager::LoadSpecialSounds() {
    if (!GameDataManager::Instance().IsPlatformGame() || !GameConst::gameConfig()) return;
    int number = 0;
    // The number follows the position in the list, not the order of arrival or success: if the
    // second download fails, "cut2" isn't set by it and the third is still "cut3".
    for (const std::string& url : GameConst::gameConfig()->SUrls) StartCoroutine(LoadMP3FromURL(url, ++number));
}

qg::Routine SoundManager::LoadMP3FromURL(std::string url, int number) {
    qg::HttpResponse response =
        co_await qg::HttpClient::Main().Send(qg::HttpRequest::Get(url, 30, qg::AppSettings::MediaBodyLimitBytes()));
    if (response.result != qg::HttpResponse::Result::Success || response.responseCode >= 400) {
        qg::Log::Error("sound download failed: " + response.error);
        co_return;
    }
    auto clip = qg::AudioClip::FromBytes(GetAudioNameFromUrl(url), response.body);
    if (!clip) {
        qg::Log::Error("sound download is not playable audio");
        co_return;
    }
    if (_soundDictionary().count(url)) UnloadAudioClip(url, false);
    _soundDictionary()[url] = clip;
    // The merge sounds ask for "cut<N>", N counting the special sounds from 1: register the
    // download under that name too, so that it is found.
    _soundDictionary()["cut" + std::to_string(number)] = clip;
}

// "a/b/pop.mp3" gives "pop" and "a/b/pop" gives "pop" too. A name that starts with its only dot,
// such as ".mp3", is kept whole, and a string without a slash or ending in one gives "Unknown".
std::string SoundManager::GetAudioNameFromUrl(const std::string& url) {
    auto slash = url.rfind('/');
    if (slash == std::string::npos || slash + 1 == url.size()) return "Unknown";
    std::string file = url.substr(slash + 1);
    auto dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) return file;
    return file.substr(0, dot);
}

void SoundManager::UnloadAudioClip(const std::string& key, bool isBgm) {
    ClipTable& table = isBgm ? _bgmSoundDictionary() : _soundDictionary();
    table.erase(key);  // a clip goes when nothing plays it any more
}

void SoundManager::UnloadUnusedClips() {
    _bgmSoundDictionary().clear();
    _soundDictionary().clear();
}

void SoundManager::PauseAllAudio() {
    if (backgroundMusic && backgroundMusic->isPlaying()) backgroundMusic->Pause();
    // Effects are ended for good, not paused, so ResumeAllAudio brings back only the music.
    for (auto& source : activeAudioEffects) {
        if (!source) continue;
        source->Stop();
        qg::GameObject::Destroy(source->gameObject());
    }
    activeAudioEffects.clear();
}

void SoundManager::ResumeAllAudio() {
    if (backgroundMusic) backgroundMusic->UnPause();
}

void SoundManager::OnClear() {
    if (backgroundMusic) {
        backgroundMusic->Stop();
        qg::GameObject::Destroy(backgroundMusic->gameObject());
        backgroundMusic.Reset();
    }
    // Iterates over a copy because ReturnAudioSourceToPool erases from activeAudioEffects.
    // Afterwards the live effect sources are all in the pool, and the next loop destroys them.
    auto active = activeAudioEffects;
    for (auto& source : active) ReturnAudioSourceToPool(source.Get());
    for (auto& source : audioSourcePool)
        if (source) qg::GameObject::Destroy(source->gameObject());
    audioSourcePool.clear();
    UnloadUnusedClips();
    SingletonMono<SoundManager>::OnClear();
}
