#include "SoundSynthesizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

constexpr double kRate = SoundSynthesizer::kSampleRate;
constexpr double kTwoPi = 2 * std::numbers::pi;

using Signal = std::vector<double>;
// A value that changes over a sound's own time (seconds from its start).
using Curve = std::function<double(double)>;

Curve constant(double value) {
    return [value](double) { return value; };
}

// From `from` to `to` over `duration`, exponentially (pitches glide this way), then held.
Curve glide(double from, double to, double duration) {
    return [=](double t) { return from * std::pow(to / from, std::clamp(t / duration, 0.0, 1.0)); };
}

// Attack, then an exponential decay with the time constant `decay`.
Curve strike(double attack, double decay) {
    return [=](double t) { return t < attack ? t / attack : std::exp(-(t - attack) / decay); };
}

// Rises over `attack`, holds, falls over `release` to the end of `duration`.
Curve swell(double attack, double release, double duration) {
    return [=](double t) {
        if (t < attack)
            return t / attack;
        if (t > duration - release)
            return std::max(0.0, (duration - t) / release);
        return 1.0;
    };
}

// xorshift32: the same noise on every run and every machine.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    // Uniform in [-1, 1).
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ / 2147483648.0 - 1.0;
    }
    // Uniform in [low, high).
    double between(double low, double high) { return low + (next() + 1) / 2 * (high - low); }

private:
    std::uint32_t state_;
};

// A second-order filter with the usual audio-cookbook coefficients.
class Biquad {
public:
    static Biquad bandPass(double frequency, double q) {
        Biquad filter;
        filter.setBandPass(frequency, q);
        return filter;
    }
    static Biquad lowPass(double frequency, double q = std::numbers::sqrt2 / 2) {
        double w = kTwoPi * std::min(frequency, kRate * 0.45) / kRate, alpha = std::sin(w) / (2 * q),
               c = std::cos(w), a0 = 1 + alpha;
        Biquad filter;
        filter.b_ = {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0};
        filter.a_ = {-2 * c / a0, (1 - alpha) / a0};
        return filter;
    }
    static Biquad highPass(double frequency, double q = std::numbers::sqrt2 / 2) {
        double w = kTwoPi * std::min(frequency, kRate * 0.45) / kRate, alpha = std::sin(w) / (2 * q),
               c = std::cos(w), a0 = 1 + alpha;
        Biquad filter;
        filter.b_ = {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0};
        filter.a_ = {-2 * c / a0, (1 - alpha) / a0};
        return filter;
    }
    // A band pass whose peak gain is 1, so formants can glide without changing loudness.
    void setBandPass(double frequency, double q) {
        double w = kTwoPi * std::min(frequency, kRate * 0.45) / kRate, alpha = std::sin(w) / (2 * q),
               a0 = 1 + alpha;
        b_ = {alpha / a0, 0, -alpha / a0};
        a_ = {-2 * std::cos(w) / a0, (1 - alpha) / a0};
    }
    double process(double x) {
        double y = b_[0] * x + b_[1] * x1_ + b_[2] * x2_ - a_[0] * y1_ - a_[1] * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    std::array<double, 3> b_{1, 0, 0};
    std::array<double, 2> a_{0, 0};
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

enum class Wave { Sine, Triangle, Square, Saw };

double waveAt(Wave wave, double phase) {
    double p = phase - std::floor(phase);
    switch (wave) {
    case Wave::Sine:
        return std::sin(kTwoPi * p);
    case Wave::Triangle:
        return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    case Wave::Square:
        return p < 0.5 ? 1 : -1;
    case Wave::Saw:
        return 2 * p - 1;
    }
    return 0;
}

std::size_t sampleAt(double seconds) {
    return static_cast<std::size_t>(std::max(0.0, seconds) * kRate);
}

Signal silence(double seconds) {
    return Signal(sampleAt(seconds), 0.0);
}

// Adds a tone from `start` for `duration`; pitch and loudness follow their curves over the tone's
// own time.
void addTone(Signal& out, double start, double duration, Wave wave, const Curve& frequency,
             const Curve& amplitude) {
    double phase = 0;
    std::size_t first = sampleAt(start), count = sampleAt(duration);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        double t = i / kRate;
        out[first + i] += amplitude(t) * waveAt(wave, phase);
        phase += frequency(t) / kRate;
    }
}

// Adds noise, optionally through a filter, shaped by the loudness curve.
void addNoise(Signal& out, double start, double duration, Noise& noise, const Curve& amplitude,
              std::optional<Biquad> filter = std::nullopt) {
    std::size_t first = sampleAt(start), count = sampleAt(duration);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        double x = noise.next();
        if (filter)
            x = filter->process(x);
        out[first + i] += amplitude(i / kRate) * x;
    }
}

