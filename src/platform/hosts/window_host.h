// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window host: an SDL2 window showing the machine's screen at a whole
// scale, the keyboard, square-wave tones through SDL audio, and a steady real
// clock. Waiting sleeps to deadlines; the picture is redrawn only when what it
// shows has changed.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/host.h"
#include "platform/hosts/display_probe.h"
#include "platform/hosts/run.h"
#include "platform/hosts/script_player.h"
#include "platform/hosts/shown_picture.h"
#include "platform/hosts/timing_log.h"
#include "platform/hosts/window_audio.h"
#include "platform/hosts/window_input.h"
#include "platform/replay_format.h"
#include "platform/text_layer.h"
// The rest of what the window shows and saves: its error screen, its screenshots.
#include "platform/hosts/error_screen.h"
#include "platform/hosts/screen_files.h"
// The player's part around the machine: the pause and its menu, the messages, the kept settings.
#include "platform/hosts/host_menu.h"
#include "platform/hosts/overlay.h"
#include "platform/hosts/settings_writer.h"

namespace platform {

class ReplayViewer;

// Where the 640 x 400 picture goes in an output of w x h dots: the largest
// whole multiple that fits (of 640 x 480 with `aspect`), centred.
SDL_Rect pictureRect(int w, int h, bool aspect);

class WindowHost : public Host {
public:
    explicit WindowHost(const Options& options);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // false when no window could be opened; `error()` says why.
    bool ok() const { return window_ != nullptr; }
    const std::string& error() const { return error_; }
    SDL_Window* window() const { return window_; }

    int64_t now() override;
    void pace(int64_t micros) override;
    void paceBusy(int64_t micros) override;
    void sleepUntil(int64_t when) override;
    void scheduleTone(int frequency, int64_t start, int64_t end) override;
    void poll() override;
    std::string today() override;
    int64_t toneCatchUp() override;

    // Pictures sent to the window so far, when the last one was sent, and the
    // deadline of the delay loop's passes (a picture they made is due then).
    uint64_t presents() const { return presents_; }
    int64_t lastPresentAt() const { return lastPresent_; }
    int64_t paceDeadline() const { return paceDeadline_; }
    // The shortest time between two presents: one refresh of the display.
    int64_t refreshInterval() const { return frameInterval_; }
    // Where the screenshot keys save their pictures ("screenshots" of the data folder).
    void setScreenshotFolder(std::string folder) { screenshotFolder_ = std::move(folder); }
    int controllerCount() const { return input_ ? input_->controllerCount() : 0; }
    // The tones' loudness, 0 to 100, and whether they are muted.
    int volume() const { return volume_; }
    bool muted() const { return muted_; }

    // For tests: the hash (shownPictureHash) of the machine's picture each
    // present shows, appended to `hashes` from now on; nullptr stops it.
    void logPresents(std::vector<uint64_t>* hashes) { presentLog_ = hashes; }

    // Script commands, run when the real clock reaches the sum of the waits before them.
    void setScript(std::vector<ScriptCommand> commands);
    void setScript(ScriptText script);

    // After the program has ended: keep the last screen (or the error box
    // over it) until a key is pressed, the window is closed or the script
    // runs out.
    void holdFinalScreen();
    void holdErrorScreen(const std::string& message);

