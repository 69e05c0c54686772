#!/usr/bin/env python3
# Writes the game's built-in music and sound effects (resources/Music/BGM, resources/Music/Sound) from maths alone: run `python3 tools/sounds/make_sounds.py`.
import math
import os
import random
import struct
import wave

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BGM_DIR = os.path.join(ROOT, "resources", "Music", "BGM")
SOUND_DIR = os.path.join(ROOT, "resources", "Music", "Sound")

# The music is written at the mixer's own rate and layout (44.1 kHz, 16-bit stereo), so that
# loading it at start is a copy, with no resampling on the game's main loop.
MUSIC_RATE = 44100
MUSIC_CHANNELS = 2
EFFECT_RATE = 44100
TAU = 2.0 * math.pi


def note(name):
    """Frequency of a note such as "C4", "F#3" or "Bb5" (A4 = 440 Hz)."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}
    semis = steps[name[0]]
    rest = name[1:]
    if rest[0] == "#":
        semis += 1
        rest = rest[1:]
    elif rest[0] == "b":
        semis -= 1
        rest = rest[1:]
    semis += (int(rest) - 4) * 12
    return 440.0 * 2.0 ** (semis / 12.0)


def write_wav(path, samples, rate, peak=0.7, channels=1):
    """Normalises to `peak` and writes 16-bit samples, the same on each of `channels`."""
    top = max(1e-9, max(abs(s) for s in samples))
    gain = peak / top
    frames = bytearray()
    for s in samples:
        v = int(round(max(-1.0, min(1.0, s * gain)) * 32767))
        frames += struct.pack("<h", v) * channels
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))
    print(f"{os.path.relpath(path, ROOT)}: {len(samples) / rate:.2f} s, {os.path.getsize(path)} bytes")


def edge_fades(samples, rate, fade_in=0.002, fade_out=0.012):
    """A short raised-cosine fade at both ends, so an effect never starts or stops with a click."""
    n_in = max(1, int(fade_in * rate))
    n_out = max(1, int(fade_out * rate))
    for i in range(min(n_in, len(samples))):
        samples[i] *= 0.5 - 0.5 * math.cos(math.pi * i / n_in)
    for i in range(min(n_out, len(samples))):
        samples[-1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / n_out)
    return samples


def taper(voice, rate, seconds):
    """Eases the end of a voice to silence, so cutting it off never clicks."""
    n = min(len(voice), int(seconds * rate))
    for i in range(n):
        voice[-1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / n)
    return voice


def one_pole_lowpass(samples, rate, cutoff):
    a = math.exp(-TAU * cutoff / rate)
    y = 0.0
    out = []
    for s in samples:
        y = (1.0 - a) * s + a * y
        out.append(y)
    return out


# ---------------------------------------------------------------------------------------------
# Background music: a soft pentatonic arpeggio over a warm pad and a round bass, 8 bars at
# 120 bpm (16 s). Every note is written modulo the loop length, so the tails of the last bar
# ring on into the first and the file loops without a seam or a fade.

def add_wrapped(buf, start, voice):
    n = len(buf)
    for i, v in enumerate(voice):
        buf[(start + i) % n] += v


def bell_voice(freq, rate, length, decay):
    """A mallet-like tone: a soft attack, a fundamental, a quiet octave and a faint twelfth."""
    out = []
    attack = 0.006
    for i in range(int(length * rate)):
        t = i / rate
        env = (t / attack if t < attack else 1.0) * math.exp(-t / decay)
        s = (math.sin(TAU * freq * t)
             + 0.22 * math.sin(TAU * 2 * freq * t) * math.exp(-t / (decay * 0.5))
             + 0.06 * math.sin(TAU * 3 * freq * t) * math.exp(-t / (decay * 0.3)))
        out.append(env * s)
    return taper(out, rate, 0.25)


def pad_voice(freqs, rate, hold, attack=0.6, release=1.2):
    """Slow-breathing chord: each note two slightly detuned soft sawtooths (four partials)."""
    out = []
    total = hold + release
    for i in range(int(total * rate)):
        t = i / rate
        if t < attack:
            env = 0.5 - 0.5 * math.cos(math.pi * t / attack)
        elif t < hold:
            env = 1.0
        else:
            env = 0.5 + 0.5 * math.cos(math.pi * (t - hold) / release)
        s = 0.0
        for f in freqs:
            for detune in (0.9985, 1.0015):
                g = f * detune
                s += (math.sin(TAU * g * t) + 0.25 * math.sin(TAU * 2 * g * t)
                      + 0.08 * math.sin(TAU * 3 * g * t) + 0.03 * math.sin(TAU * 4 * g * t))
        tremolo = 1.0 + 0.08 * math.sin(TAU * 0.25 * t)
        out.append(env * tremolo * s)
    return out


def bass_voice(freq, rate, length):
    out = []
    for i in range(int(length * rate)):
        t = i / rate
        env = min(1.0, t / 0.015) * math.exp(-t / 0.9)
        out.append(env * (math.sin(TAU * freq * t) + 0.15 * math.sin(TAU * 2 * freq * t)))
    return taper(out, rate, 0.4)


def feedback_delay_loop(dry, rate, delay_s, feedback, mix):
    """An echo applied to a looping signal: run it over three laps and keep the last, so the
    echoes of the end fall into the beginning."""
    n = len(dry)
    d = int(delay_s * rate)
    line = [0.0] * d
    pos = 0
    out = [0.0] * n
    for lap in range(3):
        for i in range(n):
            echoed = line[pos]
            line[pos] = dry[i] + echoed * feedback
            pos = (pos + 1) % d
            if lap == 2:
                out[i] = dry[i] + mix * echoed
    return out


def make_background():
    rate = MUSIC_RATE
    bpm = 120.0
    beat = 60.0 / bpm
    bars = 8
    n = int(bars * 4 * beat * rate)
    arp = [0.0] * n
    pad = [0.0] * n
    bass = [0.0] * n

    # I - vi - IV - V in C, two bars each; the arpeggio keeps to the C major pentatonic scale.
    chords = [
        (["C3", "E3", "G3"], "C2", ["C5", "E5", "G5", "A5", "G5", "E5", "D5", "E5"],
                                   ["C5", "D5", "E5", "G5", "E5", "D5", "C5", "G4"]),
        (["A2", "C3", "E3"], "A1", ["A4", "C5", "E5", "A5", "G5", "E5", "C5", "E5"],
                                   ["A4", "C5", "D5", "E5", "D5", "C5", "A4", "C5"]),
        (["F2", "A2", "C3"], "F1", ["A4", "C5", "D5", "A5", "G5", "D5", "C5", "A4"],
                                   ["C5", "D5", "A5", "G5", "E5", "D5", "C5", "D5"]),
        (["G2", "B2", "D3"], "G1", ["G4", "D5", "G5", "A5", "G5", "D5", "E5", "D5"],
                                   ["D5", "E5", "G5", "D6", "A5", "G5", "E5", "D5"]),
    ]
    cache = {}
    step = beat / 2  # eighth notes
    for c, (pad_notes, root, bar_a, bar_b) in enumerate(chords):
        chord_start = c * 8 * beat
        pad_samples = pad_voice([note(x) for x in pad_notes], rate, hold=8 * beat)
        add_wrapped(pad, int(chord_start * rate), pad_samples)
        for b in range(2):
            bar_start = chord_start + b * 4 * beat
            add_wrapped(bass, int(bar_start * rate), bass_voice(note(root), rate, 2.4))
            add_wrapped(bass, int((bar_start + 2.5 * beat) * rate),
                        [0.55 * v for v in bass_voice(note(root) * 1.5, rate, 1.2)])
            for k, name in enumerate(bar_a if b == 0 else bar_b):
                if name not in cache:
                    cache[name] = bell_voice(note(name), rate, 1.1, 0.32)
                accent = 1.0 if k % 4 == 0 else (0.8 if k % 2 == 0 else 0.68)
                voice = cache[name]
                add_wrapped(arp, int((bar_start + k * step) * rate), [accent * v for v in voice])

    # Balance: pad underneath, bell on top, echoes thin and soft; a gentle low-pass warms it.
    pad_top = max(abs(v) for v in pad)
    arp_top = max(abs(v) for v in arp)
    bass_top = max(abs(v) for v in bass)
    mixed = [0.42 * p / pad_top + 0.62 * a / arp_top + 0.38 * b / bass_top
             for p, a, b in zip(pad, arp, bass)]
    echoed = feedback_delay_loop(mixed, rate, 3 * step, 0.32, 0.28)
    # The filter, too, runs over two laps so that its state at the seam is the loop's own.
    warm = one_pole_lowpass(echoed + echoed, rate, 5200)[n:]
    write_wav(os.path.join(BGM_DIR, "background.wav"), warm, rate, peak=0.6, channels=MUSIC_CHANNELS)


# ---------------------------------------------------------------------------------------------
# Effects (44.1 kHz, mono).

def make_btn_click():
    """A soft, rounded tick: a short sine blip that drops in pitch, with a breath of noise."""
    rate = EFFECT_RATE
    rng = random.Random(11)
    length = 0.07
    out = []
    phase = 0.0
    noise = 0.0
    for i in range(int(length * rate)):
        t = i / rate
        freq = 1250 + 650 * math.exp(-t / 0.006)
        phase += TAU * freq / rate
        env = math.exp(-t / 0.014)
        noise = 0.6 * noise + 0.4 * rng.uniform(-1, 1)
        out.append(env * (math.sin(phase) + 0.25 * math.sin(2 * phase))
                   + 0.18 * noise * math.exp(-t / 0.003))
    write_wav(os.path.join(SOUND_DIR, "btn_click.wav"), edge_fades(out, rate, 0.0015, 0.01), rate, 0.55)


def make_drovel_click():
    """A woody, lower 'tock' with two inharmonic partials: clearly not the button click."""
    rate = EFFECT_RATE
    length = 0.12
    out = []
    p1 = p2 = 0.0
    for i in range(int(length * rate)):
        t = i / rate
        f = 620 + 260 * math.exp(-t / 0.01)
        p1 += TAU * f / rate
        p2 += TAU * f * 2.41 / rate
        out.append(math.exp(-t / 0.03) * math.sin(p1) + 0.35 * math.exp(-t / 0.012) * math.sin(p2))
    write_wav(os.path.join(SOUND_DIR, "drovel_click.wav"), edge_fades(out, rate, 0.002, 0.015), rate, 0.6)


def chime(freq, rate, length, decay):
    out = []
    for i in range(int(length * rate)):
        t = i / rate
        env = min(1.0, t / 0.003) * math.exp(-t / decay)
        shimmer = 1.0 + 0.04 * math.sin(TAU * 5.5 * t)
        out.append(env * shimmer * (math.sin(TAU * freq * t)
                                    + 0.35 * math.sin(TAU * 2.0 * freq * t) * math.exp(-t / (decay * 0.6))
                                    + 0.12 * math.sin(TAU * 3.01 * freq * t) * math.exp(-t / (decay * 0.3))))
    return taper(out, rate, 0.1)


def make_mergequen():
    """A bright rising chime: E6, G6, C7 in quick succession, the last one ringing longest."""
    rate = EFFECT_RATE
    total = 1.0
    out = [0.0] * int(total * rate)
    for start, name, decay, gain in ((0.0, "E6", 0.16, 0.8), (0.085, "G6", 0.18, 0.85), (0.17, "C7", 0.3, 1.0)):
        voice = chime(note(name), rate, total - start, decay)
        s = int(start * rate)
        for i, v in enumerate(voice):
            out[s + i] += gain * v
    write_wav(os.path.join(SOUND_DIR, "mergequen.wav"), edge_fades(out, rate, 0.002, 0.05), rate, 0.7)


def make_cut(index):
    """A little pop (a fast upward sweep) followed by a few glassy sparkles; each index differs
    in pitch, timing and sparkle notes."""
    rate = EFFECT_RATE
    rng = random.Random(100 + index)
    total = 0.34
    out = [0.0] * int(total * rate)
    base = (380, 440, 340, 480)[index]
    top = (980, 1180, 900, 1280)[index]
    phase = 0.0
    pop = []
    for i in range(int(0.1 * rate)):
        t = i / rate
        f = base + (top - base) * (1 - math.exp(-t / 0.012))
        phase += TAU * f / rate
        pop.append(min(1.0, t / 0.0015) * math.exp(-t / 0.025) * math.sin(phase))
    for i, v in enumerate(taper(pop, rate, 0.03)):
        out[i] += v
    sparkle_notes = ["C7", "D7", "E7", "G7", "A7"]
    for k in range(3 + index % 2):
        start = 0.03 + k * (0.04 + 0.012 * index) + rng.uniform(0, 0.01)
        freq = note(rng.choice(sparkle_notes))
        s = int(start * rate)
        for i in range(int((total - start) * rate)):
            t = i / rate
            env = min(1.0, t / 0.002) * math.exp(-t / 0.045)
            out[s + i] += 0.32 * env * (math.sin(TAU * freq * t) + 0.3 * math.sin(TAU * 1.5 * freq * t))
    write_wav(os.path.join(SOUND_DIR, f"cut{index + 1}.wav"), edge_fades(out, rate, 0.0015, 0.03), rate, 0.6)


if __name__ == "__main__":
    make_btn_click()
    make_drovel_click()
    make_mergequen()
    for i in range(4):
        make_cut(i)
    make_background()
