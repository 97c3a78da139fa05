#pragma once

#include "tl/platform/sounds.h"

#include <QString>

#include <memory>

class QLibrary;

namespace tl::platform {

// The sound module: the player on Qt Multimedia in a library of its own in
// the program folder's lan/, so a program links no sound stack and loads
// it only when a live view first needs its sounds. The module exports one
// plain C function, kSoundModuleFactory, of type SoundModuleFactory: given
// kSoundModuleAbi it returns a new player, given another value nullptr (a
// module of another build).
inline constexpr char kSoundModuleFile[] = "libtl_soundplayer.so";
inline constexpr char kSoundModuleFactory[] = "tl_sound_player_create";
inline constexpr int kSoundModuleAbi = 1;
extern "C" {
using SoundModuleFactory = ISounds *(int abi);
}

// Plays through the sound module, loading it on the first call that needs
// a player (a sound played, a playable file checked). A module that is
// missing or does not load is logged once with its path and reason; then
// nothing sounds, every file's problem() says so (the live view warns the
// user in its own words), and the alarms still show. beep() needs no module.
class ModuleSounds final : public ISounds
{
public:
    explicit ModuleSounds(QString modulePath);
    ~ModuleSounds() override;

    // The module in a program folder's lan/.
    static QString modulePath(const QString &lanDir);

    void playLoop(const QString &path) override;
    void stopLoop() override;
    void playTone(const QString &path) override;
    void stopTone() override;
    QString problem(const QString &path) const override;
    void beep() override;

    // Loads the module if that was not tried yet; true when it gave a player.
    bool load() const;
    // Why the module gave no player (empty before the first try and after
    // a load that worked).
    QString loadError() const { return m_error; }

private:
    QString m_path;
    // The library outlives the player, whose code it holds; it is never
    // unloaded (the sound stack may keep threads of its own).
    mutable std::unique_ptr<QLibrary> m_library;
    mutable std::unique_ptr<ISounds> m_player;
    mutable bool m_tried = false;
    mutable QString m_error;
};

} // namespace tl::platform