    // A timedemo's window, while the machine runs on a virtual clock of its
    // own (window_run.cpp): shows `frame` when there is one, takes the
    // window's events as a replay's viewer; false once STOP or a close has left.
    bool showForTimedemo(const std::vector<uint32_t>* frame);
    // --- the pause and its menu, the messages, the kept settings (pause.cpp, window_keep.cpp) ---
    // From now on every change of a setting (in the menu, by the volume, mute
    // and fullscreen keys, the window's place at the end) is saved into `path`.
    void keepSettingsIn(const std::string& path);
    // A line over the picture for a few seconds, unless the settings turn messages off.
    void showMessage(const std::string& text);
    // The messages shown now, oldest first.
    std::vector<std::string> messages() const { return messages_.texts(); }
    // The settings as the player has them now.
    const Settings& settings() const { return options_.settings; }
    // Keeps where the window is, if it was moved or resized since it opened (and remember_window is on).
    void keepWindowPlace();
    bool paused() const { return pausing_; }
    // While a replay plays: its viewer (replay_viewer.cpp), and "replay" with its name in the title.
    void startViewer(const Replay& replay, const std::string& name);
    ReplayViewer* viewer() const { return viewer_.get(); }

private:
    friend class ReplayViewer;
    // How late a tone may start and still start at the previous one's end: more
    // than a wake-up comes late with another program busy on the same processor
    // (up to 7 ms), and inside the audio latency, which grows by it.
    static constexpr int64_t TONE_CATCH_UP = 10000;
    static constexpr int16_t TONE_AMPLITUDE = 5000;
    // A buffer of the audio callback (10.7 ms at 48 kHz); through a sound
    // server, the buffers' worth it keeps queued ahead of what it plays.
    static constexpr int AUDIO_BUFFER_SAMPLES = 512;
    static constexpr int SERVER_BUFFERS = 4;

    // The window, its renderer and texture, and the input; false with error_ set.
    bool openWindow();
    // The sound device and the synthesiser; without one the game plays silently.
    void openAudio();
    // The shown window at the largest scale up to the one opened at (`scale`)
    // that fits `usable` with its frame, centred there.
    void placeWindow(const SDL_Rect& usable, int scale);

    enum class Pumped { Nothing, Key, Closed };
    // Takes the window system's events; key presses go to the machine.
    // `forHold`: after the end a key only ends the wait, it goes nowhere.
    Pumped pumpEvents(bool forHold);
    // A key pressed on the keyboard, what it did into `result`; true when it was
    // taken (an action of the host's, a bound machine key), so its text goes nowhere.
    bool keyDown(const SDL_KeyboardEvent& key, bool forHold, Pumped& result);
    // A controller plugged in or out, a button or a stick.
    void controllerEvent(const SDL_Event& event, bool forHold, Pumped& result);
    void deliverText(const char* utf8);
    void toggleFullscreen();
    // A machine key pressed through a binding; false when the machine has no such key.
    bool pressMachineKey(Binding binding);
    void runAction(Binding action, bool repeat);
    void applyVolume();
    void saveScreenshot();
    // `pixels` (640 x 400) as the window shows them, at its scale and shape,
    // read back from the renderer; left as they are when that fails.
    void scaleAsShown(std::vector<uint32_t>& pixels, int& width, int& height);
    // Runs the script commands due at `t`. On the final screen (`forHold`) false
    // once a press or the end comes, either of which ends the hold; before it the
    // end of the script ends the program.
    bool runDueScript(int64_t t, bool forHold);
    // A pass of `micros`; `waiting`: the program waits in it, and its picture may be shown.
    void passes(int64_t micros, bool waiting);
    // Shows the machine's picture when it changed and is due; called only
    // where the program waits. `sleepingUntil`: the caller is about to sleep
    // until then; a picture due before then is shown at its time.
    void presentIfDue(int64_t sleepingUntil = 0);
    // When the shown picture moved since it was last looked at, it is due from now or the passes' deadline.
    void notePictureMoved(int64_t exact);
    // The last picture shown, again (the window was exposed), outside a wait.
    void showAgain();
    void sleepToPaceDeadline();
    // Sleeps until `when` on the host clock, an absolute deadline on the steady clock.
    void sleepTo(int64_t when);
    // With the timing log: a key taken now.
    void logKey() {
        if (timing_.on()) timing_.key(now());
    }
    // With the timing log: notes when the shown picture was first found moved since it was last compared.
    void notePicture();
    // With the timing log: a wait meant to end at `target` has returned. Waits
    // come by the hundred a second: one clock reading each, no thread
    // statistics (a system call; measure_cpu.py samples them from outside).
    void logWake(int64_t target) {
        if (timing_.on()) timing_.wake(target, now());
    }
    // Sends a picture to the window; `due` is when it was meant to appear (for the timing log).
    void present(const std::vector<uint32_t>& frame, int64_t due = -1);
    void hold(const std::vector<uint32_t>* fixedFrame);