struct Formants {
    double f1, f2, f3;
};

// A voice: a buzzing source at the pitch through three resonances (the vowel), which may glide
// from one vowel to another over the syllable.
void addVoice(Signal& out, double start, double duration, const Curve& pitch, Formants from, Formants to,
              const Curve& amplitude, Noise& noise, double breath = 0.05) {
    std::array<Biquad, 3> filters;
    std::array<double, 3> gains{1.0, 0.6, 0.3};
    double phase = 0;
    std::size_t first = sampleAt(start), count = sampleAt(duration);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        double t = i / kRate;
        if (i % 32 == 0) {
            double k = std::clamp(t / duration, 0.0, 1.0);
            filters[0].setBandPass(from.f1 + (to.f1 - from.f1) * k, 6);
            filters[1].setBandPass(from.f2 + (to.f2 - from.f2) * k, 8);
            filters[2].setBandPass(from.f3 + (to.f3 - from.f3) * k, 10);
        }
        double source = waveAt(Wave::Saw, phase) + breath * noise.next();
        double y = 0;
        for (std::size_t f = 0; f < filters.size(); ++f)
            y += gains[f] * filters[f].process(source);
        out[first + i] += amplitude(t) * 3 * y;
        phase += pitch(t) / kRate;
    }
}

constexpr Formants kA{730, 1090, 2440};
constexpr Formants kE{530, 1840, 2480};
constexpr Formants kI{300, 2300, 3000};
constexpr Formants kO{570, 840, 2410};
constexpr Formants kU{300, 870, 2240};
constexpr Formants kAw{650, 1000, 2500};

Signal yehaw() {
    Noise noise(1);
    Signal out = silence(1.3);
    addVoice(out, 0, 0.45, glide(320, 560, 0.35), kI, kE, swell(0.02, 0.08, 0.45), noise);
    addNoise(out, 0.5, 0.08, noise, swell(0.01, 0.03, 0.08), Biquad::bandPass(1500, 1.5));
    addVoice(out, 0.55, 0.75, glide(520, 240, 0.7), kA, kAw, swell(0.03, 0.2, 0.75), noise);
    return out;
}

Signal train() {
    Noise noise(2);
    Signal out = silence(1.9);
    // A steam whistle's chord, breathy, over the chug of the engine.
    for (double f : {311.0, 370.0, 466.0}) {
        addTone(out, 0, 1.9, Wave::Sine, constant(f), swell(0.12, 0.35, 1.9));
        addTone(out, 0, 1.9, Wave::Sine, constant(2 * f),
                [](double t) { return 0.25 * swell(0.12, 0.35, 1.9)(t); });
    }
    addNoise(
        out, 0, 1.9, noise, [](double t) { return 0.5 * swell(0.12, 0.35, 1.9)(t); },
        Biquad::bandPass(1200, 3));
    for (double t = 0; t < 1.8; t += 0.25)
        addNoise(
            out, t, 0.2, noise, [](double s) { return 1.6 * strike(0.01, 0.05)(s); }, Biquad::lowPass(700));
    return out;
}

