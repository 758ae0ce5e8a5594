// The termination signals that the command qel-player held for the player program it runs:
// named to the program by an environment variable, their numbers in decimal joined by ','.
#pragma once

constexpr char kHeldSignalsVariable[] = "QEL_PLAYER_HELD_SIGNALS";
