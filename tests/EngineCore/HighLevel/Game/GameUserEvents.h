// The user events a game has queued, as text: "<user> <model> <handler> [number]".
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/MessageQueue.h"

namespace GameUserEvents
{
inline std::string Describe(MessageQueue *queue, u32 at)
{
    const u8 *record = queue->GetRecords().GetData() + at;
    u32 target, length;
    std::memcpy(&target, record + 3, 4);
    std::memcpy(&length, record + 7, 4);
    std::string text = std::to_string(target) + " " + std::string((const char *)record + 11);
    const u8 *argument = record + 11 + length + 1;
    const u8 count = record[11 + length];
    for (u8 i = 0; i < count; ++i)
    {
        if (argument[0] == MessageQueue::kTagString)
        {
            u32 size;
            std::memcpy(&size, argument + 1, 4);
            text += " " + std::string((const char *)argument + 5);
            argument += 5 + size;
        }
        else
        {
            f32 number;
            std::memcpy(&number, argument + 1, 4);
            text += " " + std::to_string((long long)number);
            argument += 5;
        }
    }
    return text;
}

// Moves the messages posted without delay to the immediate queue and takes every queued
// message out, in queue order.
inline std::vector<std::string> Drain(MessageQueue *queue)
{
    std::vector<std::string> events;
    queue->AdvanceDelayed(0.001f);
    queue->SetHook(
        [](MessageQueue *q, u32 at, void *user)
        {
            static_cast<std::vector<std::string> *>(user)->push_back(Describe(q, at));
            return 0;
        },
        &events);
    queue->Flush();
    queue->SetHook(nullptr, nullptr);
    return events;
}
} // namespace GameUserEvents
