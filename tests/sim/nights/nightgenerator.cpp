/*
 * Builds synthetic sleep recordings from a seed, on a time axis with a fixed start. A per-second
 * track of SpO2 and pulse rate with marked gaps is made first; the trend copies it point by point,
 * while the night adds body state, respiration rate and 25-per-second flow and snore around it.
 * One random generator is passed through all steps of a night, so adding, removing or reordering a
 * draw changes everything drawn after it.
 */
#include "nightgenerator.h"

#include <cmath>
#include <random>

namespace tl::sim {

using analysis::SampleSeries;
using analysis::SleepViewSeries;

namespace {

constexpr double kPi = 3.14159265358979323846;

MsTime startOfNight() { return toMs(encodeDateTime(2024, 3, 5, 22, 0, 0)); }

// Per-second SpO2 and pulse rate; false where the recording has a gap.
struct Second {
    int spo2 = 0;
    int pr = 0;
    bool present = true;
};

// The adversarial track returns before any draw, so it is the same for every seed.
std::vector<Second> seconds(NightKind kind, int count, std::mt19937 &rng)
{
    std::vector<Second> s(static_cast<size_t>(count));
    if (kind == NightKind::Adversarial) {
        // Saw-tooth: a strict fall of one point a second from 98 to 86, then back.
        for (int k = 0; k < count; ++k) {
            s[size_t(k)].spo2 = 98 - k % 13;
            // Pulse rate climbs 60, 62 ... 92 and drops back. Its 17-second cycle against the
            // 13-second SpO2 cycle makes the pair repeat only after 221 seconds.
            s[size_t(k)].pr = 60 + (k % 17) * 2;
        }
        return s;
    }
    std::uniform_int_distribution<int> jitter(-1, 1);
    for (int k = 0; k < count; ++k) {
        s[size_t(k)].spo2 = 96 + jitter(rng);
        s[size_t(k)].pr = 64 + jitter(rng);
    }
    std::uniform_int_distribution<int> depth(5, 12), length(15, 40), prRise(8, 20), prLength(10, 30);
    // About 20 desaturations and 10 pulse-rate events an hour.
    for (int at = 60; at + 60 < count; at += 180) {
        // Length is drawn before depth; with depth 5 the values go 95, 94, 93, 92, 91 and then
        // stay at 91 until the event ends.
        const int len = length(rng), d = depth(rng);
        for (int k = 0; k < len; ++k)
            s[size_t(at + k)].spo2 = 96 - std::min(d, k + 1);
        // Every second event gets a pulse-rate rise, starting where the desaturation ends: those
        // at 60 and 420 s do, the one at 240 s does not.
        if ((at / 180) % 2 == 0) {
            const int plen = prLength(rng), rise = prRise(rng);
            for (int k = 0; k < plen; ++k)
                s[size_t(at + len + k)].pr = 64 + rise;
        }
    }
    // A two-minute gap every three hours.
    for (int at = 3 * 3600; at + 120 < count; at += 3 * 3600) {
        // The values stay in place and only the flag changes, so callers must test present before
        // using them. The first gap covers seconds 10800 to 10919.
        for (int k = 0; k < 120; ++k)
            s[size_t(at + k)].present = false;
    }
    return s;
}

} // namespace

Trend generateTrend(NightKind kind, int points, unsigned seed)
{
    std::mt19937 rng(seed);
    const auto s = seconds(kind, points, rng);
    Trend t;
    t.spo2.reserve(points);
    t.pr.reserve(points);
    const MsTime start = startOfNight();
    for (int k = 0; k < points; ++k) {
        const MsTime at = start + MsTime(k) * 1000;
        if (s[size_t(k)].present) {
            t.spo2.addPoint(at, s[size_t(k)].spo2);
            t.pr.addPoint(at, s[size_t(k)].pr);
        } else {
            // A trend gets a null for each missing second, unlike the night, which gets one for a
            // whole gap.
            t.spo2.addNull(at);
            t.pr.addNull(at);
        }
    }
    return t;
}

SleepViewSeries generateNight(NightKind kind, double hours, unsigned seed)
{
    std::mt19937 rng(seed);
    const int count = int(hours * 3600);
    const auto s = seconds(kind, count, rng);
    SleepViewSeries n;
    const MsTime start = startOfNight();
    n.ss_snuSpo2A.reserve(count);
    n.ss_snuPrA.reserve(count);
    n.ss_bodyA.reserve(count);
    n.ss_rrA.reserve(count);
    n.ss_respA.reserve(count * 25);
    n.ss_snoreA.reserve(count * 25);

    // Respiration events: an apnea or hypopnea of 15-30 s about every 2 minutes.
    std::uniform_int_distribution<int> eventLength(15, 30), coin(0, 2);
    std::vector<int8_t> respKind(size_t(count), 0); // 0 normal, 1 apnea, 2 hypopnea
    if (kind == NightKind::Realistic) {
        for (int at = 30; at + 40 < count; at += 120) {
            // One draw in three gives an apnea, the other two a hypopnea.
            const int8_t k = coin(rng) == 0 ? 1 : 2;
            const int len = eventLength(rng);
            for (int j = 0; j < len; ++j)
                respKind[size_t(at + j)] = k;
        }
    }

    int64_t p = 0; // 25-Hz point counter
    bool inGap = false;
    for (int k = 0; k < count; ++k) {
        const MsTime t = start + MsTime(k) * 1000;
        const Second &sec = s[size_t(k)];
        if (!sec.present) {
            // The counter also advances through a gap, so p stays k * 25 + j and the breathing
            // phase follows the clock.
            p += 25;
            if (!inGap) {
                // The loader marks a gap with one null point in every series.
                for (SampleSeries *series :
                     {&n.ss_snuSpo2A, &n.ss_snuPrA, &n.ss_bodyA, &n.ss_rrA, &n.ss_respA, &n.ss_snoreA})
                    series->addNull(t);
            }
            inGap = true;
            continue;
        }
        inGap = false;
        n.ss_snuSpo2A.addPoint(t, sec.spo2);
        n.ss_snuPrA.addPoint(t, sec.pr);
        // The realistic body state moves through 1, 2, 3 in ten-minute steps; the adversarial one
        // changes every second.
        n.ss_bodyA.addPoint(t, kind == NightKind::Realistic ? 1 + (k / 600) % 3 : 1 + k % 3);
        n.ss_rrA.addPoint(t, 12 + (k / 60) % 5);
        for (int j = 0; j < 25; ++j, ++p) {
            const MsTime tj = t + j * 40;
            double flow, snore;
            if (kind == NightKind::Adversarial) {
                // 9.9 s inside the apnea band, then one breath outside it.
                const int64_t inCycle = p % 249;
                // Points 0..247 of a cycle alternate between 2038 and 2058, which lasts 9.92 s at
                // 40 ms a point; point 248 jumps to 2400 and ends the run.
                flow = inCycle < 248 ? 2048 + ((p % 2) ? 10 : -10) : 2400;
                snore = 400;
            } else {
                const double breath = std::sin(2 * kPi * double(p) / 100.0); // 4 s a breath
                const int8_t rk = respKind[size_t(k)];
                // Peak swing around 2048: 12 in an apnea, 40 in a hypopnea, 300 in normal
                // breathing, so normal flow spans 1748..2348.
                const double amp = rk == 1 ? 12 : rk == 2 ? 40 : 300;
                flow = std::round(2048 + amp * breath); // raw 16-bit samples
                if (flow == 0)
                    flow = 1;
                // The first 15 minutes are quiet at 80..100, the next 15 snore at 420..480, and so
                // on in turn.
                const bool snoring = (k / 900) % 2 == 1; // 15-minute episodes
                snore = std::round(snoring ? 420 + 60 * std::fabs(breath) : 80 + 20 * std::fabs(breath));
            }
            n.ss_respA.addPoint(tj, flow);
            n.ss_snoreA.addPoint(tj, snore);
        }
    }
    return n;
}

} // namespace tl::sim