Signal toilet() {
    Noise noise(3);
    Signal out = silence(1.9);
    // The rush of the flush, swirling lower as it drains, then gurgles.
    Biquad rush = Biquad::lowPass(900);
    Biquad swirl;
    std::size_t count = out.size();
    for (std::size_t i = 0; i < count; ++i) {
        double t = i / kRate;
        if (i % 32 == 0)
            swirl.setBandPass(500 * std::pow(0.4, t / 1.9) + 60 * std::sin(kTwoPi * 3 * t), 2);
        double level = std::min(1.0, t / 0.3) * (t > 1.3 ? std::max(0.0, (1.9 - t) / 0.6) : 1.0);
        double x = noise.next();
        out[i] += level * (0.8 * rush.process(x) + 1.5 * swirl.process(x));
    }
    for (int bubble = 0; bubble < 14; ++bubble) {
        double at = noise.between(0.7, 1.75), pitch = noise.between(250, 500);
        addTone(out, at, 0.05, Wave::Sine, glide(pitch, pitch * 2.2, 0.05), strike(0.005, 0.02));
    }
    return out;
}

Signal boing() {
    Signal out = silence(1.2);
    auto frequency = [](double t) {
        double vibrato = 1 + 0.18 * std::exp(-2.5 * t) * std::sin(kTwoPi * 14 * t);
        return (90 + 430 * std::exp(-1.6 * t)) * vibrato;
    };
    addTone(out, 0, 1.2, Wave::Triangle, frequency, strike(0.005, 0.45));
    return out;
}

Signal cartoon() {
    Signal out = silence(1.0);
    // A slide whistle, up and back down.
    auto frequency = [](double t) {
        double f = t < 0.45 ? 500 * std::pow(3.6, t / 0.45) : 1800 * std::pow(1.0 / 3, (t - 0.45) / 0.55);
        return f * (1 + 0.02 * std::sin(kTwoPi * 6 * t));
    };
    addTone(out, 0, 1.0, Wave::Sine, frequency, swell(0.03, 0.1, 1.0));
    return out;
}

Signal applaus() {
    Noise noise(6);
    Signal out = silence(1.9);
    // Many hands: short noise bursts at random, the crowd swelling and dying away.
    Signal claps = silence(1.9);
    for (double t = 0; t < 1.85;) {
        double crowd = swell(0.25, 0.6, 1.9)(t);
        addNoise(claps, t, 0.03, noise, [crowd](double s) { return crowd * strike(0.001, 0.004)(s); });
        t += -std::log(std::max(1e-6, (noise.next() + 1) / 2)) / 60;
    }
    Biquad low = Biquad::bandPass(1200, 1.2), high = Biquad::bandPass(2600, 1.5);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = low.process(claps[i]) + 0.7 * high.process(claps[i]);
    return out;
}

Signal blip() {
    Signal out = silence(0.16);
    addTone(out, 0, 0.06, Wave::Square, constant(880), swell(0.002, 0.01, 0.06));
    addTone(out, 0.06, 0.1, Wave::Square, constant(1320), strike(0.002, 0.04));
    return out;
}

Signal boom() {
    Noise noise(8);
    Signal out = silence(1.6);
    addTone(
        out, 0, 1.6, Wave::Sine, [](double t) { return 35 + 45 * std::exp(-t); }, strike(0.004, 0.4));
    addNoise(
        out, 0, 1.6, noise, [](double t) { return 2.5 * strike(0.002, 0.25)(t); }, Biquad::lowPass(250));
    addNoise(out, 0, 0.02, noise, strike(0.0005, 0.004));
    return out;
}

Signal cartoonrun() {
    Signal out = silence(1.5);
    // Feet pattering faster and higher, like a woodblock.
    double t = 0;
    for (int step = 0; t < 1.35; ++step) {
        double pitch = (step % 2 ? 1050 : 800) * (1 + 0.3 * t);
        addTone(out, t, 0.04, Wave::Sine, constant(pitch), strike(0.001, 0.012));
        addTone(out, t, 0.04, Wave::Sine, constant(pitch * 2.7), strike(0.001, 0.005));
        t += 0.09 - 0.03 * t / 1.35;
    }
    return out;
}

