#pragma once
// Keeps two launchers on one data folder from stepping on each other: one
// window per data folder, and one game at a time, whether a window or
// --play started it. Both are advisory locks on files in the data folder,
// which the system drops when their holder ends, however it ends.
#include <atomic>
#include <filesystem>
#include <string>

inline constexpr const char* WINDOW_LOCK = ".quor-window.lock";
inline constexpr const char* GAME_LOCK = ".quor-game.lock";

// How taking one of the two locks went.
enum class LockState {
    held,          // fd holds it
    busy,          // another process holds it
    unavailable,   // the data folder takes files, but this lock file cannot be
                   // opened (another user's, left by a start with sudo): nothing
                   // may run unguarded
    unguarded,     // the data folder takes no files at all: nothing to guard
};
struct LockTake {
    int fd = -1;
    LockState state = LockState::busy;
};

// The window's lock, held for the life of the process.
LockTake take_window_lock(const std::filesystem::path& data);

// The lock of a game run. inherit: the descriptor survives exec (--play
// replaces the launcher with the game). A window hands its descriptor to the
// game it spawns, so whoever started it, the lock is free exactly when no
// game of the data folder runs. Unguarded gives a descriptor of /dev/null.
LockTake take_game_lock(const std::filesystem::path& data, bool inherit);
void release_lock(int fd);
// Whether a game started from this data folder runs in another process.
bool game_running_elsewhere(const std::filesystem::path& data);

// The window that holds the lock listens for a second start, which asks it
// to come to the front: listen_for_raise starts a detached worker that sets
// g_raise_requested (and wakes the frame loop) for every such request;
// ask_window_to_raise is the second start's side, false when nobody listens.
// The socket's name is public and carries no permissions: both sides wait
// only briefly on each other and ignore a peer of another user.
extern std::atomic<bool> g_raise_requested;
bool listen_for_raise(const std::filesystem::path& data);
bool ask_window_to_raise(const std::filesystem::path& data);

// "The game is already running from another launcher." and "The launcher is
// already open", in the UI language.
const char* game_running_elsewhere_text();
const char* launcher_open_text();
// Why a lock file that cannot be opened stops a start, naming the file.
std::string lock_unavailable_text(const std::filesystem::path& data, const char* name);
// What the window says when it cannot listen for a second start.
const char* raise_unavailable_text();
