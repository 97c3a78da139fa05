/*
 * Synthesises a seeded night second by second and codes it as it goes, so the raw, delta and
 * compressed stages of a record all describe the same samples. generateRecord drives one Night,
 * whose walks and phase carry over from second to second, and Huffman-codes the gathered delta
 * bytes once per 60 seconds. The three stages share one head, which storedRecording then adjusts
 * to the stage it picks. buildKv71Dat packs such recordings behind a table of their positions.
 */
#include "kv71generator.h"

#include "kv71encode.h"

#include "tl/byteorder.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace tl::sim::kv71 {

// Only the low 16 bits of v are written.
void appendLe16(std::vector<uint8_t> &out, uint32_t v) { le::append16(out, static_cast<uint16_t>(v)); }

void appendLe32(std::vector<uint8_t> &out, uint32_t v) { le::append32(out, v); }

// Bytes not set here stay zero.
std::vector<uint8_t> makeRecordHead(const GeneratorOptions &o, uint16_t segLen, uint32_t dataLen, bool compressed)
{
    std::vector<uint8_t> h(64, 0);
    h[0] = 0xAA;
    h[1] = 0x55;
    le::put16(h.data() + 2, static_cast<uint16_t>(o.year));
    h[4] = static_cast<uint8_t>(o.month);
    h[5] = static_cast<uint8_t>(o.day);
    h[6] = static_cast<uint8_t>(o.hour);
    h[7] = static_cast<uint8_t>(o.minute);
    h[8] = static_cast<uint8_t>(o.second);
    h[14] = o.snore ? 1 : 0;
    h[18] = compressed ? 1 : 0;
    le::put16(h.data() + 19, segLen);
    le::put32(h.data() + 21, o.seconds);
    le::put32(h.data() + 25, dataLen);
    h[29] = 0x21;
    // A longer ID is cut at 12 characters; the default has 11, so byte 53 stays 0.
    for (size_t i = 0; i < 12 && i < o.deviceId.size(); ++i)
        h[42 + i] = static_cast<uint8_t>(o.deviceId[i]);
    return h;
}

namespace {

// Holds the options by reference, so they must outlive it. Seconds must be asked for in order from
// 0, because each one continues the walks, the phase and the SpO2 dip of the one before.
class Night
{
public:
    explicit Night(const GeneratorOptions &o) : m_o(o), m_rng(o.seed) { }

    // One second: its 55-byte SegmentHead and its 24-bit samples.
    void second(uint32_t s, std::vector<uint8_t> &head, std::vector<uint32_t> &samples)
    {
        head.assign(55, 0);
        head[0] = 0xAA;
        head[1] = 0x55;
        // Every 300 seconds, second 0 included, a 30-second dip starts with a chance of one in
        // four.
        if (s % 300 == 0)
            m_spo2Dip = uniform(0, 3) == 0 ? 30 : 0;
        // The comma expression counts the dip down and yields 6, so SpO2 is 89 to 91 during a dip
        // and 95 to 97 otherwise.
        const int dip = m_spo2Dip > 0 ? (m_spo2Dip--, 6) : 0;
        head[2] = static_cast<uint8_t>(std::clamp(96 - dip + uniform(-1, 1), 70, 100));
        head[3] = static_cast<uint8_t>(62 + uniform(-4, 4));
        head[4] = static_cast<uint8_t>(uniform(0, 20) == 0 ? 0x02 : 0x00);
        for (int g = 0; g < 10; ++g) {
            // Each group packs three 12-bit values into five bytes, z taking two of its own. The
            // starting values x 0x800, y 0x708 and z 0x8FC would give 80 07 08 8F 0C.
            const int x = walk(m_x, 2048, 40), y = walk(m_y, 1800, 40), z = walk(m_z, 2300, 40);
            uint8_t *p = head.data() + 5 + 5 * g;
            p[0] = static_cast<uint8_t>(x >> 4);
            p[1] = static_cast<uint8_t>(((x & 0xF) << 4) | (y >> 8));
            p[2] = static_cast<uint8_t>(y & 0xFF);
            p[3] = static_cast<uint8_t>(z >> 4);
            p[4] = static_cast<uint8_t>(z & 0xF);
        }
        samples.clear();
        if (m_o.snore)
            snoreSamples(samples);
        else
            pulseSamples(samples);
    }

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    // A random step plus a pull of a sixteenth of the distance back to the centre: at 2208 with
    // centre 2048 the pull is -10. The clamp keeps the value within the 12 bits its callers pack.
    int walk(int &v, int centre, int step)
    {
        v = std::clamp(v + uniform(-step, step) + (centre - v) / 16, 0, 4095);
        return v;
    }

