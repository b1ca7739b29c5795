/*
 * Exercises the launcher's background workers against real temporary folders, small fake Python
 * modules and shell tools: the executable check, the PC scan, the GPU probe, folder picks, and the
 * folder browser's listing and places. Workers run on their own threads and publish into g_shared
 * under its mutex. The tests poll that record through locked and wait_until, then call the drain
 * functions (apply_scan_results, apply_folder_picks) on the test thread while holding the mutex.
 * The Workers fixture gives each test a fresh port and temporary folder, resets settings, toast
 * and the shared record, and waits for the scan and check workers to go idle afterwards. The pure
 * parsers are tested directly on literal output strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "core/globals.h"
#include "core/paths.h"
#include "core/settings.h"
#include "discovery/eboot_check.h"
#include "discovery/folder.h"
#include "discovery/folder_list.h"
#include "discovery/gpu.h"
#include "discovery/scan.h"
#include "discovery/shared.h"
#include "support/gui.h"
#include "support/testing.h"
#include "core/toast.h"
#include "ui/folder_browser.h"
#include <imgui_internal.h>

namespace {

using namespace std::chrono_literals;

// Reads one g_shared field through a member pointer while holding the mutex and returns a copy, so
// polling lambdas never see a half-written value; for picks the whole vector is copied.
template <class T>
T locked(T Shared::*field) {
    std::lock_guard<std::mutex> lock(g_shared.mutex);
    return g_shared.*field;
}

// A folder counts as a dump when it holds a file named eboot.bin; the text "good build" also makes
// the fake is_supported below answer yes.
void make_dump(const fs::path& dir) { write_file(dir / "eboot.bin", "good build"); }
// Both module files are written, because a folder with only one of them is not ready (see
// SoundReadyNeedsBothModulesAsFiles and the "half" folder in the listing test).
void make_sound(const fs::path& dir) {
    write_file(dir / "libSceNgs2.sprx", "n");
    write_file(dir / "libSceUlt.sprx", "u");
}

// port becomes g_port, where the fake scripts folder is written, and tmp holds each test's dumps
// and module folders; both are fresh per test.
class Workers : public ::testing::Test {
protected:
    TempDir port, tmp;
    void SetUp() override {
        g_port = port.path();
        // The launcher folder lies inside port, so the GPU tool and the decoy discovery module
        // land under the per-test directory.
        g_exe_dir = port / "launcher";
        // false selects the English messages; tests that expect Portuguese toasts set it to true.
        g_pt = false;
        reset_settings();
        g_toast.clear();
        // eboot_state -1 means "no answer yet"; the check tests wait for it to leave that value,
        // so it must be reset here.
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        g_shared.eboot_key.clear();
        g_shared.eboot_state = -1;
        g_shared.scan_done = false;
        g_shared.scan_manual = false;
        g_shared.found_games.clear();
        g_shared.found_sys_modules.clear();
        g_shared.found_saves.clear();
        g_shared.found_dlc.clear();
        g_shared.picks.clear();
    }
    void TearDown() override {
        // Leave no worker behind that could write into the next test's record.
        EXPECT_TRUE(wait_until([] { return !locked(&Shared::scan_busy); }, 60));
        EXPECT_TRUE(wait_until([] { return !locked(&Shared::eboot_busy); }, 60));
    }
};

// ---- executable check --------------------------------------------------------

TEST(EbootOutput, Classification) {
    // States used throughout: 1 supported, 0 other, -2 unreadable, and empty output is also -2.
    EXPECT_EQ(classify_eboot_output("SUPPORTED\n"), 1);
    EXPECT_EQ(classify_eboot_output("OTHER\n"), 0);
    EXPECT_EQ(classify_eboot_output("UNREADABLE\n"), -2);
    EXPECT_EQ(classify_eboot_output(""), -2);
    // Here the second line decides, so the result is not simply the first line's word.
    EXPECT_EQ(classify_eboot_output("OTHER\nSUPPORTED\n"), 1);
    EXPECT_EQ(classify_eboot_output("Traceback ...\nModuleNotFoundError: No module named 'prepare'\n"), -2);
    // A trailing carriage return is ignored, so output with Windows line ends still matches.
    EXPECT_EQ(classify_eboot_output("SUPPORTED\r\n"), 1);
    EXPECT_EQ(classify_eboot_output("warning: slow disk\nOTHER"), 0) << "a last line without a line feed";
    // Only a line that is the word answers: tracebacks quote paths and, in
    // newer Pythons, the -c script's own source line.
    EXPECT_EQ(classify_eboot_output("Traceback (most recent call last):\n"
                                    "  File \"/home/OTHER/port/scripts/prepare.py\", line 9, in parse_self\n"
                                    "KeyError: 0\n"),
              -2);
    EXPECT_EQ(classify_eboot_output("  File \"<string>\", line 8, in <module>\n"
                                    "    print('SUPPORTED' if is_supported(elf, ph) else 'OTHER')\n"
                                    "KeyError: 'SUPPORTED'\n"),
              -2);
    // Padding spaces stop a match: the line must be exactly the word, so this output is
    // unreadable.
    EXPECT_EQ(classify_eboot_output("SUPPORTED \n OTHER\n"), -2);
}

// Pins the embedded check script's shape: exactly eight line feeds, no carriage return, and two
// exact lines, so any edit to the script must update this test too.
TEST(EbootOutput, ScriptIsTheEightLineCheck) {
    std::string s = EBOOT_CHECK_SCRIPT;
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 8);
    EXPECT_EQ(s.find('\r'), std::string::npos);
    EXPECT_NE(s.find("\n    elf, _h, ph, _s, _m = parse_self(open(sys.argv[2], 'rb').read())\n"), std::string::npos);
    EXPECT_NE(s.find("\n    print('UNREADABLE'); raise SystemExit\n"), std::string::npos);
}

// The key is built from the path, the size and the modification time; a missing file or a
// directory named eboot.bin gives an empty key. Example: the 5-byte "12345" gives a key starting
// "<dump>|5|".
TEST_F(Workers, CheckKeyFollowsTheFileIdentity) {
    fs::path dump = tmp / "dump";
    EXPECT_EQ(eboot_check_key(dump.string()), "");
    fs::create_directories(dump / "eboot.bin");
    EXPECT_EQ(eboot_check_key(dump.string()), "") << "a directory named eboot.bin is not checked";
    fs::remove(dump / "eboot.bin");
    write_file(dump / "eboot.bin", "12345");
    std::string k1 = eboot_check_key(dump.string());
    EXPECT_EQ(k1.rfind(dump.string() + "|5|", 0), 0u) << k1;
    std::error_code ec;
    // Same size, modification time moved back 10 s: the key must still change. The error_code
    // overload keeps a failure from throwing.
    fs::last_write_time(dump / "eboot.bin", fs::last_write_time(dump / "eboot.bin") - 10s, ec);
    std::string k2 = eboot_check_key(dump.string());
    EXPECT_NE(k1, k2);
    EXPECT_EQ(eboot_check_key(dump.string()), k2);
}

// Port modules that answer from the executable's first bytes, slowly.
void write_fake_check_modules(const fs::path& port) {
    // Fake parser: touches "seen-" plus the first five bytes so a test can tell a check has
    // started, sleeps 2 s for data starting "slow" and 0.1 s otherwise, and raises for "junk".
    write_file(port / "scripts" / "prepare.py", R"(import os, time
def parse_self(data):
    open(os.path.join(os.path.dirname(__file__), 'seen-' + data[:5].decode()), 'w').close()
    time.sleep(2.0 if data.startswith(b'slow') else 0.1)
    if data.startswith(b'junk'):
        raise ValueError('not an executable')
    return (data, None, None, None, None)
)");
    // Fake support test: raises for data starting "crash", otherwise supported when "good" appears
    // anywhere.
    write_file(port / "scripts" / "quor_modes.py", R"(def is_supported(elf, ph):
    if elf.startswith(b'crash'):
        raise RuntimeError('SUPPORTED?')
    return b'good' in elf
)");
}

// "junk" fails in parse_self and "crash in a good build" fails in is_supported; both give -2 even
// though the second contains "good".
TEST_F(Workers, CheckReportsTheThreeAnswers) {
    write_fake_check_modules(port.path());
    fs::path dump = tmp / "dump";
    struct Case { const char* content; int state; } cases[] = {
        {"good build", 1}, {"other build", 0}, {"junk", -2}, {"crash in a good build", -2}};
    for (const auto& c : cases) {
        write_file(dump / "eboot.bin", c.content);
        check_eboot(dump.string());
        // check_eboot returns at once with the state reset to -1; the answer comes later from the
        // worker.
        EXPECT_EQ(locked(&Shared::eboot_state), -1);
        EXPECT_TRUE(wait_until([] { return locked(&Shared::eboot_state) != -1; }, 60)) << c.content;
        EXPECT_EQ(locked(&Shared::eboot_state), c.state) << c.content;
    }
    // Unchanged file: no new check, the answer stays.
    check_eboot(dump.string());
    EXPECT_EQ(locked(&Shared::eboot_state), -2);
}

TEST_F(Workers, CheckWithoutThePortModulesIsUnreadable) {
    fs::path dump = tmp / "dump";
    make_dump(dump);
    check_eboot(dump.string());
    EXPECT_TRUE(wait_until([] { return locked(&Shared::eboot_state) != -1; }, 60));
    EXPECT_EQ(locked(&Shared::eboot_state), -2);
}

// Timeline: the first check ("other build", 0.1 s) is running once seen-other exists. The rewrite
// changes the size, so the key changes and a second check (2 s) follows. At 1.2 s the first has
// answered but its key no longer matches eboot_key, so the state must still be -1 until the second
// answers 1.
TEST_F(Workers, StaleCheckResultIsDropped) {
    write_fake_check_modules(port.path());
    fs::path dump = tmp / "dump";
    write_file(dump / "eboot.bin", "other build");   // answers 0 after 0.1 s
    check_eboot(dump.string());
    ASSERT_TRUE(wait_until([&] { return fs::exists(port / "scripts" / "seen-other"); }, 60));
    write_file(dump / "eboot.bin", "slow good build");   // new size: a new check, answers 1 after 2 s
    check_eboot(dump.string());
    // eboot_key follows the newest file as soon as check_eboot is called, even while an older
    // check is still running.
    std::string current = eboot_check_key(dump.string());
    EXPECT_EQ(locked(&Shared::eboot_key), current);

    std::this_thread::sleep_for(1200ms);   // the first check has answered by now
    EXPECT_EQ(locked(&Shared::eboot_state), -1) << "the answer for the replaced eboot.bin must not show";
    EXPECT_TRUE(wait_until([] { return locked(&Shared::eboot_state) != -1; }, 60));
    EXPECT_EQ(locked(&Shared::eboot_state), 1);
}

// Fake parser: an O_EXCL lock file named "running" detects overlapping checks, each check appends
// the size it read to "sizes", and each takes 0.2 s. is_supported is true only for data ending in
// "end".
TEST_F(Workers, ChangingEbootIsCheckedOneAtATime) {
    // Each check notes whether another one was running and which size it read.
    write_file(port / "scripts" / "prepare.py", R"(import os, time
def parse_self(data):
    d = os.path.dirname(__file__)
    try:
        fd = os.open(os.path.join(d, 'running'), os.O_CREAT | os.O_EXCL)
    except FileExistsError:
        open(os.path.join(d, 'overlap'), 'w').close()
        fd = None
    time.sleep(0.2)
    with open(os.path.join(d, 'sizes'), 'a') as f:
        f.write('%d\n' % len(data))
    if fd is not None:
        os.close(fd)
        os.unlink(os.path.join(d, 'running'))
    return (data, None, None, None, None)
)");
    write_file(port / "scripts" / "quor_modes.py", "def is_supported(elf, ph):\n    return elf.endswith(b'end')\n");
    fs::path dump = tmp / "dump";
    // Starts empty, then 150 frames each append 1000 bytes and call check_eboot, like a per-frame
    // call during a copy. With the final "end" the size is 150 × 1000 + 3 = 150003.
    write_file(dump / "eboot.bin", "");
    // A copy in progress: the file grows between frames.
    for (int frame = 0; frame < 150; ++frame) {
        {
            std::ofstream out(dump / "eboot.bin", std::ios::binary | std::ios::app);
            out << std::string(1000, 'x');
        }
        check_eboot(dump.string());
        std::this_thread::sleep_for(10ms);
    }
    { std::ofstream(dump / "eboot.bin", std::ios::binary | std::ios::app) << "end"; }
    // check_eboot keeps being called while waiting, as a frame loop would, so a check of the
    // finished size starts once the running one ends.
    ASSERT_TRUE(wait_until([&] {
        check_eboot(dump.string());
        return locked(&Shared::eboot_state) != -1;
    }, 60));
    EXPECT_EQ(locked(&Shared::eboot_state), 1) << "the answer is the finished file's";
    EXPECT_FALSE(fs::exists(port / "scripts" / "overlap")) << "two checks ran at once";
    std::string sizes = read_text(port / "scripts" / "sizes");
    size_t checks = std::count(sizes.begin(), sizes.end(), '\n');
    // At least two checks: the first read a partial file and the finished file needed another.
    EXPECT_GE(checks, 2u) << "the file changed during the first check";
    // About 1.5 s of frames against 0.2 s per check allows only a handful of checks; 40 or more
    // would mean checks were queued per frame.
    EXPECT_LT(checks, 40u) << sizes;
    // The last size recorded must be 150003, the finished file.
    EXPECT_TRUE(sizes.size() >= 7 && sizes.compare(sizes.size() - 7, 7, "150003\n") == 0) << sizes;
}

// ---- PC scan --------------------------------------------------------------------

TEST(ScanOutput, TaggedLines) {
    // Lines split at the first tab; games accumulate in order, while DLC keeps only the last
    // value, "/y".
    ScanResults r = parse_scan_output("GAME\t/a\nGAME\t/b\nDLC\t/x\nDLC\t/y\n");
    EXPECT_EQ(r.games, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(r.dlc, "/y");

    // Ignored: the untagged warning, a space instead of a tab, the lowercase "game", the blank
    // line and the unknown BOGUS. Only the first tab splits, so the SYS path keeps its tab and
    // carriage return. The final "SAVE\t" without a line feed adds an empty save path.
    r = parse_scan_output("warning: slow disk\nGAME /no-tab\ngame\t/lower\n\nSYS\t/s\tx\r\nSAVE\t/sv\nBOGUS\t/q\nSAVE\t");
    EXPECT_TRUE(r.games.empty());
    EXPECT_EQ(r.sys_modules, std::vector<std::string>{"/s\tx\r"});
    EXPECT_EQ(r.saves, (std::vector<std::string>{"/sv", ""}));
    EXPECT_EQ(r.dlc, "");
}

// Pins the scan script: 15 line feeds, the Flatpak and ~/.config shadPS4 candidates, and the line
// that prints each game.
TEST(ScanOutput, ScriptShape) {
    std::string s = SCAN_SCRIPT;
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 15);
    EXPECT_NE(s.find(std::string("h/'.var/app/") + SHADPS4_FLATPAK_ID + "/data/shadPS4',\n"), std::string::npos);
    EXPECT_NE(s.find("\n         h/'.config/shadPS4'"), std::string::npos);
    EXPECT_NE(s.find("print('GAME\\t' + str(g['path']))"), std::string::npos);
}

// Fake discovery: local_drives raises unless the launcher replaces it, and scan asserts an empty
// drive list, 20.0 seconds and depth 5. A wrong call therefore fails inside Python, and no GAME
// lines are printed. find_dlc_root appends "-dlc" to the path it gets.
void write_fake_discovery(const fs::path& port, double delay) {
    write_file(port / "scripts" / "quor_discovery.py", "import time\nDELAY = " + std::to_string(delay) + R"(
def local_drives():
    raise RuntimeError('the launcher replaces this')
def scan(seconds, depth, extra_roots):
    assert local_drives() == [] and seconds == 20.0 and depth == 5
    time.sleep(DELAY)
    return {'games': [{'path': '/g/one'}, {'path': '/g/two'}], 'sys_modules': ['/mods'], 'saves': ['/saves']}
def find_dlc_root(path):
    return path + '-dlc'
)");
    // The scripts folder comes first on the module path.
    write_file(port / "launcher" / "quor_discovery.py", "raise ImportError('wrong folder')\n");
}

// found_dlc "/g/one-dlc" shows that the DLC root is looked up from the first game found.
TEST_F(Workers, ScanWorkerPublishesTheModuleResults) {
    write_fake_discovery(port.path(), 0);
    start_scan(true);
    // scan_busy is already true when start_scan returns, before the worker has produced anything.
    EXPECT_TRUE(locked(&Shared::scan_busy));
    ASSERT_TRUE(wait_until([] { return locked(&Shared::scan_done); }, 60));
    std::lock_guard<std::mutex> lock(g_shared.mutex);
    EXPECT_FALSE(g_shared.scan_busy);
    EXPECT_TRUE(g_shared.scan_manual);
    EXPECT_EQ(g_shared.found_games, (std::vector<std::string>{"/g/one", "/g/two"}));
    EXPECT_EQ(g_shared.found_sys_modules, std::vector<std::string>{"/mods"});
    EXPECT_EQ(g_shared.found_saves, std::vector<std::string>{"/saves"});
    EXPECT_EQ(g_shared.found_dlc, "/g/one-dlc");
}

// The automatic scan sleeps 1 s, so the manual request arrives while it runs and is dropped;
// scan_manual stays false and the automatic rules apply.
TEST_F(Workers, ManualRequestDuringTheAutomaticScanIsDropped) {
    write_fake_discovery(port.path(), 1.0);
    start_scan(false);
    start_scan(true);
    EXPECT_FALSE(locked(&Shared::scan_manual));
    ASSERT_TRUE(wait_until([] { return locked(&Shared::scan_done); }, 60));
    // game_dir is set to a valid dump after the scan but before the drain, so the automatic rules
    // must keep it.
    S.set("game_dir", (tmp / "mine").string());
    make_dump(tmp / "mine");
    {
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        // Draining clears scan_done but leaves found_saves for the later save import.
        apply_scan_results();
        EXPECT_FALSE(g_shared.scan_done);
        EXPECT_EQ(g_shared.found_saves, std::vector<std::string>{"/saves"}) << "kept for the save import";
    }
    EXPECT_EQ(S.get("game_dir"), (tmp / "mine").string()) << "an automatic scan keeps a valid folder";
    // The missing sys_modules setting is filled from the scan's only module folder.
    EXPECT_EQ(S.get("sys_modules"), "/mods");
}

// The automatic scan has finished but is not yet drained when the manual request comes. The first
// drain must still keep the valid game_dir. The accepted manual search then runs, and its own
// results replace game_dir with "/g/one".
TEST_F(Workers, ManualRequestAcceptedBeforeTheDrainKeepsAutomaticRules) {
    write_fake_discovery(port.path(), 0);
    start_scan(false);
    ASSERT_TRUE(wait_until([] { return locked(&Shared::scan_done); }, 60));
    S.set("game_dir", (tmp / "mine").string());
    make_dump(tmp / "mine");
    // Same frame: the player asks for a search before the drain applies the
    // automatic one's results.
    start_scan(true);
    {
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        apply_scan_results();
    }
    EXPECT_EQ(S.get("game_dir"), (tmp / "mine").string()) << "automatic results with manual rules";
    // A second scan_done proves the manual request started a new scan rather than being dropped.
    ASSERT_TRUE(wait_until([] { return locked(&Shared::scan_done); }, 60));
    {
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        apply_scan_results();
    }
    EXPECT_EQ(S.get("game_dir"), "/g/one") << "the manual search's own results replace it";
}

// No discovery module in the scripts folder: the scan still finishes, with empty results, and a
// manual drain toasts "nothing found" in English.
TEST_F(Workers, ScanWithoutTheModulePublishesNothingFound) {
    start_scan(true);
    ASSERT_TRUE(wait_until([] { return locked(&Shared::scan_done); }, 60));
    std::lock_guard<std::mutex> lock(g_shared.mutex);
    EXPECT_TRUE(g_shared.found_games.empty());
    apply_scan_results();
    EXPECT_EQ(g_toast, "Nothing found. Choose the game folder by hand.");
}

// publish writes results as a finished scan would and drains them at once under the mutex,
// checking that the drain clears scan_done.
class ApplyScan : public Workers {
protected:
    void publish(bool manual, std::vector<std::string> games, std::vector<std::string> mods, std::string dlc) {
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        g_shared.scan_manual = manual;
        g_shared.scan_done = true;
        g_shared.found_games = std::move(games);
        g_shared.found_sys_modules = std::move(mods);
        g_shared.found_dlc = std::move(dlc);
        apply_scan_results();
        EXPECT_FALSE(g_shared.scan_done);
    }
};

// Manual rules: the first game found replaces even a valid folder, completes setup, marks settings
// dirty, and shows a toast for about 7 s.
TEST_F(ApplyScan, ManualScanReplacesAValidGameFolder) {
    fs::path mine = tmp / "mine", found = tmp / "found";
    make_dump(mine);
    make_dump(found);
    S.set("game_dir", mine.string());
    publish(true, {found.string(), "/other"}, {}, "");
    EXPECT_EQ(S.get("game_dir"), found.string());
    EXPECT_EQ(S.get("setup_done"), "1");
    EXPECT_TRUE(g_dirty);
    EXPECT_EQ(g_toast, "Game found: " + found.string());
    EXPECT_NEAR(g_toast_until - now_seconds(), 7.0, 0.5);
}

// Automatic rules with everything already valid: nothing changes, setup_done stays at its reset
// "0", nothing is marked dirty, and no toast is shown.
TEST_F(ApplyScan, AutomaticScanFillsOnlyWhatIsMissing) {
    fs::path mine = tmp / "mine", mods = tmp / "mods";
    make_dump(mine);
    make_sound(mods);
    S.set("game_dir", mine.string());
    S.set("sys_modules", mods.string());
    S.set("dlc_dir", "/my-dlc");
    publish(false, {"/found"}, {"/found-mods"}, "/found-dlc");
    EXPECT_EQ(S.get("game_dir"), mine.string());
    EXPECT_EQ(S.get("sys_modules"), mods.string());
    EXPECT_EQ(S.get("dlc_dir"), "/my-dlc");
    EXPECT_EQ(S.get("setup_done"), "0");
    EXPECT_FALSE(g_dirty);
    EXPECT_EQ(g_toast, "") << "an automatic scan that applied nothing stays silent";
}

// Manual rules replace ready sound modules with the first folder found, but an existing dlc_dir is
// kept.
TEST_F(ApplyScan, ManualScanReplacesReadySoundModulesButNeverTheDlc) {
    fs::path mods = tmp / "mods";
    make_sound(mods);
    S.set("sys_modules", mods.string());
    S.set("dlc_dir", "/my-dlc");
    publish(true, {}, {"/found-mods", "/second"}, "/found-dlc");
    EXPECT_EQ(S.get("sys_modules"), "/found-mods");
    EXPECT_EQ(S.get("dlc_dir"), "/my-dlc");
    EXPECT_EQ(g_toast, "Sound modules found.");
}

// Only modules are filled, yet the toast names the current game folder because it holds eboot.bin.
TEST_F(ApplyScan, SoundOnlyFindReportsTheValidGameFolder) {
    fs::path mine = tmp / "mine";
    make_dump(mine);
    S.set("game_dir", mine.string());
    publish(false, {}, {"/found-mods"}, "");
    EXPECT_EQ(S.get("sys_modules"), "/found-mods");
    EXPECT_EQ(g_toast, "Game found: " + mine.string());
}

// A DLC folder alone is stored and marked dirty but shows no toast.
TEST_F(ApplyScan, DlcOnlyIsStoredAndSaved) {
    publish(false, {}, {}, "/found-dlc");
    EXPECT_EQ(S.get("dlc_dir"), "/found-dlc");
    EXPECT_TRUE(g_dirty);
    EXPECT_EQ(g_toast, "");
}

// Nothing found: silent for automatic scans; for manual ones a Portuguese toast for about 5 s;
// neither marks anything dirty.
TEST_F(ApplyScan, NothingFoundToastsOnlyForManualScans) {
    publish(false, {}, {}, "");
    EXPECT_EQ(g_toast, "");
    g_pt = true;
    publish(true, {}, {}, "");
    EXPECT_EQ(g_toast, "Nada encontrado. Escolha a pasta do jogo à mão.");
    EXPECT_NEAR(g_toast_until - now_seconds(), 5.0, 0.5);
    EXPECT_FALSE(g_dirty);
}

// A found folder without eboot.bin is still stored and completes setup, but the "Game found" toast
// needs a valid dump.
TEST_F(ApplyScan, InvalidFoundGameIsStoredWithoutTheGameToast) {
    publish(false, {"/not/a/dump"}, {}, "");
    EXPECT_EQ(S.get("game_dir"), "/not/a/dump");
    EXPECT_EQ(S.get("setup_done"), "1");
    EXPECT_TRUE(g_dirty);
    EXPECT_EQ(g_toast, "");
}

// sound_ready is false with no folder set and false when either module is a directory; a symlink
// to a ready folder counts as ready.
TEST_F(Workers, SoundReadyNeedsBothModulesAsFiles) {
    fs::path mods = tmp / "mods";
    EXPECT_FALSE(sound_ready());
    S.set("sys_modules", mods.string());
    write_file(mods / "libSceUlt.sprx", "u");
    fs::create_directories(mods / "libSceNgs2.sprx");
    EXPECT_FALSE(sound_ready());
    fs::remove(mods / "libSceNgs2.sprx");
    write_file(mods / "libSceNgs2.sprx", "n");
    EXPECT_TRUE(sound_ready());
    fs::create_symlink(mods, tmp / "link");
    S.set("sys_modules", (tmp / "link").string());
    EXPECT_TRUE(sound_ready());
}

// ---- GPU check ------------------------------------------------------------------

TEST(GpuOutput, CardLine) {
    // The name is cut before the driver and Vulkan fields: "Card X, part A, part B" gives "Card
    // X", "A, B" gives "A", and with two ": live" parts only the text before the first is used,
    // giving "A, B".
    GpuResult r = parse_gpu_output("GPU: Card X, part A, part B: live 1280x800\n", 0);
    EXPECT_EQ(r.name, "Card X");
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(parse_gpu_output("GPU: A, B", 0).name, "A");
    EXPECT_EQ(parse_gpu_output("GPU: A, B, C, D: live x: live y\n", 0).name, "A, B");
    // "GPU:Card" lacks the space after the colon and is skipped; the later well-formed line gives
    // the name and state 1 even with exit code 1.
    r = parse_gpu_output("GPU:Card\nnoise\nGPU: Real, drv, Vulkan 1.3.2: live 1x1\n", 1);
    EXPECT_EQ(r.name, "Real");
    EXPECT_EQ(r.state, 1) << "a name wins over the exit code";
}

// With no name, exit code 0 gives 3 and any other code (including -1) gives 2. The first "GPU: "
// line decides, so an empty one hides the later "GPU: Late".
TEST(GpuOutput, NoCardFollowsTheExitCode) {
    EXPECT_EQ(parse_gpu_output("GPU: \nGPU: Late\n", 0).state, 3);
    EXPECT_EQ(parse_gpu_output("GPU: \n", 4).state, 2);
    EXPECT_EQ(parse_gpu_output("no device\n", 0).state, 3);
    EXPECT_EQ(parse_gpu_output("no device\n", 1).state, 2);
    EXPECT_EQ(parse_gpu_output("", -1).state, 2);
    EXPECT_EQ(parse_gpu_output("GPU:\n", 0).name, "");
}

// A missing path or a directory gives 3; a script with exit 7 that prints a card line gives 1,
// with the extra "args" line as noise; "no device" with exit 1 gives 2; a file that cannot be
// executed also gives 2.
TEST_F(Workers, ProbeToolMissingOrFailing) {
    EXPECT_EQ(probe_gpu(tmp / "orn-gpu-capabilities").state, 3);
    fs::create_directories(tmp / "dir-tool");
    EXPECT_EQ(probe_gpu(tmp / "dir-tool").state, 3);

    fs::path tool = tmp / "orn-gpu-capabilities";
    write_file(tool, "#!/bin/sh\necho \"args: $*\"\necho 'GPU: Fake GPU, fakedrv, Vulkan 1.3.0: live 800x600'\nexit 7\n");
    fs::permissions(tool, fs::perms::owner_all);
    GpuResult r = probe_gpu(tool);
    EXPECT_EQ(r.name, "Fake GPU");
    EXPECT_EQ(r.state, 1);
    write_file(tool, "#!/bin/sh\necho 'no Vulkan 1.3 device'\nexit 1\n");
    EXPECT_EQ(probe_gpu(tool).state, 2);
    fs::permissions(tool, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(probe_gpu(tool).state, 2) << "a tool that cannot be started";
}

// gpu_state 0 is used as "not answered" here; with an empty launcher folder the worker answers 3
// and clears the stale name.
TEST_F(Workers, DetectGpuWithoutTheToolIsNotChecked) {
    fs::create_directories(g_exe_dir);
    {
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        g_shared.gpu_state = 0;
        g_shared.gpu_name = "stale";
    }
    detect_gpu();
    EXPECT_TRUE(wait_until([] { return locked(&Shared::gpu_state) != 0; }, 30));
    EXPECT_EQ(locked(&Shared::gpu_state), 3);
    EXPECT_EQ(locked(&Shared::gpu_name), "");
}

// The tool exits 9 unless its first argument is --live-resolution, so state 1 proves the launcher
// runs the tool from g_exe_dir with that flag.
TEST_F(Workers, DetectGpuRunsTheToolBesideTheLauncher) {
    fs::path tool = g_exe_dir / "orn-gpu-capabilities";
    write_file(tool, "#!/bin/sh\n[ \"$1\" = --live-resolution ] || exit 9\necho 'GPU: Beside, drv, Vulkan 1.3.0: live 1x1'\n");
    fs::permissions(tool, fs::perms::owner_all);
    {
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        g_shared.gpu_state = 0;
    }
    detect_gpu();
    EXPECT_TRUE(wait_until([] { return locked(&Shared::gpu_state) != 0; }, 30));
    EXPECT_EQ(locked(&Shared::gpu_state), 1);
    EXPECT_EQ(locked(&Shared::gpu_name), "Beside");
}

// ---- folder choice ----------------------------------------------------------------

TEST_F(Workers, FolderPicksAreAppliedInOrderWithTheirChecks) {
    // folder_picked is called from another thread, as a dialog callback would be. A null list with
    // -1, a list that starts with null, and a single empty path queue no pick. That leaves four
    // picks (bad, dump, half, /dlc), drained in order, so the valid dump overwrites the bad folder
    // and the last toast is the one about sound modules.
    fs::path bad = tmp / "bad", dump = tmp / "dump", half = tmp / "half";
    fs::create_directories(bad);
    make_dump(dump);
    write_file(half / "libSceNgs2.sprx", "n");
    static const char* const cancelled[] = {nullptr};
    static const char* const zenity_cancel[] = {"", nullptr};
    std::thread dialog([&] {
        std::string b = bad.string(), d = dump.string(), h = half.string(), x = "/extra";
        const char* pick1[] = {b.c_str(), nullptr};
        const char* pick2[] = {d.c_str(), x.c_str(), nullptr};
        const char* pick3[] = {h.c_str(), nullptr};
        const char* pick4[] = {"/dlc", nullptr};
        // const_cast only because folder_picked takes its setting key as a non-const char pointer;
        // the literal is not written.
        folder_picked(const_cast<char*>("game_dir"), pick1, 0);
        folder_picked(const_cast<char*>("game_dir"), pick2, 0);
        folder_picked(const_cast<char*>("sys_modules"), nullptr, -1);   // error
        folder_picked(const_cast<char*>("sys_modules"), cancelled, 0);  // cancel
        folder_picked(const_cast<char*>("sys_modules"), zenity_cancel, 0);
        folder_picked(const_cast<char*>("sys_modules"), pick3, 0);
        folder_picked(const_cast<char*>("dlc_dir"), pick4, 0);
    });
    dialog.join();
    {
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        ASSERT_EQ(g_shared.picks.size(), 4u) << "zenity's cancel (one empty path) is no pick";
        EXPECT_EQ(g_shared.picks[1].path, dump.string()) << "only the first chosen path";
        apply_folder_picks();
        EXPECT_TRUE(g_shared.picks.empty());
    }
    EXPECT_EQ(S.get("game_dir"), dump.string()) << "the later answer wins";
    EXPECT_EQ(S.get("setup_done"), "1");
    EXPECT_EQ(S.get("sys_modules"), half.string()) << "stored even when unusable";
    EXPECT_EQ(S.get("dlc_dir"), "/dlc");
    EXPECT_TRUE(g_dirty);
    EXPECT_EQ(g_toast, "libSceNgs2.sprx and libSceUlt.sprx are not in that folder.");
}

// A game folder without eboot.bin is stored, but setup_done stays "0" and a Portuguese toast shows
// for about 5 s.
TEST_F(Workers, GameFolderWithoutEbootKeepsSetupOpen) {
    g_pt = true;
    {
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        g_shared.picks.push_back({"game_dir", (tmp / "empty").string()});
        apply_folder_picks();
    }
    EXPECT_EQ(S.get("game_dir"), (tmp / "empty").string());
    EXPECT_EQ(S.get("setup_done"), "0");
    EXPECT_EQ(g_toast, "Não há eboot.bin nessa pasta. Escolha a pasta do dump (CUSA00000).");
    EXPECT_NEAR(g_toast_until - now_seconds(), 5.0, 0.5);

    g_toast.clear();
    make_sound(tmp / "mods");
    {
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        g_shared.picks.push_back({"sys_modules", (tmp / "mods").string()});
        apply_folder_picks();
    }
    EXPECT_EQ(g_toast, "") << "a folder with both modules shows nothing";

    // A name with a line break would become further lines of launcher.ini.
    g_dirty = false;
    // Both line feed and carriage return are refused: game_dir keeps the previous value, nothing
    // is marked dirty, and the same toast is shown.
    for (const char* evil : {"/x\nkey.move_up=Up\ngame_dir=/evil", "/x\rgame_dir=/evil"}) {
        {
            std::lock_guard<std::mutex> lock(g_shared.mutex);
            g_shared.picks.push_back({"game_dir", evil});
            apply_folder_picks();
        }
        EXPECT_EQ(S.get("game_dir"), (tmp / "empty").string());
        EXPECT_FALSE(g_dirty);
        EXPECT_EQ(g_toast, "O nome dessa pasta tem uma quebra de linha. Renomeie a pasta e escolha de novo.");
    }
}

}  // namespace

// ---- the launcher's folder browser: listing, marks, places ----------------------

namespace {

// start_listing runs in the background; take_listing moves whatever has arrived into v until the
// worker sets done.
FolderView list_all(const fs::path& dir) {
    auto listing = start_listing(dir.string());
    FolderView v;
    EXPECT_TRUE(wait_until([&] { take_listing(*listing, v); return v.done; }, 60)) << dir;
    return v;
}

std::vector<std::string> names(const FolderView& v) {
    std::vector<std::string> out;
    for (const FolderEntry& e : v.entries) out.push_back(e.name);
    return out;
}

}  // namespace

// Expected order: case-insensitive, dot folders last, plain files and broken links left out, and a
// link to a folder listed and marked like its target. The listed folder itself gets MARK_DUMP in
// self_marks because make_dump(d) wrote eboot.bin there.
TEST_F(Workers, FolderListingSortsMarksAndPutsHiddenFoldersLast) {
    fs::path d = tmp / "games";
    make_dump(d / "dump");
    make_sound(d / "mods");
    write_file(d / "half/libSceNgs2.sprx", "n");
    write_file(d / "file.txt", "not a folder");
    for (const char* sub : {"b", "A", ".hidden", "Zed", "two\nlines"}) fs::create_directories(d / sub);
    fs::create_directory_symlink(d / "mods", d / "link");
    fs::create_directory_symlink(d / "gone", d / "broken");
    make_dump(d);
    FolderView v = list_all(d);
    EXPECT_EQ(names(v), (std::vector<std::string>{"A", "b", "dump", "half", "link", "mods", "two\nlines", "Zed", ".hidden"}));
    // shown_name turns the line feed and the carriage return into ↵, the tab into →, DEL and other
    // control bytes into ·, and keeps é.
    EXPECT_EQ(shown_name("two\nlines\r\t\x7f\x01é"), "two↵lines↵→··é") << "drawn on one line";
    std::map<std::string, uint8_t> marks;
    // Marks are indexed by entry id; an id past the end of marks has no mark yet and counts as 0.
    for (const FolderEntry& e : v.entries) marks[e.name] = e.id < v.marks.size() ? v.marks[e.id] : 0;
    EXPECT_EQ(marks["dump"], MARK_DUMP);
    EXPECT_EQ(marks["mods"], MARK_SOUND);
    EXPECT_EQ(marks["link"], MARK_SOUND) << "a link to a folder is that folder";
    EXPECT_EQ(marks["half"], 0) << "one module is not enough";
    EXPECT_EQ(marks["A"], 0);
    EXPECT_EQ(v.self_marks, MARK_DUMP);
    EXPECT_EQ(v.error, 0);

    // A missing folder ends the listing with errno ENOENT and no entries.
    FolderView gone = list_all(tmp / "nowhere");
    EXPECT_EQ(gone.error, ENOENT);
    EXPECT_TRUE(gone.entries.empty());
}

// start_listing must return within 200 ms, and the first batch of entries must arrive before done;
// all 20000 must arrive, in folder_order.
TEST_F(Workers, TwentyThousandFoldersShowBeforeTheListingIsDone) {
    fs::path d = tmp / "many";
    fs::create_directories(d);
    for (int i = 0; i < 20000; ++i) fs::create_directory(d / ("f" + std::to_string(i)));
    auto t0 = std::chrono::steady_clock::now();
    auto listing = start_listing(d.string());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 200ms) << "the call only starts the worker";
    FolderView v;
    size_t first = 0;
    bool first_before_done = false;
    auto until = std::chrono::steady_clock::now() + 60s;
    while (!v.done && std::chrono::steady_clock::now() < until) {
        take_listing(*listing, v);
        if (first == 0 && !v.entries.empty()) {
            first = v.entries.size();
            first_before_done = !v.done;
        }
        std::this_thread::yield();
    }
    EXPECT_TRUE(first_before_done) << "the first " << first << " came with the end";
    ASSERT_EQ(v.entries.size(), 20000u);
    EXPECT_TRUE(std::is_sorted(v.entries.begin(), v.entries.end(), folder_order));
    // The order compares characters, not numbers, so "f9999" sorts after "f19999" and comes last.
    EXPECT_EQ(v.entries.front().name, "f0");
    EXPECT_EQ(v.entries.back().name, "f9999");
}

// Expected places: home, this user's media under run/media then media, mnt, the emulator data
// folder, then the found game. Another user's media and the missing found path are left out, home
// given twice appears once, and the trailing slash on the found path is dropped.
TEST_F(Workers, PlacesAreHomeRemovableMediaMntTheEmulatorAndTheSearchFindings) {
    fs::path root = tmp / "root", home = tmp / "home", found = tmp / "found";
    for (const fs::path& p : {root / "run/media/deck/SD card", root / "run/media/deck/USB", root / "run/media/other/X",
                              root / "media/deck/Disk", root / "mnt", home / ".local/share/shadPS4", found})
        fs::create_directories(p);
    PlaceQuery q{home.string(), "deck", root.string(), {found.string() + "/", (tmp / "missing").string()},
                 {home.string()}};
    std::vector<FolderPlace> places = folder_places(q);
    std::vector<std::string> paths;
    for (const FolderPlace& p : places) paths.push_back(p.path);
    EXPECT_EQ(paths, (std::vector<std::string>{home.string(), (root / "run/media/deck/SD card").string(),
                                               (root / "run/media/deck/USB").string(),
                                               (root / "media/deck/Disk").string(), (root / "mnt").string(),
                                               (home / ".local/share/shadPS4").string(), found.string()}))
        << "existing folders only, each once, another user's media left out";
    ASSERT_EQ(places.size(), 7u);
    EXPECT_EQ(places[1].kind, PlaceKind::media);
    EXPECT_EQ(places[1].name, "SD card");
    EXPECT_EQ(places[6].kind, PlaceKind::found_game);
    // While the browser is open a card put in shows, and goes when pulled out.
    auto watch = watch_places(q);
    uint64_t seen = 0;
    auto shown = [&](size_t n) { return wait_until([&] { take_places(*watch, places, seen); return places.size() == n; }, 10); };
    EXPECT_TRUE(shown(7));
    fs::create_directories(root / "run/media/deck/NEW");
    ASSERT_TRUE(shown(8));
    EXPECT_EQ(places[1].path, (root / "run/media/deck/NEW").string());
    fs::remove(root / "run/media/deck/NEW");
    EXPECT_TRUE(shown(7));
    stop_watching(*watch);
}

// The browser opens at game_dir, f100, which is then deleted. Choosing it toasts, queues no pick,
// and leaves the browser open one folder up. The wait lasts until all 60 rows are laid out, more
// than 59 rows of 46 px.
TEST_F(Workers, TheBrowserTakesNoFolderThatIsGoneAndPagesByWholeRows) {
    fs::path d = tmp / "many";
    for (int i = 0; i < 60; ++i) fs::create_directories(d / ("f" + std::to_string(100 + i)));
    S.set("game_dir", (d / "f100").string());
    Gui gui;
    auto frame = [&] { gui.frame(draw_folder_browser); };
    auto list = [&] {
        // The folder list is the child window whose name contains "/##folders_".
        for (ImGuiWindow* w : gui.ctx->Windows)
            if (std::strstr(w->Name, "/##folders_")) return w;
        return static_cast<ImGuiWindow*>(nullptr);
    };
    auto picks = [] { return locked(&Shared::picks); };
    g_folder_choice = {"game_dir", FolderWay::browser};
    frame();
    ASSERT_TRUE(folder_browser_open());
    fs::remove(d / "f100");
    gui.tap(ImGuiKey_GamepadFaceUp, draw_folder_browser);
    EXPECT_EQ(g_toast, "This folder does not exist (any more).");
    EXPECT_TRUE(picks().empty());
    ASSERT_TRUE(folder_browser_open()) << "the browser stays, one folder up";
    ASSERT_TRUE(wait_until([&] { frame(); return list() && list()->ContentSize.y > 59 * 46; }, 10));
    // Paged down, and at the end, the top row is whole.
    const float step = 46;
    for (ImGuiKey k : {ImGuiKey_PageDown, ImGuiKey_PageDown, ImGuiKey_End}) {
        gui.tap(k, draw_folder_browser);
        frame();
        const float y = list()->Scroll.y;
        EXPECT_NEAR(y - step * std::round(y / step), 0, 0.01) << y;
    }
    EXPECT_GT(list()->Scroll.y, 0);
    EXPECT_EQ(list()->Scroll.y, list()->ScrollMax.y);
    // Choosing now queues the current folder, the parent of the deleted one, and closes the
    // browser.
    gui.tap(ImGuiKey_GamepadFaceUp, draw_folder_browser);
    ASSERT_EQ(picks().size(), 1u);
    EXPECT_EQ(picks()[0].path, d.string());
    EXPECT_FALSE(folder_browser_open());
}
