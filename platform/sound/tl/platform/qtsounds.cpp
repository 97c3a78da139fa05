#include "tl/platform/qtsounds.h"

#include <QApplication>
#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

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
    m_loop = nullptr;
}

void QtSounds::playTone(const QString &path)
{
    stopTone();
    m_tone = effect(path);
    m_tone->setLoopCount(1);
    m_tone->play();
}

void QtSounds::stopTone()
{
    if (m_tone)
        m_tone->stop();
    m_tone = nullptr;
}

QString QtSounds::wavProblem(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return QStringLiteral("missing");
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read: ") + f.errorString();
    // RIFF header, then chunks; we need "fmt " (PCM) before "data".
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return QStringLiteral("not a WAV file");
    bool pcm = false;
    for (int guard = 0; guard < 64; ++guard) {
        const QByteArray chunk = f.read(8);
        if (chunk.size() < 8)
            break;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = f.read(qMin<quint32>(size, 64));
            if (fmt.size() < 16)
                return QStringLiteral("short format chunk");
            pcm = qFromLittleEndian<quint16>(fmt.constData()) == 1;
            f.skip(qint64(size) - fmt.size() + (size & 1));
            if (!pcm)
                return QStringLiteral("not PCM");
        } else if (chunk.startsWith("data")) {
            if (!pcm)
                return QStringLiteral("data before format");
            return size > 0 && f.size() >= f.pos() + size ? QString() : QStringLiteral("short data");
        } else {
            f.skip(qint64(size) + (size & 1));
        }
    }
    return QStringLiteral("no data chunk");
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
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

} // namespace tl::platform