Signal chirps() {
    Signal out = silence(0.9);
    for (int i = 0; i < 6; ++i)
        addTone(out, i * 0.14, 0.07, Wave::Sine, glide(2000, 5000, 0.07),
                [](double t) { return std::sin(std::numbers::pi * std::clamp(t / 0.07, 0.0, 1.0)); });
    return out;
}

Signal fart() {
    Noise noise(11);
    Signal out = silence(0.9);
    Biquad tone = Biquad::lowPass(450, 2);
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = i / kRate;
        double pitch = (95 - 25 * t) * (1 + 0.08 * std::sin(kTwoPi * 7 * t) + 0.1 * noise.next());
        double flutter = 0.6 + 0.4 * std::sin(kTwoPi * 23 * t);
        out[i] =
            swell(0.03, 0.2, 0.9)(t) * flutter * tone.process(waveAt(Wave::Saw, phase) + 0.2 * noise.next());
        phase += pitch / kRate;
    }
    return out;
}

Signal floop() {
    Signal out = silence(0.35);
    addTone(out, 0, 0.18, Wave::Sine, glide(250, 1100, 0.12), strike(0.004, 0.06));
    addTone(out, 0.16, 0.18, Wave::Sine, glide(300, 900, 0.1),
            [](double t) { return 0.3 * strike(0.004, 0.05)(t); });
    return out;
}

Signal fox() {
    Noise noise(13);
    Signal out = silence(0.9);
    // Two high yelps.
    auto yelp = [](double low, double high) {
        return [=](double t) {
            return t < 0.08 ? low + (high - low) * t / 0.08 : high - (high - low) * 0.6 * (t - 0.08) / 0.14;
        };
    };
    addVoice(out, 0, 0.22, yelp(700, 1300), kA, kE, swell(0.01, 0.08, 0.22), noise, 0.3);
    addVoice(out, 0.4, 0.28, yelp(800, 1450), kA, kO, swell(0.01, 0.1, 0.28), noise, 0.3);
    return out;
}

Signal glass() {
    Noise noise(14);
    Signal out = silence(1.5);
    addNoise(out, 0, 0.05, noise, strike(0.0005, 0.012), Biquad::highPass(4000));
    // Shards ringing, most of them at first.
    for (int shard = 0; shard < 45; ++shard) {
        double at = std::min(0.9, -std::log(std::max(1e-6, (noise.next() + 1) / 2)) * 0.12);
        double pitch = noise.between(2500, 7500), ring = noise.between(0.05, 0.2),
               level = noise.between(0.1, 0.35);
        addTone(out, at, 0.6, Wave::Sine, constant(pitch),
                [=](double t) { return level * strike(0.0005, ring)(t); });
    }
    return out;
}

Signal gong() {
    Noise noise(15);
    Signal out = silence(1.9);
    const double ratios[] = {1, 1.48, 2.07, 2.63, 3.19, 3.86, 4.55};
    for (std::size_t i = 0; i < std::size(ratios); ++i) {
        double f = 98 * ratios[i], level = 1.0 / (1 + 0.5 * i), decay = 1.6 / (1 + 0.45 * i);
        // Each partial a little out of tune with itself: the shimmer of a large plate.
        addTone(out, 0, 1.9, Wave::Sine, constant(f),
                [=](double t) { return level * strike(0.006, decay)(t); });
        addTone(out, 0, 1.9, Wave::Sine, constant(f + 0.7),
                [=](double t) { return 0.5 * level * strike(0.006, decay)(t); });
    }
    addNoise(out, 0, 0.05, noise, strike(0.001, 0.015), Biquad::lowPass(1200));
    return out;
}

