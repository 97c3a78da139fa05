#pragma once

#include "tl/platform/sounds.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace tl::platform {

// Records every call as one line ("loop off_warn.wav", "stop loop",
// "tone 97.wav", "stop tone", "beep"; file names without their folder) and
// what each channel plays now.
class FakeSounds final : public ISounds
{
public:
    void playLoop(const QString &path) override
    {
        looping = QFileInfo(path).fileName();
        calls << QStringLiteral("loop ") + looping;
    }
    void stopLoop() override
    {
        looping.clear();
        calls << QStringLiteral("stop loop");
    }
    void playTone(const QString &path) override
    {
        tone = QFileInfo(path).fileName();
        calls << QStringLiteral("tone ") + tone;
    }
    void stopTone() override
    {
        tone.clear();
        calls << QStringLiteral("stop tone");
    }
    QString problem(const QString &path) const override
    {
        return unplayable.contains(QFileInfo(path).fileName()) ? QStringLiteral("cannot play") : QString();
    }
    void beep() override { calls << QStringLiteral("beep"); }

    // The calls of one kind ("loop", "tone", ...), in order.
    QStringList only(const QString &prefix) const
    {
        QStringList out;
        for (const QString &c : calls) {
            if (c.startsWith(prefix))
                out << c;
        }
        return out;
    }

    QStringList calls;
    QString looping;
    QString tone;
    QSet<QString> unplayable; // file names problem() refuses
};

} // namespace tl::platform
