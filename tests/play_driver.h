// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drives the game loop in process and watches it frame by frame: a sample of
// the pair is taken in the busy wait of every frame that waits (all but the
// first frame of a pair), and keys can be pressed at a given sample, so that
// they reach that frame's key window.
#include <map>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/events.h"
#include "platform/program_exit.h"
#include "shared/state.h"
#include "well_fixture.h"

class PlayDriver : public WellFixture {
public:
    struct Sample {
        float pairCol, pairRow, orientation, pageFlag;
        int64_t time;
    };

protected:
    std::vector<Sample> samples;

    void SetUp() override {
        WellFixture::SetUp();
        game::state.delayCount = 1;
        game::state.delayFactor = 1;
        game::state.fallDelay = 3;
    }

    static void press(const std::string& name) {
        platform::KeyPress key;
        ASSERT_TRUE(platform::keyPressForName(name, key)) << name;
        platform::hostPress(key);
    }

    // Runs newPair and the pair's frames until `count` samples are taken (then
    // the run is ended) or the pair has landed. Keys of `presses[0]` are pressed
    // before the pair is set up; those of `presses[k]` at sample k.
    // True when the sampling ended the run.
    bool playPair(int count, std::map<int, std::vector<std::string>> presses = {}) {
        samples.clear();
        for (const std::string& key : presses[0]) press(key);
        presses_ = std::move(presses);
        count_ = count;
        ++generation_;
        arm(generation_);
        const bool ended = runToEnd([] {
            game::newPair();
            game::playFrame();
        });
        ++generation_;  // later polls find no sampler
        return ended;
    }

private:
    std::map<int, std::vector<std::string>> presses_;
    int count_ = 0;
    int generation_ = 0;

    // Looks again at the next poll after the clock has moved, and samples after
    // the first pass of a busy wait (clicks and timer tones move the clock too).
    void arm(int generation) {
        host.at(host.now() + 1, [this, generation] {
            if (generation != generation_) return;
            const auto& s = game::state;
            if (s.moveLock == 0 && s.delayIndex == 1) {
                samples.push_back({s.pairCol, s.pairRow, s.orientation, s.pageFlag, host.now()});
                for (const std::string& key : presses_[static_cast<int>(samples.size())]) press(key);
                if (static_cast<int>(samples.size()) >= count_) throw platform::ProgramEnd{};
            }
            arm(generation);
        });
    }
};