Signal gunshots() {
    Noise noise(16);
    Signal out = silence(1.5);
    for (double at : {0.0, 0.42, 0.84}) {
        addNoise(out, at, 0.4, noise, [](double t) { return 1.5 * strike(0.0005, 0.02)(t); });
        addNoise(
            out, at, 0.5, noise, [](double t) { return 2.5 * strike(0.002, 0.1)(t); }, Biquad::lowPass(600));
        addTone(out, at, 0.3, Wave::Sine, glide(90, 45, 0.2),
                [](double t) { return strike(0.001, 0.05)(t); });
    }
    return out;
}

Signal hallelujah() {
    Noise noise(17);
    Signal out = silence(1.9);
    // A choir on a rising chord: "ha", "le", "lu", and a long "jah".
    struct Syllable {
        double start, duration, pitch;
        Formants from, to;
    };
    const Syllable syllables[] = {
        {0, 0.3, 262, kA, kA}, {0.3, 0.3, 330, kE, kE}, {0.6, 0.35, 392, kU, kU}, {0.95, 0.95, 523, kI, kA}};
    for (const Syllable& s : syllables)
        for (double interval : {1.0, 1.26, 1.5}) {
            double detune = 1 + 0.004 * noise.next();
            auto pitch = [=](double t) {
                return s.pitch * interval * detune * (1 + 0.012 * std::sin(kTwoPi * 5.5 * t));
            };
            addVoice(out, s.start, s.duration, pitch, s.from, s.to, swell(0.04, 0.08, s.duration), noise);
        }
    return out;
}

Signal intel() {
    Signal out = silence(1.3);
    // A bright five-note chime.
    const double notes[] = {1047, 1319, 1568, 1319, 2093};
    for (int i = 0; i < 5; ++i) {
        double at = i * 0.14, decay = i == 4 ? 0.45 : 0.18;
        addTone(out, at, 1.3 - at, Wave::Sine, constant(notes[i]), strike(0.003, decay));
        addTone(out, at, 1.3 - at, Wave::Sine, constant(notes[i] * 2.76),
                [decay](double t) { return 0.3 * strike(0.002, decay / 4)(t); });
    }
    return out;
}

Signal lightsaber() {
    Noise noise(19);
    Signal out = silence(1.6);
    // An energy blade: ignition, a humming swing, a fading hum.
    Biquad smooth = Biquad::lowPass(1500);
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = i / kRate;
        double swing = std::exp(-std::pow((t - 0.85) / 0.18, 2));
        double pitch = (t < 0.15 ? 40 + 55 * t / 0.15 : 95) * (1 + 0.25 * swing);
        double level = std::min(1.0, t / 0.1) * std::min(1.0, (1.6 - t) / 0.3) * (0.6 + 0.4 * swing);
        double crackle = t < 0.2 ? 0.6 * noise.next() : 0.05 * noise.next();
        double hum = waveAt(Wave::Saw, phase) + 0.5 * waveAt(Wave::Sine, 2 * phase + 0.1 * swing);
        out[i] = level * smooth.process(hum + crackle);
        phase += pitch / kRate;
    }
    return out;
}

Signal ooo() {
    Noise noise(20);
    Signal out = silence(1.4);
    // A crowd's "ooo": a rise and fall in pitch.
    for (double octave : {1.0, 0.5, 0.75}) {
        double detune = 1 + 0.006 * noise.next();
        auto pitch = [=](double t) {
            double contour = t < 0.5 ? 200 + 80 * t / 0.5 : 280 - 100 * (t - 0.5) / 0.9;
            return contour * octave * detune * (1 + 0.015 * std::sin(kTwoPi * 5 * t));
        };
        addVoice(out, 0, 1.4, pitch, kU, kO, swell(0.15, 0.4, 1.4), noise);
    }
    return out;
}

