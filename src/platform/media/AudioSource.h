#pragma once
#include "platform/media/Audio.h"
#include "platform/scene/Behaviour.h"

#include <memory>

namespace qg {

class AudioClip;

// Plays one clip at a time on its object: an effect once, or music looping until stopped.
// Any number of sources may play at once, each on a mixer channel of its own.
//
// Its state follows the loop's unscaled clock, not the mixer: a one-shot is playing for the
// clip's length from Play (pauses not counted) and then stops by itself, so the game sees the
// same thing with a device, without one, and on the manual clock of tests. The mixer only
// makes the sound. isPlaying is false while paused. A source that is disabled or whose object
// is deactivated or destroyed stops.
class AudioSource : public Behaviour {
public:
    const char* TypeName() const override { return "AudioSource"; }
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A different clip stops what is playing.
    void SetClip(std::shared_ptr<AudioClip> clip);
    // 0..1, clamped (anything not a number reads as 0); applies at once to a playing sound.
    float volume() const { return volume_; }
    void SetVolume(float volume);
    // Switched off while playing, the sound ends at the end of the current round; switched
    // on, it goes on round after round.
    bool loop() const { return loop_; }
    void SetLoop(bool loop);

    // From the start (again, if it was playing or paused). Needs a clip and an active,
    // enabled source; otherwise a warning and nothing.
    void Play();
    // Pause keeps the position; UnPause goes on from it. Each does nothing in the wrong state.
    void Pause();
    void UnPause();
    void Stop();

    bool isPlaying() const;
    bool isPaused() const { return state_ == State::Paused; }
    // Position in the clip in seconds (within the current round when looping); 0 when stopped.
    double time() const;
    // The mixer voice of the sound (empty when nothing reaches a mixer).
    const Audio::Voice& voice() const { return voice_; }

    void Update() override;
    void OnDisable() override;
    void Reflect(FieldVisitor& v) override;

private:
    enum class State { Stopped, Playing, Paused };

    // Seconds since the start of the current play, pauses left out.
    double Elapsed() const;
    // Ends a one-shot whose time is up and keeps the mixer in step with the loop flag.
    void Refresh();

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    bool loop_ = false;
    State state_ = State::Stopped;
    double startedAt_ = 0;
    double pausedAt_ = 0;
    Audio::Voice voice_;
    bool voiceLoops_ = false;
};

} // namespace qg
