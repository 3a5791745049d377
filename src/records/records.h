// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records that outlive a game: the best players and the speed setting.

namespace game {

// Best-players table and its file (records/best_players.cpp).
void loadBestPlayers();
void updateBestPlayers();
void showBestPlayers();

// Name entry (records/name_entry.cpp).
void enterName();
void fillLetterTable();

// Speed-setting file (records/speed_file.cpp).
void loadSpeedSetting();
void saveSpeedSetting();

}  // namespace game
