// Makes the game's sample sounds at build time: short effects, GUI clicks and two music loops, synthesised from
// sine tones and seeded noise (the same bytes on every build), written as mono 16-bit PCM WAVE files
// at 22,050 Hz. The content packer carries them into the package as they are.
//
// usage: quillbrawler_tones <output folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

Samples Silence(double seconds) { return Samples(size_t(seconds * kRate), 0.0); }

// Adds a tone of `hz` (gliding to `toHz`) from `at` for `seconds`, with a short attack and an
// exponential decay (`decay` per second), so notes start and end without clicks.
void Tone(Samples& s, double at, double seconds, double hz, double toHz, double gain, double decay) {
  const size_t first = size_t(at * kRate);
  const size_t count = size_t(seconds * kRate);
  double phase = 0.0;
  for (size_t i = 0; i < count && first + i < s.size(); ++i) {
    const double t = double(i) / kRate;
    const double f = hz + (toHz - hz) * (t / seconds);
    phase += 2.0 * kPi * f / kRate;
    const double attack = std::min(1.0, t / 0.005);
    const double release = std::min(1.0, (seconds - t) / 0.01);
    s[first + i] += gain * attack * release * std::exp(-decay * t) * std::sin(phase);
  }
}

// Adds seeded noise through a one-pole low-pass (`smooth` near 1 is darker), decaying.
void Noise(Samples& s, double at, double seconds, double gain, double decay, double smooth, uint32_t seed) {
  const size_t first = size_t(at * kRate);
  const size_t count = size_t(seconds * kRate);
  double low = 0.0;
  for (size_t i = 0; i < count && first + i < s.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = double(seed >> 8) / double(1u << 24) * 2.0 - 1.0;
    low = smooth * low + (1.0 - smooth) * white;
    const double t = double(i) / kRate;
    const double release = std::min(1.0, (seconds - t) / 0.01);
    s[first + i] += gain * release * std::exp(-decay * t) * low;
  }
}

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

bool Write(const fs::path& path, const Samples& s) {
  std::string bytes;
  auto put = [&bytes](uint32_t v, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(char((v >> (8 * i)) & 0xFF));
  };
  const uint32_t data = uint32_t(s.size() * 2);
  bytes += "RIFF";
  put(36 + data, 4);
  bytes += "WAVEfmt ";
  put(16, 4);         // fmt chunk size
  put(1, 2);          // PCM
  put(1, 2);          // mono
  put(kRate, 4);      // frames a second
  put(kRate * 2, 4);  // bytes a second
  put(2, 2);          // bytes a frame
  put(16, 2);         // bits a sample
  bytes += "data";
  put(data, 4);
  for (double v : s) {
    const double clamped = std::max(-1.0, std::min(1.0, v));
    put(uint32_t(int32_t(std::lround(clamped * 32767.0))) & 0xFFFF, 2);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) std::fprintf(stderr, "quillbrawler_tones: cannot write %s\n", path.c_str());
  return bool(out);
}

// A rifle's shot: a bright noise crack over a falling tone.
Samples Shot() {
  Samples s = Silence(0.15);
  Noise(s, 0.0, 0.15, 0.6, 30.0, 0.3, 11);
  Tone(s, 0.0, 0.12, 900.0, 220.0, 0.4, 25.0);
  return s;
}

// A GUI button's click as it is pressed (a high tick) and as it is let go (a lower one).
Samples Click(double hz) {
  Samples s = Silence(0.08);
  Tone(s, 0.0, 0.08, hz, hz * 0.8, 0.5, 40.0);
  Noise(s, 0.0, 0.01, 0.15, 200.0, 0.2, 31);
  return s;
}

// A hit on a wall or a fighter: a short low thud.
Samples Impact() {
  Samples s = Silence(0.1);
  Tone(s, 0.0, 0.1, 180.0, 70.0, 0.7, 35.0);
  Noise(s, 0.0, 0.05, 0.3, 60.0, 0.6, 23);
  return s;
}

// A grenade or barrel: a dark rumble that fades over most of a second.
Samples Explosion() {
  Samples s = Silence(0.8);
  Noise(s, 0.0, 0.8, 0.9, 5.0, 0.92, 37);
  Tone(s, 0.0, 0.5, 90.0, 40.0, 0.5, 6.0);
  return s;
}

// The hurry-up call: three rising beeps.
Samples HurryUp() {
  Samples s = Silence(0.75);
  for (int i = 0; i < 3; ++i) Tone(s, 0.25 * i, 0.18, Midi(79 + 2 * i), Midi(79 + 2 * i), 0.5, 4.0);
  return s;
}

// A looping track: a bass note and an arpeggio per beat over a chord progression (whole bars, so the
// loop's end meets its start).
Samples Loop(const std::vector<std::vector<int>>& chords, double beat, int notesPerBeat, double gain) {
  const int beatsPerChord = 4;
  Samples s = Silence(beat * beatsPerChord * double(chords.size()));
  double at = 0.0;
  for (const std::vector<int>& chord : chords) {
    Tone(s, at, beat * beatsPerChord, Midi(chord[0] - 12), Midi(chord[0] - 12), 0.35 * gain, 0.8);
    const double step = beat / notesPerBeat;
    for (int n = 0; n < beatsPerChord * notesPerBeat; ++n) {
      const int note = chord[size_t(n) % chord.size()] + (n / int(chord.size())) % 2 * 12;
      Tone(s, at + n * step, step * 0.95, Midi(note), Midi(note), 0.2 * gain, 3.0);
    }
    at += beat * beatsPerChord;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillbrawler_tones <output folder>\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code error;
  fs::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "quillbrawler_tones: cannot make %s\n", out.c_str());
    return 1;
  }
  bool ok = Write(out / "shot.wav", Shot());
  ok = Write(out / "impact.wav", Impact()) && ok;
  ok = Write(out / "explosion.wav", Explosion()) && ok;
  ok = Write(out / "hurry_up.wav", HurryUp()) && ok;
  ok = Write(out / "click.wav", Click(2400.0)) && ok;
  ok = Write(out / "click_up.wav", Click(1600.0)) && ok;
  // Two bars a chord at 120 and 90 beats a minute: A minor, F, C, G for the arena; a slow
  // two-chord sway while loading.
  ok = Write(out / "arena_theme.wav", Loop({{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}, 0.5, 2, 1.0)) && ok;
  ok = Write(out / "loading_theme.wav", Loop({{50, 53, 57}, {46, 50, 53}}, 0.667, 1, 0.8)) && ok;
  return ok ? 0 : 1;
}
