#pragma once

#include <QString>

namespace tl::platform {

// The sounds of a live view: one looping alarm channel and one short tone
// channel (the beat tone), each playing one file at a time, without
// blocking. A file that cannot play is skipped silently here; problem()
// lets the caller find that out beforehand and say so.
class ISounds
{
public:
    virtual ~ISounds() = default;

    // Starts the file looped on the alarm channel, replacing what plays there.
    virtual void playLoop(const QString &path) = 0;
    virtual void stopLoop() = 0;
    // Plays the file once on the tone channel, replacing what plays there.
    virtual void playTone(const QString &path) = 0;
    virtual void stopTone() = 0;
    // Empty when the file can be played here; otherwise why not (for the
    // trace; the user sees the program's own text).
    virtual QString problem(const QString &path) const = 0;
    // The system's warning beep.
    virtual void beep() = 0;
};

} // namespace tl::platform
