#pragma once

#include "tl/platform/sounds.h"

#include <QHash>
#include <QObject>

#include <memory>

class QSoundEffect;

namespace tl::platform {

// Sounds on QSoundEffect. Each file is loaded once and kept; the alarm
// channel loops, the tone channel plays once. QSoundEffect needs a sound
// server: without one it plays nothing, which problem() reports. It lives in
// the sound module (see modulesounds.h), never linked into a program.
class QtSounds final : public ISounds
{
public:
    QtSounds();
    ~QtSounds() override;

    void playLoop(const QString &path) override;
    void stopLoop() override;
    void playTone(const QString &path) override;
    void stopTone() override;
    QString problem(const QString &path) const override;
    void beep() override;

private:
    QSoundEffect *effect(const QString &path);

    QObject m_owner;
    QHash<QString, QSoundEffect *> m_effects;
    QSoundEffect *m_loop = nullptr;
    QSoundEffect *m_tone = nullptr;
};

} // namespace tl::platform
