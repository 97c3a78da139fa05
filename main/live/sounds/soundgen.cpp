// Writes the live views' sound files into the folder given as the only
// argument: 16-bit mono PCM WAV files at 16 kHz.
//
// The alarms follow the pulse pattern of the alarm-signal standard for
// medical electrical equipment: each pulse a fundamental with four
// harmonics, rising and falling over a sixth of its length; high priority
// a burst of ten pulses (three, two, pause, three, two), medium priority a
// burst of three. A file is one burst and the silence after it, so looping
// it repeats the burst at the file's length.
//   spo2_warn.wav  high priority, fundamental 660 Hz
//   pr_warn.wav    high priority, fundamental 520 Hz
//   off_warn.wav   medium priority (a technical alarm), fundamental 440 Hz
// The beat tones are 70 ms tones whose pitch rises with SpO2 (a semitone
// per two percent, 98 % at 880 Hz), so a falling saturation is heard:
// "<v>.wav" for v = 86 .. 100, and "85.wav" for everything below 86.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

void addPulse(Samples &out, double startS, double lengthS, double fundamental, double level)
{
    const int first = int(startS * kRate);
    const int count = int(lengthS * kRate);
    if (out.size() < size_t(first + count))
        out.resize(size_t(first + count), 0.0);
    const int ramp = count / 6;
    for (int i = 0; i < count; ++i) {
        double envelope = 1.0;
        if (i < ramp)
            envelope = double(i) / ramp;
        else if (i >= count - ramp)
            envelope = double(count - 1 - i) / ramp;
        const double t = double(i) / kRate;
        double v = 0;
        // The fundamental and four harmonics, falling in strength.
        for (int h = 1; h <= 5; ++h)
            v += std::sin(2 * kPi * fundamental * h * t) / h;
        out[size_t(first + i)] += level * envelope * v / 2.3;
    }
}

Samples highPriority(double fundamental)
{
    Samples s;
    const double pulse = 0.15, gap = 0.08, pause = 0.40;
    double t = 0;
    const int groups[] = {3, 2, 3, 2};
    for (int g = 0; g < 4; ++g) {
        for (int k = 0; k < groups[g]; ++k) {
            addPulse(s, t, pulse, fundamental, 0.8);
            t += pulse + gap;
        }
        // A short pause after each group of three, the long one after five.
        t += (g == 1) ? pause : 0.12;
    }
    s.resize(size_t(4.0 * kRate), 0.0); // the burst repeats every 4 s
    return s;
}

Samples mediumPriority(double fundamental)
{
    Samples s;
    const double pulse = 0.2, gap = 0.15;
    for (int k = 0; k < 3; ++k)
        addPulse(s, k * (pulse + gap), pulse, fundamental, 0.7);
    s.resize(size_t(3.0 * kRate), 0.0);
    return s;
}

Samples beatTone(int spo2)
{
    Samples s;
    const double f = 880.0 * std::pow(2.0, (spo2 - 98) / 24.0);
    addPulse(s, 0, 0.07, f, 0.6);
    return s;
}

void put16(std::string &b, uint16_t v)
{
    b += char(v & 0xFF);
    b += char(v >> 8);
}

void put32(std::string &b, uint32_t v)
{
    put16(b, uint16_t(v & 0xFFFF));
    put16(b, uint16_t(v >> 16));
}

bool writeWav(const std::string &path, const Samples &samples)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::string b;
    b += "RIFF";
    put32(b, 36 + dataBytes);
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1); // PCM
    put16(b, 1); // mono
    put32(b, kRate);
    put32(b, kRate * 2);
    put16(b, 2);
    put16(b, 16);
    b += "data";
    put32(b, dataBytes);
    for (double v : samples) {
        const double c = std::fmax(-1.0, std::fmin(1.0, v));
        put16(b, uint16_t(int16_t(std::lround(c * 32767))));
    }
    // Written beside the target and renamed, so a build never leaves a
    // half-written sound behind.
    const std::string part = path + ".part";
    FILE *f = std::fopen(part.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    if (std::fclose(f) != 0 || !ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    struct File {
        std::string name;
        Samples samples;
    };
    std::vector<File> files{{"spo2_warn.wav", highPriority(660)},
                            {"pr_warn.wav", highPriority(520)},
                            {"off_warn.wav", mediumPriority(440)},
                            {"85.wav", beatTone(85)}};
    for (int v = 86; v <= 100; ++v)
        files.push_back({std::to_string(v) + ".wav", beatTone(v)});
    for (const File &f : files) {
        if (!writeWav(dir + f.name, f.samples)) {
            std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), f.name.c_str());
            return 1;
        }
    }
    return 0;
}
