// The search for multiplayer frames in received bytes: garbage, both magics, frames that
// have not fully arrived, and lengths that no peer may announce.
#include "ClientCore/Network/QMBIN/QMBINFrame.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EngineCore/HighLevel/AI/MessageRecordBytes.h"

namespace
{
std::string FrameOf(const char *magic, char letter, u32 id1, u32 id2, const std::string &payload)
{
    using MessageRecordBytes::Word;
    return std::string(magic) + std::string(1, letter) + Word((u32)payload.size()) + Word(id1) + Word(id2) +
           payload;
}

struct Seen
{
    char letter;
    u32 id1;
    u32 id2;
    std::string payload;
    bool operator==(const Seen &o) const
    {
        return letter == o.letter && id1 == o.id1 && id2 == o.id2 && payload == o.payload;
    }
};

struct Reading
{
    std::vector<Seen> frames;
    u32 consumed = 0;
    bool tooLong = false;
};

Reading Read(const std::string &bytes)
{
    Reading reading;
    reading.consumed = QMBINFrame::ReadFrames(
        reinterpret_cast<const u8 *>(bytes.data()), (u32)bytes.size(),
        [](const u8 *data, const QMBINFrame::Header &h, void *user)
        {
            static_cast<Reading *>(user)->frames.push_back(
                {char(h.letter), h.id1, h.id2,
                 std::string(reinterpret_cast<const char *>(data) + h.start + QMBINFrame::kHeaderSize,
                             h.length)});
        },
        &reading, reading.tooLong);
    return reading;
}
} // namespace

TEST(QMBINFrameTest, FramesOfEitherMagicAreFoundPastGarbageInOrder)
{
    const std::string hello = FrameOf("SMN3", 'S', 42, 256, "");
    const std::string message = FrameOf("SMS3", 'M', 7, 9, "record");
    const Reading reading = Read("xxSMN" + hello + "SM" + message);
    ASSERT_EQ(reading.frames.size(), 2u);
    EXPECT_TRUE(reading.frames[0] == (Seen{'S', 42, 256, ""}));
    EXPECT_TRUE(reading.frames[1] == (Seen{'M', 7, 9, "record"}));
    EXPECT_EQ(reading.consumed, 7 + hello.size() + message.size());
    EXPECT_FALSE(reading.tooLong);
}

TEST(QMBINFrameTest, WhatHasNotFullyArrivedStaysForTheNextBytes)
{
    const std::string first = FrameOf("SMN3", 'M', 1, 2, "0123456789");
    const std::string second = FrameOf("SMN3", 'M', 3, 4, "abcdefghij");
    struct Case
    {
        const char *what;
        std::string bytes;
        size_t frames;
        size_t consumed;
    };
    const Case cases[] = {
        // One and a half frames hand on one; the half stays whole.
        {"one and a half", first + second.substr(0, 20), 1, first.size()},
        {"header cut", first + second.substr(0, 10), 1, first.size()},
        // Garbage before a partial frame goes with it.
        {"garbage then a part", "zzzz" + second.substr(0, 20), 0, 4},
        // Without any magic only a tail that may begin one stays.
        {"no magic", "abcdefgh", 0, 5},
        {"a magic's start", "abcdeSMN", 0, 5},
        {"too short to judge", "SM", 0, 0},
        {"nothing", "", 0, 0},
    };
    for (const Case &c : cases)
    {
        const Reading reading = Read(c.bytes);
        EXPECT_EQ(reading.frames.size(), c.frames) << c.what;
        EXPECT_EQ(reading.consumed, c.consumed) << c.what;
        EXPECT_FALSE(reading.tooLong) << c.what;
    }
    // The rest, once it arrives, reads on.
    const Reading rest = Read(second);
    ASSERT_EQ(rest.frames.size(), 1u);
    EXPECT_TRUE(rest.frames[0] == (Seen{'M', 3, 4, "abcdefghij"}));
}

TEST(QMBINFrameTest, TheEarliestMagicWinsOverOneInsideALaterPayload)
{
    // The first frame's payload holds a well-formed frame of the other magic: it is payload.
    const std::string inner = FrameOf("SMS3", 'S', 99, 2, "");
    const std::string outer = FrameOf("SMN3", 'M', 5, 6, inner);
    const Reading reading = Read("--" + outer);
    ASSERT_EQ(reading.frames.size(), 1u);
    EXPECT_TRUE(reading.frames[0] == (Seen{'M', 5, 6, inner}));
}

TEST(QMBINFrameTest, ALengthPastTheCapStopsTheReadingWithoutWrapping)
{
    const std::string good = FrameOf("SMN3", 'S', 1, 256, "");
    using MessageRecordBytes::Word;
    for (u32 length : {QMBINFrame::kMaxPayload + 1, 0xFFFFFFF0u, 0xFFFFFFFFu})
    {
        // With 32-bit arithmetic 0xFFFFFFF0 + 17 would wrap to a small end inside the bytes.
        const std::string bad = std::string("SMN3M") + Word(length) + Word(1) + Word(2) + "payload";
        const Reading reading = Read(good + bad + good);
        EXPECT_TRUE(reading.tooLong) << length;
        ASSERT_EQ(reading.frames.size(), 1u) << length;
        EXPECT_EQ(reading.consumed, good.size()) << length;
    }
    // At the cap a frame is only waited for.
    const std::string capped = std::string("SMN3M") + Word(QMBINFrame::kMaxPayload) + Word(1) + Word(2);
    const Reading waiting = Read(capped);
    EXPECT_FALSE(waiting.tooLong);
    EXPECT_EQ(waiting.consumed, 0u);
}
