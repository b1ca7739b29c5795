/*
 * Drives the Play button's path end to end with a Python starter written as the port's quor.py,
 * which prints how it was started and then loops until stopped. A start saves settings and key
 * bindings, takes the data folder's game lock and snapshots the saves. A worker then spawns the
 * starter and sets g_game's running, started, pid and ended flags, and game_end_tick later turns
 * an end into toasts and window changes. TearDown kills the starter's whole process group and
 * resets the shared globals, so each test starts from nothing.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

#include "core/globals.h"
#include "core/instance.h"
#include "core/paths.h"
#include "core/settings.h"
#include "discovery/folder.h"
#include "discovery/shared.h"
#include "launch/game_process.h"
#include "launch/play.h"
#include "ui/app.h"
#include "support/testing.h"
#include "core/toast.h"

namespace {

using namespace std::chrono_literals;

// A starter that reports how it was started, then plays until it is stopped.
const char* REPORTING_STARTER = R"(import os, sys, time
sys.stdout.reconfigure(line_buffering=True)
print('cwd=' + os.getcwd())
print('argv=' + '|'.join(sys.argv))
print('stdin=%r' % sys.stdin.read())
print('group leader=%s' % (os.getpgrp() == os.getpid()))
print('Entering original x86-64 code')
while True:
    time.sleep(0.05)
)";

// Three temporary folders stand for the installed port, the data folder and a game dump.
class Play : public ::testing::Test {
protected:
    TempDir port, data, game;
    // SDL video is started because some tests open a window or a folder dialog. Every global the
    // launcher reads is reset, since globals outlive a test.
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        g_port = port.path();
        g_data = data.path();
        g_exe_dir = port / "launcher";
        g_pt = false;
        g_window = nullptr;
        reset_settings();
        g_log.clear();
        g_toast.clear();
        write_file(port / "quor.py", REPORTING_STARTER);
        // A game folder holding eboot.bin. play_pressed starts with this folder but not with an
        // empty or missing one.
        write_file(game / "eboot.bin", "ELF");
    }
    void TearDown() override {
        if (g_game.running.load()) {
            // A run still making its snapshot has no process yet (pid 0 would
            // name this test's own process group).
            wait_until([] { return g_game.pid.load() > 0 || g_game.ended.load(); }, 20);
            // The negative pid signals the starter's process group, which also takes any children
            // it spawned.
            if (g_game.pid.load() > 0) ::kill(-g_game.pid.load(), SIGKILL);
            wait_until([] { return g_game.ended.load(); }, 20);
        }
        // Clears the end flag so the next test's waits do not see this run's end.
        g_game.ended.exchange(false);
        if (g_window) SDL_DestroyWindow(g_window);
        g_window = nullptr;
        {
            // Cleared under its mutex because that state is shared beyond this thread.
            std::lock_guard<std::mutex> lock(g_shared.mutex);
            g_shared.picks.clear();
        }
        SDL_Quit();
    }
};

TEST_F(Play, WithoutAGameFolderOpensTheDialogAndChangesNothing) {
    g_log.add("kept");
    // An empty path and a missing folder both open the folder choice instead. Nothing is started
    // or saved, and the log and toast stay as they were.
    for (const char* dir : {"", "/nonexistent/folder"}) {
        S.set("game_dir", dir);
        g_dirty = true;
        play_pressed();
        EXPECT_FALSE(g_game.running.load());
        EXPECT_FALSE(fs::exists(data / "launcher.ini")) << "settings are not saved";
        EXPECT_FALSE(fs::exists(data / "quor.ini"));
        EXPECT_EQ(log_lines(), std::vector<std::string>{"kept"});
        EXPECT_EQ(g_toast, "");
        // Over before the next press: one made while a choice is open only says so.
        end_folder_choice();
    }
    // Let a dialog without a desktop portal answer (or not) before SDL goes.
    for (int i = 0; i < 20; ++i) {
        // Pumping events gives an answer from a dialog started without a portal somewhere to go
        // before SDL_Quit.
        SDL_PumpEvents();
        std::this_thread::sleep_for(10ms);
    }
}

TEST_F(Play, MissingPython3GivesOneLogLineAndTheToast) {
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    // Only a bin folder that does not exist is on PATH, so python3 cannot be found.
    setenv("PATH", "/nonexistent-bin", 1);
    S.set("game_dir", game.path().string());
    g_log.add("from the last run");
    // play_pressed returns started even though the spawn will fail, because the spawn happens
    // later in the run's worker.
    EXPECT_EQ(play_pressed(), PlayOutcome::started);
    // The run's own worker spawns; its end brings the toast.
    bool ended = wait_until([] { return g_game.ended.load(); }, 20);
    // PATH comes back before any assertion, so a failure cannot leave it broken for later tests.
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(ended);
    // game_end_tick reports true when it handled the end, and that is what raises the toast.
    EXPECT_TRUE(game_end_tick());

    EXPECT_FALSE(g_game.running.load());
    auto lines = log_lines();
    // The log holds only the spawn error: "from the last run" was cleared at the start.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("Could not start python3: ") + std::strerror(ENOENT));
    EXPECT_EQ(g_toast, "Python 3 not found. Install python3 and try again.");
    // The missing-Python toast stays for about five seconds.
    EXPECT_NEAR(g_toast_until - now_seconds(), 5.0, 0.5);
    EXPECT_TRUE(fs::exists(data / "launcher.ini")) << "settings are saved before the start";
}

// quor.ini that is a FIFO is never opened (that would block the start): the
// game starts with what the file holds and the log says why.
TEST_F(Play, IniThatIsNoFileIsLeftAloneAndSaidInTheLog) {
    // A FIFO as quor.ini: opening it to write the key bindings would block the start.
    ASSERT_EQ(mkfifo((data / "quor.ini").c_str(), 0644), 0);
    S.set("game_dir", game.path().string());
    S.set("key.cross", "K");
    play_pressed();
    ASSERT_TRUE(wait_until([] { return g_game.started.load(); }, 30)) << ::testing::PrintToString(log_lines());
    EXPECT_EQ(log_lines().front(),
              "quor.ini could not be read; it was left as it is and the game starts with the key bindings it holds.");
    // symlink_status keeps the check from opening the FIFO, which must still be there untouched.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(data / "quor.ini")));
}

TEST_F(Play, SpawnFailureIsReportedInPortuguese) {
    g_pt = true;
    // A data folder that does not exist cannot become the starter's working directory. That spawn
    // failure is reported the same way as a missing python3.
    g_data = data / "gone";   // the working directory cannot be entered
    S.set("game_dir", game.path().string());
    // start_game is called directly, skipping play_pressed's checks of the game folder.
    EXPECT_TRUE(start_game());
    ASSERT_TRUE(wait_until([] { return g_game.ended.load(); }, 20));
    EXPECT_TRUE(game_end_tick());
    EXPECT_EQ(g_toast, "Python 3 não encontrado. Instale o python3 e tente de novo.");
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Não foi possível iniciar o python3: ", 0), 0u) << lines[0];
    EXPECT_EQ(g_toast, "Python 3 não encontrado. Instale o python3 e tente de novo.");
}

TEST_F(Play, PlayStartsTheGameAndASecondPressStopsIt) {
    S.set("game_dir", game.path().string());
    // A lock file that cannot be opened: refused, never run unguarded.
    fs::create_symlink("/nonexistent", data / ".quor-game.lock");
    play_pressed();
    EXPECT_FALSE(g_game.running.load());
    EXPECT_EQ(g_toast.rfind("The lock file " + (data / ".quor-game.lock").string() + " cannot be opened", 0), 0u)
        << g_toast;
    fs::remove(data / ".quor-game.lock");
    // A game of this data folder started by another launcher (--play).
    int lock = open((data / ".quor-game.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Another holder of the exclusive lock stands for a game started by a second launcher. The
    // refusal is immediate, so the lock is closed right after the press.
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    play_pressed();
    close(lock);
    EXPECT_FALSE(g_game.running.load());
    EXPECT_EQ(g_toast, "The game is already running from another launcher.");

    g_log.add("from the last run");
    play_pressed();
    ASSERT_TRUE(g_game.running.load());
    // The start toast stays about six seconds.
    EXPECT_EQ(g_toast, "Preparing the game; it opens in its own window…");
    // The run now holds the data folder's lock itself, so game_running_elsewhere sees it.
    EXPECT_TRUE(game_running_elsewhere(g_data)) << "another launcher's --play sees this run";
    EXPECT_NEAR(g_toast_until - now_seconds(), 6.0, 0.5);
    EXPECT_TRUE(fs::exists(data / "launcher.ini"));
    EXPECT_TRUE(fs::exists(data / "quor.ini")) << "key bindings are written before the start";

    ASSERT_TRUE(wait_until([] { return g_game.started.load(); }, 30)) << ::testing::PrintToString(log_lines());
    EXPECT_FALSE(log_has("from the last run")) << "the log is cleared at each start";
    // The starter's output, read through the log: the working directory is the data folder, argv
    // is only the script path, stdin is empty and the starter leads its own process group.
    EXPECT_TRUE(log_has("cwd=" + data.path().string()));
    EXPECT_TRUE(log_has("argv=" + (port / "quor.py").string()));
    EXPECT_TRUE(log_has("stdin=''"));
    EXPECT_TRUE(log_has("group leader=True"));

    // A press during a run stops it. The starter dies by SIGTERM, so exit_code is 128 + 15 = 143.
    play_pressed();   // stops instead of starting
    EXPECT_TRUE(g_game.stop_requested.load());
    ASSERT_TRUE(wait_until([] { return g_game.ended.load(); }, 20));
    EXPECT_EQ(g_game.exit_code.load(), 128 + SIGTERM);
    g_toast.clear();
    EXPECT_TRUE(game_end_tick());
    // release_run_lock frees the game lock, after which nothing counts as running elsewhere.
    release_run_lock();
    EXPECT_FALSE(game_running_elsewhere(g_data));
    EXPECT_EQ(g_toast, "") << "a stopped game shows no error";
    // A game stopped on request leaves no crash copy and no error toast.
    EXPECT_FALSE(fs::exists(data / "crashes"));
    EXPECT_EQ(log_lines().back(), "— the game exited (code 143) —");
}

TEST_F(Play, CloseOnPlayHidesTheWindowUntilTheGameEnds) {
    g_window = SDL_CreateWindow("launcher", 320, 200, 0);
    ASSERT_NE(g_window, nullptr) << SDL_GetError();
    // A starter that prints once and exits 0, so each run ends by itself.
    write_file(port / "quor.py", "print('bye')\n");
    S.set("game_dir", game.path().string());

    S.set("close_on_play", "0");
    // With close_on_play off, the window stays shown through the run.
    press_play();
    EXPECT_FALSE(SDL_GetWindowFlags(g_window) & SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(wait_until([] { return g_game.ended.load(); }, 30));
    EXPECT_TRUE(game_end_tick());

    S.set("close_on_play", "1");
    // With close_on_play on, the window is hidden at the press and game_end_tick shows it again.
    press_play();
    EXPECT_TRUE(SDL_GetWindowFlags(g_window) & SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(wait_until([] { return g_game.ended.load(); }, 30));
    EXPECT_EQ(g_game.exit_code.load(), 0);
    EXPECT_TRUE(game_end_tick());
    EXPECT_FALSE(SDL_GetWindowFlags(g_window) & SDL_WINDOW_HIDDEN) << "shown again when the game ends";
}

// A starter that shows which snapshots existed when it was started.
const char* SNAPSHOT_STARTER = R"(import os, sys, time
sys.stdout.reconfigure(line_buffering=True)
d = os.path.join(os.getcwd(), 'save-snapshots')
print('snapshots=' + ('|'.join(sorted(os.listdir(d))) if os.path.isdir(d) else 'none'))
print('Entering original x86-64 code')
while True:
    time.sleep(0.05)
)";

// Names of the entries in dir, in directory order. A missing or unreadable folder yields an empty
// list, since the error_code ends the loop instead of throwing.
std::vector<std::string> snapshot_folders(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    return out;
}

TEST_F(Play, SavesAreSnapshottedBeforeTheGameStartsAndNeverHoldItBack) {
    write_file(port / "quor.py", SNAPSHOT_STARTER);
    fs::path saves = data / "user/savedata/1/CUSA00000";
    // A 2 MiB save (2 << 20 = 2097152 bytes), so the copy takes measurable time.
    write_file(saves / "SAVE0/data.bin", std::string(2 << 20, 's'));
    S.set("game_dir", game.path().string());
    // One full run: press, wait for the starter, keep the log, press again to stop, then wait for
    // the end and handle it.
    auto run_once = [&] {
        play_pressed();
        EXPECT_TRUE(g_game.running.load()) << "the run counts as started at once";
        EXPECT_TRUE(wait_until([] { return g_game.started.load(); }, 30)) << ::testing::PrintToString(log_lines());
        auto lines = log_lines();
        play_pressed();
        EXPECT_TRUE(wait_until([] { return g_game.ended.load(); }, 20));
        game_end_tick();
        return lines;
    };

    // The starter already sees the whole snapshot, and only it.
    auto lines = run_once();
    std::vector<std::string> made = snapshot_folders(data / "save-snapshots");
    ASSERT_EQ(made.size(), 1u);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Save snapshot kept in " + (data / "save-snapshots" / made[0]).string());
    // The starter lists the snapshots folder as it starts and sees the new one already complete,
    // so the snapshot finishes before the spawn.
    EXPECT_EQ(lines[1], "snapshots=" + made[0]);
    EXPECT_EQ(read_text(data / "save-snapshots" / made[0] / "SAVE0/data.bin"), read_text(saves / "SAVE0/data.bin"));

    lines = run_once();
    // Saves unchanged since the last snapshot make no new folder.
    EXPECT_EQ(lines[0], "Save unchanged since the last snapshot.");
    EXPECT_EQ(snapshot_folders(data / "save-snapshots"), made);

    // A snapshot that fails is reported, removed, and the game starts anyway.
    ASSERT_EQ(mkfifo((saves / "pipe").c_str(), 0644), 0);
    // A FIFO in the saves cannot be copied. The run still starts, the log names the FIFO, and the
    // partial snapshot is removed before the starter looks.
    lines = run_once();
    EXPECT_EQ(lines[0], "Could not snapshot the save (the game starts anyway): " + (saves / "pipe").string() +
                            ": not a file or folder");
    EXPECT_EQ(lines[1], "snapshots=" + made[0]);
    EXPECT_EQ(snapshot_folders(data / "save-snapshots"), made);
}

TEST_F(Play, AStopOrAFailedSpawnWhileTheSnapshotIsMadeEndsTheRun) {
    fs::path saves = data / "user/savedata/1/CUSA00000";
    S.set("game_dir", game.path().string());
    // Large enough that the stop arrives while the copy runs, or just after the spawn.
    write_file(saves / "SAVE0/data.bin", std::string(30 << 20, 's'));
    play_pressed();
    // The second press comes while the run is still starting. It counts as a stop request, and the
    // run must end, not be left running.
    play_pressed();
    EXPECT_TRUE(g_game.stop_requested.load());
    ASSERT_TRUE(wait_until([] { return g_game.ended.load(); }, 20)) << "the game was not left running";
    g_toast.clear();
    EXPECT_TRUE(game_end_tick());
    EXPECT_EQ(g_toast, "") << "a stopped start is no error";
    EXPECT_FALSE(g_game.running.load());

    // python3 missing: the supervisor says so in the log, the next frame by toast.
    write_file(saves / "SAVE0/data.bin", "small");
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    // The snapshot is small now, so the run reaches the spawn, which fails for want of python3.
    setenv("PATH", "/nonexistent-bin", 1);
    play_pressed();
    bool ended = wait_until([] { return g_game.ended.load(); }, 20);
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(log_has(std::string("Could not start python3: ") + std::strerror(ENOENT)));
    // The spawn failure is written to the log by the worker and turned into a toast by
    // game_end_tick.
    EXPECT_TRUE(game_end_tick());
    EXPECT_EQ(g_toast, "Python 3 not found. Install python3 and try again.");
}

}  // namespace
