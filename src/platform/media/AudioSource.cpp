/*
 * Plays one clip at a time and keeps its state by the unscaled clock, not by asking the mixer, so
 * it behaves the same without sound. startedAt_ and pausedAt_ give the position, while voice_ only
 * carries the sound. Refresh, run by Update and before some changes, brings state and voice in
 * line with the time passed.
 */
#include "platform/media/AudioSource.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/media/AudioClip.h"
#include "platform/scene/FieldVisitor.h"

#include <algorithm>
#include <cmath>

namespace qg {
namespace {

// A stop fades out this long, so that cutting a sound short never clicks.
constexpr int kStopFadeMs = 12;

// NaN fails the comparison and becomes 0.
float ClampVolume(float volume) { return volume > 0 ? std::min(volume, 1.0f) : 0.0f; }

} // namespace

AudioSource::~AudioSource() { Audio::Stop(voice_); }

// Stops before the swap, since the voice still belongs to the old clip; setting the same clip
// again leaves it playing.
void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    Stop();
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
    volume_ = ClampVolume(volume);
    Audio::SetVolume(voice_, volume_);
}

void AudioSource::SetLoop(bool loop) {
    Refresh();
    if (loop_ && !loop && state_ != State::Stopped) {
        // The round under way becomes the last one.
        double length = clip_->lengthSeconds();
        startedAt_ += std::floor(Elapsed() / length) * length;
    }
    loop_ = loop;
}

void AudioSource::Play() {
    if (!clip_) {
        Log::Warn("audio source " + name() + ": no clip to play");
        return;
    }
    if (!isActiveAndEnabled()) {
        Log::Warn("audio source " + name() + " is not active: " + clip_->name() + " not played");
        return;
    }
    Audio::Stop(voice_, kStopFadeMs);
    // The voice may come back empty; the source counts as playing all the same.
    voice_ = Audio::Play(*clip_, loop_, volume_);
    voiceLoops_ = loop_;
    state_ = State::Playing;
    startedAt_ = Time::unscaledTime;
}

void AudioSource::Pause() {
    // A one-shot that is already over becomes stopped here instead of paused.
    Refresh();
    if (state_ != State::Playing) return;
    pausedAt_ = Time::unscaledTime;
    Audio::Pause(voice_);
    state_ = State::Paused;
}

void AudioSource::UnPause() {
    if (state_ != State::Paused) return;
    // Leaves the pause out of the elapsed time: started at 10, paused at 13 and resumed at 20, the
    // start moves to 17 and 3 seconds remain elapsed.
    startedAt_ += Time::unscaledTime - pausedAt_;
    Audio::Resume(voice_);
    state_ = State::Playing;
}

void AudioSource::Stop() {
    Audio::Stop(voice_, kStopFadeMs);
    voiceLoops_ = false;
    state_ = State::Stopped;
}

// The state can still say Playing until the next Refresh, so a one-shot is checked against the
// clock too.
bool AudioSource::isPlaying() const {
    return state_ == State::Playing && clip_ && (loop_ || Elapsed() < clip_->lengthSeconds());
}

double AudioSource::time() const {
    if (state_ == State::Stopped || !clip_) return 0;
    double length = clip_->lengthSeconds();
    double elapsed = Elapsed();
    if (loop_) return std::fmod(elapsed, length);
    return elapsed < length ? elapsed : 0;
}

double AudioSource::Elapsed() const {
    return (state_ == State::Paused ? pausedAt_ : Time::unscaledTime) - startedAt_;
}

void AudioSource::Refresh() {
    if (state_ != State::Playing || !clip_) return;
    double length = clip_->lengthSeconds();
    double elapsed = Elapsed();
    if (elapsed < length) return;
    if (!loop_) {
        // A looping voice was told to stop after this round; a one-shot ends by itself.
        if (voiceLoops_) Audio::Stop(voice_, kStopFadeMs);
        else Audio::Release(voice_);
        voiceLoops_ = false;
        state_ = State::Stopped;
        return;
    }
    // Drops whole rounds and keeps the position: 5 seconds into a 2-second clip, the start moves
    // on by 4, leaving 1.
    startedAt_ += std::floor(elapsed / length) * length;
    if (!voiceLoops_) {
        // Looping was switched on during a one-shot: its round is over, the loop begins.
        Audio::Release(voice_);
        voice_ = Audio::Play(*clip_, true, volume_);
        voiceLoops_ = true;
    }
}

void AudioSource::Update() { Refresh(); }

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Reflect(FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("volume", volume_);
    v.Field("loop", loop_);
    // Whatever the visitor leaves in the field is brought back to 0..1.
    volume_ = ClampVolume(volume_);
}

} // namespace qg