Signal siren() {
    Signal out = silence(1.9);
    // Two wails, with a horn's odd harmonics.
    auto frequency = [](double t) { return 950 - 350 * std::cos(kTwoPi * 1.05 * t); };
    addTone(out, 0, 1.9, Wave::Sine, frequency, swell(0.05, 0.1, 1.9));
    addTone(
        out, 0, 1.9, Wave::Sine, [&](double t) { return 3 * frequency(t); },
        [](double t) { return 0.3 * swell(0.05, 0.1, 1.9)(t); });
    return out;
}

Signal rooster() {
    Noise noise(22);
    Signal out = silence(1.9);
    // "Cock-a-doodle-doo": three short calls and a long, rough, falling one.
    auto rough = [](double base, double peak, double duration) {
        return [=](double t) {
            double k = std::clamp(t / duration, 0.0, 1.0);
            double contour =
                k < 0.3 ? base + (peak - base) * k / 0.3 : peak - (peak - base * 0.8) * (k - 0.3) / 0.7;
            return contour * (1 + 0.04 * std::sin(kTwoPi * 45 * t));
        };
    };
    addVoice(out, 0, 0.14, constant(560), kA, kO, swell(0.01, 0.04, 0.14), noise, 0.3);
    addVoice(out, 0.2, 0.1, constant(600), kE, kA, swell(0.01, 0.03, 0.1), noise, 0.3);
    addVoice(out, 0.34, 0.24, glide(680, 820, 0.2), kU, kO, swell(0.01, 0.05, 0.24), noise, 0.3);
    addVoice(out, 0.64, 1.2, rough(820, 960, 1.2), kA, kU, swell(0.02, 0.3, 1.2), noise, 0.4);
    return out;
}

struct Recipe {
    const char* name;
    Signal (*make)();
};

const Recipe kRecipes[] = {
    {"yehaw", yehaw},
    {"train", train},
    {"toilet", toilet},
    {"boing", boing},
    {"cartoon", cartoon},
    {"applaus", applaus},
    {"blip", blip},
    {"boom", boom},
    {"cartoonrun", cartoonrun},
    {"chirps", chirps},
    {"fart", fart},
    {"floop", floop},
    {"fox", fox},
    {"glass", glass},
    {"gong", gong},
    {"gunshots", gunshots},
    {"hallelujah", hallelujah},
    {"intel", intel},
    {"lightsaber", lightsaber},
    {"ooo", ooo},
    {"siren", siren},
    {"rooster", rooster},
};

// About equally loud (the same mean power where the peaks allow it, never above 85 % of full
// scale), with 5 ms fades so no sound starts or stops with a click.
std::vector<std::int16_t> finish(Signal signal) {
    double peak = 0, power = 0;
    for (double x : signal) {
        peak = std::max(peak, std::abs(x));
        power += x * x;
    }
    double rms = signal.empty() ? 0 : std::sqrt(power / static_cast<double>(signal.size()));
    double gain = peak > 0 ? std::min(0.85 / peak, 0.25 / rms) : 0;
    std::size_t fade = std::min(signal.size() / 2, sampleAt(0.005));
    std::vector<std::int16_t> samples(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        double edge = 1;
        if (i < fade)
            edge = static_cast<double>(i) / fade;
        else if (signal.size() - i <= fade)
            edge = static_cast<double>(signal.size() - i - 1) / fade;
        samples[i] =
            static_cast<std::int16_t>(std::lround(std::clamp(signal[i] * gain * edge, -1.0, 1.0) * 32767));
    }
    return samples;
}

} // namespace

const std::vector<std::string>& SoundSynthesizer::names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const Recipe& recipe : kRecipes)
            list.emplace_back(recipe.name);
        return list;
    }();
    return names;
}

std::optional<std::vector<std::int16_t>> SoundSynthesizer::synthesize(std::string_view name) {
    for (const Recipe& recipe : kRecipes)
        if (name == recipe.name)
            return finish(recipe.make());
    return std::nullopt;
}
