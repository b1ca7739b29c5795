#pragma once
#include <string>

// Decides the UI language: the ui_language setting, else the locale variables.
// Each getter returns null for an unset variable.
bool choose_portuguese(const std::string& ui_language, const char* lc_all,
                       const char* lc_messages, const char* lang);

// A handheld or Steam's Game Mode: SteamDeck or SteamGamepadUI set (any
// value), or an XDG_CURRENT_DESKTOP holding "gamescope". Null for unset.
bool is_handheld(const char* steam_deck, const char* steam_gamepad_ui, const char* xdg_desktop);

// Index of the first "--play" among argv[1..argc-1], or -1.
int find_play_switch(int argc, char** argv);

// What the command line asks for. Options count before "--play" only: the
// words after it are the game's. Words that are not options are ignored, as
// a desktop may hand some over.
enum class Command { window, play, report, help, version, unknown };
struct CommandLine {
    Command command = Command::window;
    int play_index = -1;   // of "--play"
    std::string unknown;   // the option not understood
};
CommandLine parse_command_line(int argc, char** argv);

// --help's text, in the UI language, naming the data folder in use.
std::string usage_text(const std::string& data_folder);
// --version's text: the launcher's, SDL's and Dear ImGui's versions.
std::string version_text();

// The whole program; main only forwards to it.
int launcher_main(int argc, char** argv);