    void pulseSamples(std::vector<uint32_t> &samples)
    {
        for (int i = 0; i < 200; ++i) {
            // 1.05 periods a second is 63 beats a minute, inside the 58 to 66 written to the head.
            m_phase += 2 * 3.14159265358979 * 1.05 / 200;
            const double wave = 30'000 * std::sin(m_phase) + 9'000 * std::sin(2 * m_phase + 0.6);
            int jump = 0;
            if (uniform(0, 4000) == 0)
                jump = uniform(-3'000'000, 3'000'000); // motion artefact: 3-byte differences
            m_offset += jump + uniform(-40, 40);
            // A single step is at most 3,000,040 plus the wave's own small change, so differences
            // stay below 2^22 even after an artefact.
            m_offset = std::clamp(m_offset, -3'500'000, 3'500'000);
            // The sum may be negative; the unsigned addition wraps and the mask keeps it modulo
            // 2^24.
            samples.push_back((m_o.pulseBase + static_cast<uint32_t>(static_cast<int32_t>(wave) + m_offset))
                              & 0xFFFFFF);
        }
    }

    void snoreSamples(std::vector<uint32_t> &samples)
    {
        uint32_t t1t2 = 0;
        for (int i = 0; i < 25; ++i) {
            m_phase += 2 * 3.14159265358979 * 0.25 / 25;
            const int resp = std::clamp(2048 + static_cast<int>(900 * std::sin(m_phase)) + uniform(-8, 8), 0, 4095);
            // The snore value's low byte is the sample's high byte: keep its
            // steps small so every difference fits the 3-byte form.
            m_snore = std::clamp(m_snore + uniform(-30, 30), 0, 4095);
            // Respiration and snore, 12 bits each, share one sample with the top bits of
            // respiration in its low byte. Respiration 0x800 and snore 0x12C give 0x2C0180.
            const uint32_t t0 = static_cast<uint32_t>(resp >> 4);
            const uint32_t t1 = static_cast<uint32_t>(((resp & 0xF) << 4) | (m_snore >> 8));
            const uint32_t t2 = static_cast<uint32_t>(m_snore & 0xFF);
            t1t2 = (t1 << 8) | (t2 << 16);
            samples.push_back(t0 | t1t2);
        }
        // Byte 130 of the segment: the respiration rate, bit 7 = none valid.
        const uint32_t rate = uniform(0, 30) == 0 ? 0x80u : static_cast<uint32_t>(12 + uniform(0, 8));
        // Reusing the last sample's upper two bytes leaves only the low byte to change, so this
        // difference is small too.
        samples.push_back(rate | t1t2);
    }

    const GeneratorOptions &m_o;
    std::mt19937_64 m_rng;
    int m_spo2Dip = 0;
    int m_x = 2048, m_y = 1800, m_z = 2300;
    int m_snore = 300;
    int m_offset = 0;
    double m_phase = 0;
};

} // namespace

