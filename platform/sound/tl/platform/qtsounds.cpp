/*
 * Plays WAV files through QSoundEffect objects cached by path, with a looping channel and a
 * one-shot channel that each point at the effect they last started. Starting a channel first stops
 * what it was playing, then fetches the effect from the cache and sets its loop count before
 * play().
 */
#include "tl/platform/qtsounds.h"

#include "tl/platform/wavcheck.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace tl::platform {

QtSounds::QtSounds() = default;
QtSounds::~QtSounds() = default; // the effects are children of m_owner

QSoundEffect *QtSounds::effect(const QString &path)
{
    auto it = m_effects.find(path);
    if (it != m_effects.end())
        return it.value();
    auto *e = new QSoundEffect(&m_owner);
    e->setSource(QUrl::fromLocalFile(path));
    m_effects.insert(path, e);
    return e;
}

void QtSounds::playLoop(const QString &path)
{
    stopLoop();
    m_loop = effect(path);
    m_loop->setLoopCount(QSoundEffect::Infinite);
    m_loop->play();
}

void QtSounds::stopLoop()
{
    if (m_loop)
        m_loop->stop();
    // The effect itself stays in the cache; with the pointer cleared, a second stop does nothing.
    m_loop = nullptr;
}

void QtSounds::playTone(const QString &path)
{
    stopTone();
    m_tone = effect(path);
    // Set on every start, because a cached effect keeps the count from its last use.
    m_tone->setLoopCount(1);
    m_tone->play();
}

void QtSounds::stopTone()
{
    if (m_tone)
        m_tone->stop();
    m_tone = nullptr;
}

QString QtSounds::problem(const QString &path) const
{
    const QString file = wavProblem(path);
    if (!file.isEmpty())
        return file;
    if (QMediaDevices::defaultAudioOutput().isNull())
        return QStringLiteral("no sound output");
    return {};
}

void QtSounds::beep()
{
    // Without a QApplication the cast gives null and the call is a silent no-op.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

} // namespace tl::platform