    Options options_;
    std::string error_;
    int64_t start_ = 0;  // the system's steady clock when the host began: host time 0
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_AudioDeviceID audioDevice_ = 0;
    std::unique_ptr<ToneSynth> synth_;
    std::unique_ptr<AudioTimeline> timeline_;
    std::unique_ptr<WindowInput> input_;
    std::unique_ptr<WindowSystemLink> link_;
    int volume_ = 100;
    bool muted_ = false;
    bool swallowText_ = false;  // the text of a bound key that was just pressed
    std::string screenshotFolder_ = "screenshots";
    const std::vector<uint32_t>* heldFrame_ = nullptr;  // the error box being held, if any

    int64_t paceDeadline_ = 0;
    int64_t clockSeen_ = 0;  // the clock as last read at a pass or a poll point
    int pollsSinceClock_ = 0;
    int64_t toneEnd_ = 0;  // end of the last tone scheduled
    int64_t lastPump_ = -1000000;
    int64_t lastFullPump_ = -1000000;
    int64_t lastPresent_ = -1000000;
    int64_t lastCompare_ = -1000000;
    uint64_t presents_ = 0;
    int64_t frameInterval_ = 16667;
    uint64_t presentedVersion_ = 0;  // the shown version last compared
    uint64_t movedVersion_ = 0;      // the shown version last seen at a poll point ...
    int64_t movedDue_ = 0;           // ... and when a picture new then is due
    bool needRedraw_ = true;         // exposed or resized
    bool waitPoll_ = false;          // the next poll point is a wait's: the picture is finished
    bool closed_ = false;
    std::vector<uint32_t> frame_;  // the last picture composed: the one shown
    ShownPicture shown_;
    std::vector<uint64_t>* presentLog_ = nullptr;
    uint64_t frameHash_ = 0;  // frame_'s hash, kept while presents are logged

    // --timing-log, and for it how each picture came to be shown when it was:
    TimingLog timing_;
    bool pictureSeen_ = false;          // a change not yet compared was seen ...
    int64_t pictureSeenAt_ = 0;         // ... at this time,
    int64_t pictureSeenSchedule_ = 0;   // when the waits before it meant it to be,
    const char* pictureHeld_ = "none";  // and what held it back since
    int64_t waitedUntil_ = 0;           // the end of the last wait for a tone or a script command

    ScriptPlayer script_;

    static void audioCallback(void* self, Uint8* stream, int length);

    // The pause (pause.cpp): the machine stands still inside the host's call,
    // the host clock with it, while the menu runs; the clock goes on from where it stopped.
    enum class PauseCause { Key, Focus };
    void pauseGame(PauseCause cause);
    void pauseEvent(const SDL_Event& event, bool& resume, bool& redraw);
    void pauseKey(const SDL_KeyboardEvent& key, bool& resume, bool& redraw);
    void pausePad(const SDL_Event& event, bool& resume, bool& redraw);
    // A command of the menu's, and what it leads to.
    void menuCommand(MenuCommand command, bool& resume);
    void drawPauseScreen(std::vector<uint32_t>& frame) const;
    // Carries out what changed in the settings since `before`, and keeps it.
    void applySettings(const Settings& before);
    void setFullscreen(bool on);
    // The frame to send: `frame` itself, or a copy with the messages over it.
    const std::vector<uint32_t>& overlaid(const std::vector<uint32_t>& frame);
    // Drops the messages shown long enough, and tells of a settings file that could not be saved.
    void expireMessages();
    // Where the picture goes in the window's w x h dots, by the settings.
    SDL_Rect shownRect(int w, int h) const;
    // Opens the window where it was left (window_keep.cpp).
    void restoreWindowPlace();

    HostMenu menu_{options_.settings};
    ScreenMessages messages_;
    std::unique_ptr<SettingsWriter> settingsWriter_;
    std::vector<uint32_t> overlayFrame_;
    bool pausing_ = false;
    bool menuShown_ = false;
    bool quitFromMenu_ = false;
    WindowPlace openedPlace_;  // where the window opened, to tell whether the player moved it
    std::unique_ptr<ReplayViewer> viewer_;
    // The viewer's: a click on the picture, from window to picture coordinates.
    void clickAt(int x, int y);
};

}  // namespace platform