GeneratedRecord generateRecord(const GeneratorOptions &o)
{
    const uint16_t segLen = o.snore ? kSnoreSegLen : kPulseSegLen;
    Night night(o);
    // Coding choices draw from their own engine, so changing longFormShare or the escape mode
    // leaves the signal of a seed unchanged.
    std::mt19937_64 rng(o.seed ^ 0x9E3779B97F4A7C15ull);
    std::uniform_real_distribution<double> unit(0, 1);

    GeneratedRecord r;
    std::vector<uint8_t> blocks;
    std::vector<uint8_t> blockDelta;
    std::vector<uint8_t> segmentHead;
    std::vector<uint32_t> samples;
    for (uint32_t s = 0; s < o.seconds; ++s) {
        night.second(s, segmentHead, samples);
        const auto code = encodeDelta(samples, [&](size_t) { return unit(rng) < o.longFormShare; });
        if (!code)
            throw std::logic_error("generated signal does not fit the delta code");
        blockDelta.insert(blockDelta.end(), segmentHead.begin(), segmentHead.end());
        appendLe16(blockDelta, static_cast<uint32_t>(code->size()));
        blockDelta.insert(blockDelta.end(), code->begin(), code->end());
        r.raw.insert(r.raw.end(), segmentHead.begin(), segmentHead.end());
        for (uint32_t v : samples)
            le::append24(r.raw, v);
        // A last block may be shorter: 90 seconds give blocks of 60 and 30.
        const bool blockEnds = (s + 1) % 60 == 0 || s + 1 == o.seconds;
        if (!blockEnds)
            continue;
        HuffmanOptions huffman;
        huffman.escapeMode = o.escape == EscapeChoice::Always || (o.escape == EscapeChoice::Random && unit(rng) < 0.5);
        // Gives a threshold of 1 to 6.
        huffman.rareCount = 1 + static_cast<size_t>(unit(rng) * 6);
        const auto body = encodeHuffman(blockDelta, huffman);
        if (!body)
            throw std::logic_error("block does not fit a Huffman body");
        blocks.push_back(0xAA);
        blocks.push_back(0x55);
        // The length counts the body alone, without the tag and these four bytes.
        appendLe32(blocks, static_cast<uint32_t>(body->size()));
        blocks.insert(blocks.end(), body->begin(), body->end());
        r.paddings.push_back((*body)[1]);
        r.escapes.push_back(huffman.escapeMode);
        r.delta.insert(r.delta.end(), blockDelta.begin(), blockDelta.end());
        blockDelta.clear();
    }
    // The data length is known only now, so the head is put in front last. All three stages get
    // the compressed flag and length here; storedRecording corrects them for the others.
    r.head = makeRecordHead(o, segLen, static_cast<uint32_t>(blocks.size()), true);
    r.compressed = r.head;
    r.compressed.insert(r.compressed.end(), blocks.begin(), blocks.end());
    r.delta.insert(r.delta.begin(), r.head.begin(), r.head.end());
    r.raw.insert(r.raw.begin(), r.head.begin(), r.head.end());
    return r;
}

std::vector<uint8_t> storedRecording(const GeneratedRecord &record, Stage stage)
{
    std::vector<uint8_t> out = stage == Stage::Compressed ? record.compressed
                               : stage == Stage::Delta    ? record.delta
                                                          : record.raw;
    out[18] = stage == Stage::Compressed ? 1 : 0;
    // The length excludes the 64-byte head: 60 pulse seconds in the raw stage give 60 * 655 =
    // 39300, stored as 84 99 00 00.
    const auto dataLen = static_cast<uint32_t>(out.size() - 64);
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(25 + i)] = static_cast<uint8_t>(dataLen >> (8 * i));
    return out;
}

std::vector<uint8_t> buildKv71Dat(const std::vector<std::vector<uint8_t>> &recordings)
{
    const size_t tableEnd = 4096 + 4 * recordings.size();
    // The table fits below 8192 for up to 1024 recordings. Beyond that the start moves to the next
    // multiple of 512: 1025 recordings end the table at 8196 and start the data at 8704.
    size_t position = std::max<size_t>(8192, (tableEnd + 511) / 512 * 512);
    std::vector<uint8_t> out(position, 0);
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(recordings.size() >> (8 * i));
    for (size_t n = 0; n < recordings.size(); ++n) {
        for (int i = 0; i < 4; ++i)
            out[4096 + 4 * n + static_cast<size_t>(i)] = static_cast<uint8_t>(position >> (8 * i));
        out.insert(out.end(), recordings[n].begin(), recordings[n].end());
        // The next recording starts where this one ended, without alignment.
        position = out.size();
    }
    return out;
}

} // namespace tl::sim::kv71
