// The real launcher binary, driven through its capture mode under SDL's
// offscreen video driver: what it draws and how it reacts.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/testing.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

const std::string LAUNCHER = std::string(QUOR_STAGED_PORT) + "/launcher/quor-launcher";

struct Launch {
    int code = -1;
    bool timed_out = false;
};

// Runs the launcher with the given environment changes ("" removes a
// variable), waiting at most timeout seconds; on_start gets the pid.
Launch run_launcher(const std::map<std::string, std::string>& changes, double timeout = 60,
                    const std::function<void(pid_t)>& on_start = nullptr, const std::string& launcher = LAUNCHER,
                    const std::vector<std::string>& args = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        std::string name = kv.substr(0, kv.find('='));
        if (!changes.count(name) && name != "ASAN_OPTIONS") env.push_back(kv);
    }
    for (const auto& [k, v] : changes)
        if (!v.empty()) env.push_back(k + "=" + v);
    // Under AddressSanitizer the system's Mesa drivers leak a few kilobytes
    // per window and are unloaded before the leak report, so they cannot be
    // suppressed by name; the launcher's own memory errors are still caught.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = launcher;
    std::vector<std::string> words = args;
    std::vector<char*> argv = {exe.data()};
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Launch r;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return r;
    if (on_start) on_start(pid);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    int status = 0;
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.timed_out = true;
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

struct Rgba {
    int r, g, b, a;
};

Rgba pixel(SDL_Surface* s, int x, int y) {
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_ReadSurfacePixel(s, x, y, &r, &g, &b, &a);
    return {r, g, b, a};
}

bool near(Rgba p, int r, int g, int b, int tol = 3) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

// The x range of the accent-coloured tab underline, found on one pixel row.
std::pair<int, int> underline(SDL_Surface* s, int y) {
    int first = -1, last = -1;
    for (int x = 0; x < s->w; ++x) {
        if (near(pixel(s, x, y), 26, 159, 255, 6)) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}

// The name of the window listener of process pid, found in /proc/net/unix as
// anyone may find it; empty when it has none.
std::string listener_name(pid_t pid) {
    std::set<std::string> sockets;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::string target = fs::read_symlink(it->path(), ec).string();
        if (target.rfind("socket:[", 0) == 0) sockets.insert(target.substr(8, target.size() - 9));
    }
    std::ifstream net("/proc/net/unix");
    for (std::string line; std::getline(net, line);) {
        // Num RefCount Protocol Flags Type St Inode Path
        std::istringstream fields(line);
        std::string f[8];
        for (auto& x : f) fields >> x;
        if (sockets.count(f[6]) && f[7].rfind("@quor-launcher-", 0) == 0) return f[7];
    }
    return "";
}

// Connects to the window listener of process pid; -1 when there is none.
int connect_to_listener(pid_t pid) {
    std::string name = listener_name(pid);
    if (name.empty()) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data() + 1, name.size() - 1);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), len) == 0) return s;
    close(s);
    return -1;
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(is_executable(LAUNCHER)) << LAUNCHER;
        base = {{"SDL_VIDEO_DRIVER", "offscreen"},
                {"QUOR_DATA_DIR", (dir / "data").string()},
                {"HOME", (dir / "home").string()},
                {"QUOR_LAUNCHER_SHOT", shot.string()},
                {"LC_ALL", "C"},
                {"LANG", ""},
                {"LC_MESSAGES", ""},
                {"QUOR_LAUNCHER_SCALE", "1"},
                {"QUOR_LAUNCHER_SIZE", ""},
                {"QUOR_LAUNCHER_VPAD", ""},
                {"QUOR_LAUNCHER_SCRIPT", ""},
                {"QUOR_LAUNCHER_PAGE", ""},
                {"QUOR_LAUNCHER_FRAMES", ""},
                {"SteamDeck", ""},
                {"SteamGamepadUI", ""}};
        // A finished set-up: no automatic search at start.
        write_file(dir / "data/launcher.ini", "setup_done=1\n");
    }
    static bool is_executable(const std::string& p) { return access(p.c_str(), X_OK) == 0; }

    SDL_Surface* shoot(std::map<std::string, std::string> extra, int expect_code = 0) {
        auto env = base;
        for (auto& [k, v] : extra) env[k] = v;
        Launch r = run_launcher(env);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.code, expect_code);
        SDL_Surface* s = SDL_LoadBMP(shot.c_str());
        EXPECT_NE(s, nullptr) << SDL_GetError();
        return s;
    }

    TempDir dir;
    fs::path shot = dir / "shot.bmp";
    std::map<std::string, std::string> base;
};

TEST_F(Window, ShotHasDefaultSizeAndThePalettesBars) {
    // The staged dump, for its banner picture. Both renderers: the gradient
    // and the banner are drawn differently by each.
    write_file(dir / "data/launcher.ini",
               "setup_done=1\ngame_dir=" + (fs::path(QUOR_BINARY_DIR) / "sample-dump").string() + "\n");
    for (const char* renderer : {"", "software"}) {
        SCOPED_TRACE(renderer);
        SDL_Surface* s = shoot({{"SDL_RENDER_DRIVER", renderer}});
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, 1280);
        EXPECT_EQ(s->h, 800);
        // Header and footer bars at their edges.
        EXPECT_TRUE(near(pixel(s, 3, 3), 23, 26, 33)) << pixel(s, 3, 3).r;
        EXPECT_TRUE(near(pixel(s, 3, 62), 23, 26, 33));
        EXPECT_TRUE(near(pixel(s, 3, 797), 23, 26, 33));
        EXPECT_TRUE(near(pixel(s, 640, 746), 23, 26, 33));
        // The separator over the footer is one pixel high across the whole
        // width (the software renderer once drew its right half two high).
        Rgba footer = pixel(s, 300, 745);
        EXPECT_TRUE(near(pixel(s, 900, 745), footer.r, footer.g, footer.b, 1));
        // The gradient runs from BG_TOP at the top edge to BG_BOTTOM at the bottom.
        Rgba upper = pixel(s, 1270, 70), lower = pixel(s, 1270, 740);
        auto expect_grad = [](int top, int bottom, double t) { return top + (bottom - top) * t; };
        EXPECT_NEAR(upper.r, expect_grad(27, 14, 70 / 800.0), 3);
        EXPECT_NEAR(upper.b, expect_grad(56, 27, 70 / 800.0), 3);
        EXPECT_NEAR(lower.r, expect_grad(27, 14, 740 / 800.0), 3);
        EXPECT_NEAR(lower.b, expect_grad(56, 27, 740 / 800.0), 3);
        // The current tab (Play) is underlined in the accent colour.
        auto [x0, x1] = underline(s, 62);
        EXPECT_GT(x0, 100);
        EXPECT_LT(x1, 300);
        // No row of the page is left black (a cached banner's last, partly
        // covered row once was).
        for (int y = 66; y < 744; ++y) ASSERT_FALSE(near(pixel(s, 640, y), 0, 0, 0)) << "black row at " << y;
        // The very first picture is the settled page (Play button, scroll
        // bar, banner at its final width), here from the banner kept by the
        // run above. Left of the ready check, which may change meanwhile.
        SDL_Surface* first = shoot({{"SDL_RENDER_DRIVER", renderer}, {"QUOR_LAUNCHER_FRAMES", "0"}});
        ASSERT_NE(first, nullptr);
        int differ = 0;
        for (int y = 64; y < 744; y += 2)
            for (int x = 0; x < 700; x += 2) {
                Rgba a = pixel(s, x, y);
                differ += !near(pixel(first, x, y), a.r, a.g, a.b, 2);
            }
        EXPECT_EQ(differ, 0);
        SDL_DestroySurface(first);
        SDL_DestroySurface(s);
    }
}

TEST_F(Window, SizeAndScaleMultiply) {
    SDL_Surface* s = shoot({{"QUOR_LAUNCHER_SIZE", "1024x600"}, {"QUOR_LAUNCHER_SCALE", "1.5"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 1536);
    EXPECT_EQ(s->h, 900);
    // Bars scale with the UI: the header is 96 pixels high now.
    EXPECT_TRUE(near(pixel(s, 3, 93), 23, 26, 33));
    EXPECT_FALSE(near(pixel(s, 3, 99), 23, 26, 33));
    SDL_DestroySurface(s);
}

TEST_F(Window, OddEnvironmentValuesNeitherCrashNorHang) {
    for (const char* scale : {"0", "-2", "abc", "1e9"}) {
        SDL_Surface* s = shoot({{"QUOR_LAUNCHER_SCALE", scale}, {"QUOR_LAUNCHER_SIZE", "-5x0"},
                                {"QUOR_LAUNCHER_PAGE", "17"}, {"QUOR_LAUNCHER_FRAMES", "-1"}});
        ASSERT_NE(s, nullptr) << scale;
        EXPECT_GT(s->w, 0);
        SDL_DestroySurface(s);
    }
    SDL_Surface* s = shoot({{"QUOR_LAUNCHER_SIZE", "100000x100000"}, {"QUOR_LAUNCHER_FRAMES", "2"}});
    ASSERT_NE(s, nullptr);
    EXPECT_LE(s->w, 8192);
    SDL_DestroySurface(s);
}

TEST_F(Window, PageVariableAndPadShouldersMoveTheTabUnderline) {
    SDL_Surface* p0 = shoot({});
    SDL_Surface* p3 = shoot({{"QUOR_LAUNCHER_PAGE", "3"}});
    SDL_Surface* p5 = shoot({{"QUOR_LAUNCHER_PAGE", "5"}});
    ASSERT_TRUE(p0 && p3 && p5);
    auto u0 = underline(p0, 62), u3 = underline(p3, 62), u5 = underline(p5, 62);
    EXPECT_LT(u0.second, u3.first);
    EXPECT_LT(u3.second, u5.first);
    // With a pad the header gains shoulder glyphs, so compare pad shots only.
    std::map<std::string, std::string> xbox = {{"QUOR_LAUNCHER_VPAD", "xbox"}};
    auto with = [&](std::map<std::string, std::string> m) {
        for (auto& kv : xbox) m.insert(kv);
        return shoot(m);
    };
    SDL_Surface* x1 = with({{"QUOR_LAUNCHER_PAGE", "1"}});
    SDL_Surface* x5 = with({{"QUOR_LAUNCHER_PAGE", "5"}});
    // Right shoulder twice from page 5: wraps to 0, then 1.
    SDL_Surface* pad = with({{"QUOR_LAUNCHER_PAGE", "5"}, {"QUOR_LAUNCHER_SCRIPT", "5:pad.rb,15:pad.rb"},
                             {"QUOR_LAUNCHER_FRAMES", "40"}});
    // Left shoulder on page 0 wraps to the Log page.
    SDL_Surface* back = with({{"QUOR_LAUNCHER_SCRIPT", "5:pad.lb"}});
    ASSERT_TRUE(x1 && x5 && pad && back);
    EXPECT_EQ(underline(pad, 62), underline(x1, 62));
    EXPECT_EQ(underline(back, 62), underline(x5, 62));
    // Without a virtual pad, pad steps do nothing.
    SDL_Surface* nopad = shoot({{"QUOR_LAUNCHER_SCRIPT", "5:pad.lb"}});
    ASSERT_NE(nopad, nullptr);
    EXPECT_EQ(underline(nopad, 62), u0);
    for (auto* s : {p0, p3, p5, x1, x5, pad, back, nopad}) SDL_DestroySurface(s);
}

TEST_F(Window, EscapeReturnsToPlayAndKeysWorkWithoutPad) {
    SDL_Surface* p0 = shoot({});
    SDL_Surface* esc = shoot({{"QUOR_LAUNCHER_PAGE", "3"}, {"QUOR_LAUNCHER_SCRIPT", "5:Escape"}});
    SDL_Surface* pgdn = shoot({{"QUOR_LAUNCHER_PAGE", "4"}, {"QUOR_LAUNCHER_SCRIPT", "5:PageDown"}});
    SDL_Surface* p5 = shoot({{"QUOR_LAUNCHER_PAGE", "5"}});
    ASSERT_TRUE(p0 && esc && pgdn && p5);
    EXPECT_EQ(underline(esc, 62), underline(p0, 62));
    EXPECT_EQ(underline(pgdn, 62), underline(p5, 62));
    for (auto* s : {p0, esc, pgdn, p5}) SDL_DestroySurface(s);
}

TEST_F(Window, UnderAProcessLimitNoWorkerCanStartAndTheWindowStillRuns) {
    // As another user limited to this one process: every thread start fails.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "data", fs::perms::all);
    fs::permissions(dir / "data/launcher.ini", fs::perms::all);
    auto env = base;
    env["LP_NUM_THREADS"] = "0";   // Mesa's software renderer draws on this thread
    // LeakSanitizer's check at exit needs a thread of its own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
    std::vector<std::string> kv;
    for (const auto& [k, v] : env)
        if (!v.empty()) kv.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : kv) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        rlimit one{1, 1};
        if (setgid(65534) != 0 || setuid(65534) != 0 || setrlimit(RLIMIT_NPROC, &one) != 0) _exit(99);
        alarm(60);
        char* argv[] = {const_cast<char*>(LAUNCHER.c_str()), nullptr};
        execve(argv[0], argv, envp.data());
        _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(Window, QuittingEndsAHungGpuProbeAndWhatItStarted) {
    // A copy of the launcher beside a probe that never answers, ignores
    // SIGTERM and has a child of its own.
    fs::path beside = dir / "port/launcher";
    fs::create_directories(beside);
    fs::copy_file(LAUNCHER, beside / "quor-launcher");
    fs::path pids = dir / "probe.pids";
    write_file(beside / "orn-gpu-capabilities",
               "#!/bin/sh\ntrap '' TERM\nsleep 600 &\necho $$ $! > '" + pids.string() + "'\nwait\n");
    fs::permissions(beside / "orn-gpu-capabilities", fs::perms::owner_all);
    auto env = base;
    env["QUOR_LAUNCHER_FRAMES"] = "90";
    Launch r = run_launcher(env, 60, nullptr, (beside / "quor-launcher").string());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.code, 0);
    std::string text = read_text(pids);
    ASSERT_FALSE(text.empty()) << "the probe never started";
    pid_t probe = 0, child = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%d %d", &probe, &child), 2);
    auto running = [](pid_t pid) {
        std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
        size_t paren = stat.rfind(')');
        return !stat.empty() && paren != std::string::npos && stat.compare(paren, 3, ") Z") != 0;
    };
    EXPECT_TRUE(wait_until([&] { return !running(probe) && !running(child); }, 5))
        << "the probe outlived the launcher";
}

// The number of symbol tables among an ELF64 file's sections; -1 when the
// file is no such file.
int symbol_tables(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[64] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "\x7f" "ELF\x02\x01", 6) != 0)
        return -1;
    uint64_t offset = 0;
    uint16_t entry = 0, count = 0;
    std::memcpy(&offset, head + 0x28, 8);
    std::memcpy(&entry, head + 0x3A, 2);
    std::memcpy(&count, head + 0x3C, 2);
    int tables = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t type = 0;
        in.seekg(static_cast<std::streamoff>(offset + uint64_t{i} * entry + 4));
        if (!in.read(reinterpret_cast<char*>(&type), sizeof type)) return -1;
        tables += type == 2;  // SHT_SYMTAB
    }
    return tables;
}

TEST_F(Window, AnInstalledLauncherIsStrippedAloneAndStarts) {
    fs::path prefix = dir / "port", log = dir / "install.log";
    std::string command = "cmake --install '" + std::string(QUOR_BINARY_DIR) + "' --prefix '" + prefix.string() +
                          "' >'" + log.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_text(log);
    std::set<std::string> files, expected = {"launcher/quor-launcher"};
    if (fs::exists(fs::path(QUOR_STAGED_PORT) / "launcher/orn-gpu-capabilities"))
        expected.insert("launcher/orn-gpu-capabilities");
    for (const auto& e : fs::recursive_directory_iterator(prefix))
        if (!e.is_directory()) files.insert(fs::relative(e.path(), prefix).string());
    EXPECT_EQ(files, expected);
    EXPECT_GT(symbol_tables(LAUNCHER), 0) << "the build tree's launcher has no symbols to strip";
    for (const auto& f : expected) EXPECT_EQ(symbol_tables(prefix / f), 0) << f;
    Launch r = run_launcher(base, 60, nullptr, (prefix / "launcher/quor-launcher").string());
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(Window, PlayWithoutGameFolderAsksForOneAndKeepsRunning) {
    // No desktop portal or zenity answers here: the dialog must fail quietly.
    SDL_Surface* s = shoot({{"QUOR_LAUNCHER_SCRIPT", "3:F5,6:GamepadStart"}, {"PATH", "/nonexistent"}});
    ASSERT_NE(s, nullptr);
    SDL_DestroySurface(s);
    EXPECT_TRUE(fs::exists(dir / "data/launcher.ini"));
    EXPECT_EQ(read_text(dir / "data/launcher.ini"), "setup_done=1\n") << "Play without a game saves nothing";
}

TEST_F(Window, ClosingWhileTheGameRunsWaitsForItsEnd) {
    fs::path dump = dir / "dump";
    write_file(dump / "eboot.bin", "x");
    write_file(dir / "data/launcher.ini", "setup_done=1\ngame_dir=" + dump.string() + "\n");
    auto env = base;
    env.erase("QUOR_LAUNCHER_SHOT");
    env["QUOR_LAUNCHER_SHOT"] = "";
    env["QUOR_LAUNCHER_SCRIPT"] = "3:F5";
    env["QUOR_DEMO_EXIT"] = "0";
    env["QUOR_DEMO_WHEN"] = "2";
    auto t0 = std::chrono::steady_clock::now();
    Launch r = run_launcher(env, 30, [&](pid_t pid) {
        // Wait until the game has started (its log appears), then ask the
        // launcher to quit as a window manager's close would.
        for (int i = 0; i < 200 && !fs::exists(dir / "data/last_run.log"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, SIGTERM);
    });
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.code, 0);
    EXPECT_GT(took, 1.5) << "the launcher stayed until the game ended";
    std::string log = read_text(dir / "data/last_run.log");
    EXPECT_NE(log.find("[exit code 0]"), std::string::npos) << log;
    // Play saved the settings first.
    EXPECT_NE(read_text(dir / "data/launcher.ini").find("# Veltrane launcher (Linux)\n"), std::string::npos);
}

// The listener's name is public: another user who binds it first and never
// answers neither hangs a second start nor is taken for the window.
TEST_F(Window, AListenerNameTakenByAnotherUserIsNeitherAskedNorWaitedFor) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto env = base;
    env["QUOR_LAUNCHER_SHOT"] = "";
    std::string name;
    run_launcher(env, 30, [&](pid_t pid) {
        for (int i = 0; i < 200 && (name = listener_name(pid)).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, SIGTERM);
    });
    ASSERT_FALSE(name.empty());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t squatter = fork();
    if (squatter == 0) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, name.data() + 1, name.size() - 1);
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        if (setgid(65534) != 0 || setuid(65534) != 0 ||
            bind(s, reinterpret_cast<sockaddr*>(&addr), offsetof(sockaddr_un, sun_path) + name.size()) != 0 ||
            listen(s, 1) != 0)
            _exit(1);
        (void)!write(ready[1], "1", 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    Launch second;
    Launch r = run_launcher(env, 60, [&](pid_t pid) {
        for (int i = 0; i < 200 && !fs::exists(dir / "data/.quor-window.lock"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (int i = 0; i < 3 && !second.timed_out; ++i) second = run_launcher(env, 15);
        kill(pid, SIGTERM);
    });
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(r.code, 0) << "the window carries on without its listener";
    EXPECT_FALSE(second.timed_out);
    EXPECT_EQ(second.code, 1) << "a second start took another user's socket for the window";
}

// A window killed while its game runs leaves the game lock with the game:
// no second game starts on the same saves until that one has ended.
TEST_F(Window, AKilledWindowsGameKeepsTheLockUntilItEnds) {
    fs::path dump = dir / "dump";
    write_file(dump / "eboot.bin", "x");
    write_file(dir / "data/launcher.ini", "setup_done=1\ngame_dir=" + dump.string() + "\n");
    auto env = base;
    env["QUOR_LAUNCHER_SHOT"] = "";
    env["QUOR_LAUNCHER_SCRIPT"] = "3:F5";
    env["QUOR_DEMO_EXIT"] = "0";
    env["QUOR_DEMO_WHEN"] = "6";
    Launch refused;
    Launch r = run_launcher(env, 30, [&](pid_t pid) {
        for (int i = 0; i < 200 && read_text(dir / "data/last_run.log").find("x86-64") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, SIGKILL);
        siginfo_t gone{};
        waitid(P_PID, pid, &gone, WEXITED | WNOWAIT);   // dead, and left for run_launcher to reap
        refused = run_launcher(env, 20, nullptr, LAUNCHER, {"--play"});
    });
    EXPECT_EQ(refused.code, 1) << "a second game started beside the killed window's";
    int lock = open((dir / "data/.quor-game.lock").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(wait_until([&] { return flock(lock, LOCK_EX | LOCK_NB) == 0; }, 20)) << "the game's end freed nothing";
    close(lock);
    env["QUOR_DEMO_WHEN"] = "start";
    EXPECT_EQ(run_launcher(env, 20, nullptr, LAUNCHER, {"--play"}).code, 0);
}

}  // namespace

namespace {

TEST_F(Window, PadPressesActOnTheFirstRowAfterAPageSwitchAndTypeIntoTextRows) {
    std::string to_last;  // Player name is the page's last row
    for (int i = 0; i < 25; ++i) to_last += std::to_string(10 + 6 * i) + ":pad.down,";
    struct Case { const char* ini; std::string script; const char* stored; bool stays; };
    const Case cases[] = {
        // Right shoulder to page 2, then south flips its first row (sharp textures).
        {"", "10:pad.rb,30:pad.south", "\naf16=0\n", false},
        // South starts typing, east keeps the text and stays; Escape undoes it.
        {"", to_last + "170:pad.south,185:type:Zoë Ana,195:pad.east", "\nplayer_name=Zoë Ana\n", true},
        {"player_name=Old\n", to_last + "170:pad.south,185:type:New,195:Escape", "\nplayer_name=Old\n", true},
    };
    std::map<std::string, std::string> env = {
        {"QUOR_LAUNCHER_PAGE", "1"}, {"QUOR_LAUNCHER_VPAD", "ps5"}, {"SteamDeck", "1"}};
    SDL_Surface* page1 = shoot(env);
    env["QUOR_LAUNCHER_FRAMES"] = "215";
    for (const Case& c : cases) {
        write_file(dir / "data/launcher.ini", std::string("setup_done=1\n") + c.ini);
        env["QUOR_LAUNCHER_SCRIPT"] = c.script;
        SDL_Surface* s = shoot(env);
        ASSERT_TRUE(s && page1);
        const std::string ini = read_text(dir / "data/launcher.ini");
        EXPECT_NE(ini.find(c.stored), std::string::npos) << ini;
        if (c.stays) EXPECT_EQ(underline(s, 62), underline(page1, 62)) << c.script;
        SDL_DestroySurface(s);
    }
    SDL_DestroySurface(page1);
}

}  // namespace

namespace {

TEST_F(Window, PadSouthOnThePlayPageStartsTheGame) {
    // The big button holds the focus when the launcher opens.
    fs::path dump = dir / "dump";
    write_file(dump / "eboot.bin", "x");
    write_file(dir / "data/launcher.ini", "setup_done=1\ngame_dir=" + dump.string() + "\n");
    SDL_Surface* s = shoot({{"QUOR_LAUNCHER_VPAD", "xbox"}, {"QUOR_LAUNCHER_SCRIPT", "10:pad.south"},
                            {"QUOR_LAUNCHER_FRAMES", "120"}, {"QUOR_DEMO_EXIT", "0"}});
    ASSERT_NE(s, nullptr);
    SDL_DestroySurface(s);
    EXPECT_TRUE(fs::exists(dir / "data/last_run.log")) << "the game was started by the press";
}

}  // namespace

namespace {

TEST_F(Window, AnIdleWindowDrawsNothingAndAQuitRequestStillEndsIt) {
    // No screenshot: the launcher paces itself as for a player.
    auto env = base;
    env["QUOR_LAUNCHER_SHOT"] = "";
    fs::path stats = dir / "stats";
    env["QUOR_LAUNCHER_STATS"] = stats.string();
    auto frames = [&] {
        std::string text = read_text(stats);
        return text.rfind("frames ", 0) == 0 ? std::atoi(text.c_str() + 7) : -1;
    };
    int idle_frames = -1, raised_frames = -1;
    Launch second;
    std::chrono::steady_clock::time_point asked;
    // What a launcher killed while saving left behind; this start sweeps it.
    write_file(dir / "data/.launcher.ini.tmp-Ab12Cd", "half a save");
    write_file(dir / "data/.quor.ini.tmp-Ab12Cd", "half a save");
    write_file(dir / "data/save-snapshots/.deleting-2025-01-01_00-00-00.3/a", "half deleted");
    Launch r = run_launcher(env, 60, [&](pid_t pid) {
        // Start-up settles once the GPU probe has answered and was drawn.
        int last = -2;
        for (int i = 0; i < 60 && (frames() != last || frames() <= 0 || has_children(pid)); ++i) {
            last = frames();
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        int before = frames();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        idle_frames = frames() - before;
        // A connection that never sends, as any local user can make to the
        // listener's public name, holds nothing up: every later second start
        // on the same data folder brings this window forward (a turn is
        // drawn) and ends at once.
        int silent = connect_to_listener(pid);
        EXPECT_GE(silent, 0) << "the window's listener was not found";
        before = frames();
        for (int i = 0; i < 6 && second.code <= 0 && !second.timed_out; ++i) second = run_launcher(env, 20);
        close(silent);
        wait_until([&] { return frames() > before; }, 3);
        raised_frames = frames() - before;
        asked = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
    });
    double quit_took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.code, 0);
    EXPECT_GT(frames(), 0);
    // The clock's minute may turn once in between.
    EXPECT_LE(idle_frames, 1) << "frames drawn while nothing changed";
    EXPECT_LT(quit_took, 3) << "a quit request did not wake the idle launcher at once";
    EXPECT_EQ(second.code, 0);
    EXPECT_FALSE(second.timed_out);
    EXPECT_GT(raised_frames, 0) << "the first window was not asked to come forward";
    EXPECT_EQ(tree_listing(dir / "data/save-snapshots").size(), 0u);
    EXPECT_FALSE(fs::exists(dir / "data/.launcher.ini.tmp-Ab12Cd"));
    EXPECT_FALSE(fs::exists(dir / "data/.quor.ini.tmp-Ab12Cd"));

    // A window that holds the folder but cannot be asked: the start says so and ends.
    int lock = open((dir / "data/.quor-window.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    second = run_launcher(env, 20);
    close(lock);
    EXPECT_EQ(second.code, 1);
}

}  // namespace

namespace {

// The y range of the focused row's accent bar at the left edge of the page
// column (1280 pixels wide at scale 1: the column starts at x = 140).
std::pair<int, int> focus_bar(SDL_Surface* s) {
    int first = -1, last = -1;
    for (int y = 66; y < s->h - 58; ++y)
        if (near(pixel(s, 142, y), 26, 159, 255, 6)) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

TEST_F(Window, PadInputDuringAKeyCaptureOnlyCancelsIt) {
    // Four d-pad steps from the page's first row reach the first action row.
    const std::string to_row = "5:pad.down,12:pad.down,19:pad.down,26:pad.down";
    std::map<std::string, std::string> env = {{"QUOR_LAUNCHER_PAGE", "3"}, {"QUOR_LAUNCHER_VPAD", "ps5"},
                                              {"QUOR_LAUNCHER_FRAMES", "100"}};
    env["QUOR_LAUNCHER_SCRIPT"] = to_row;
    SDL_Surface* still = shoot(env);
    // South arms the capture; d-pad and south again must not move the focus
    // behind the overlay or retarget it; east cancels and the page stays.
    env["QUOR_LAUNCHER_SCRIPT"] = to_row + ",33:pad.south,45:pad.down,55:pad.south,65:pad.east";
    SDL_Surface* cancelled = shoot(env);
    ASSERT_TRUE(still && cancelled);
    EXPECT_EQ(underline(cancelled, 62), underline(still, 62)) << "still on the Controls page";
    EXPECT_EQ(focus_bar(cancelled), focus_bar(still)) << "the same row holds the focus";
    EXPECT_NE(focus_bar(still).first, -1);
    Rgba bg = pixel(still, 20, 400), now = pixel(cancelled, 20, 400);
    EXPECT_TRUE(near(now, bg.r, bg.g, bg.b)) << "no overlay dims the page";
    EXPECT_EQ(read_text(dir / "data/launcher.ini").find("key."), std::string::npos)
        << read_text(dir / "data/launcher.ini");
    // The east button held across the capture's end does not count as a
    // fresh press afterwards either (it would go back to the Play page).
    env["QUOR_LAUNCHER_SCRIPT"] = to_row + ",33:pad.south,45:pad.east,47:pad.east";
    SDL_Surface* held = shoot(env);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(underline(held, 62), underline(still, 62));
    for (auto* s : {still, cancelled, held}) SDL_DestroySurface(s);
}

TEST_F(Window, FirstEscapeLeavesTheTextFieldSecondGoesBack) {
    // Enough steps down on the Advanced page reach its last row, the
    // "Extra variables" field; Enter starts editing it.
    std::string script;
    for (int i = 0; i < 20; ++i) script += std::to_string(5 + 5 * i) + ":DownArrow,";
    script += "110:Enter,115:A,120:Escape";
    SDL_Surface* p4 = shoot({{"QUOR_LAUNCHER_PAGE", "4"}});
    SDL_Surface* p0 = shoot({});
    SDL_Surface* once = shoot({{"QUOR_LAUNCHER_PAGE", "4"}, {"QUOR_LAUNCHER_SCRIPT", script},
                               {"QUOR_LAUNCHER_FRAMES", "140"}});
    SDL_Surface* twice = shoot({{"QUOR_LAUNCHER_PAGE", "4"}, {"QUOR_LAUNCHER_SCRIPT", script + ",130:Escape"},
                                {"QUOR_LAUNCHER_FRAMES", "150"}});
    ASSERT_TRUE(p4 && p0 && once && twice);
    EXPECT_EQ(underline(once, 62), underline(p4, 62)) << "the first Escape only leaves the field";
    EXPECT_EQ(underline(twice, 62), underline(p0, 62)) << "the second one goes back to Play";
    for (auto* s : {p4, p0, once, twice}) SDL_DestroySurface(s);
}

TEST_F(Window, FirstEnterOrSpaceActsWithoutAPad) {
    fs::path dump = dir / "dump";
    write_file(dump / "eboot.bin", "x");
    write_file(dir / "data/launcher.ini", "setup_done=1\ngame_dir=" + dump.string() + "\n");
    SDL_Surface* s = shoot({{"QUOR_LAUNCHER_SCRIPT", "10:Enter"}, {"QUOR_LAUNCHER_FRAMES", "120"},
                            {"QUOR_DEMO_EXIT", "0"}});
    ASSERT_NE(s, nullptr);
    SDL_DestroySurface(s);
    EXPECT_TRUE(fs::exists(dir / "data/last_run.log")) << "Enter started the game";

    // Space on the Display page flips its first row (sharp textures).
    write_file(dir / "data/launcher.ini", "setup_done=1\n");
    s = shoot({{"QUOR_LAUNCHER_PAGE", "2"}, {"QUOR_LAUNCHER_SCRIPT", "10:Space"}});
    ASSERT_NE(s, nullptr);
    SDL_DestroySurface(s);
    EXPECT_NE(read_text(dir / "data/launcher.ini").find("\naf16=0\n"), std::string::npos)
        << read_text(dir / "data/launcher.ini");
}

TEST_F(Window, ScriptActsTheSameOnASlowRenderer) {
    // Every frame made slow by stopping the launcher again and again: each
    // held pad step still counts once, however long a frame took. Two steps
    // down reach the output choice; one step right picks the next size.
    auto env = base;
    env["QUOR_LAUNCHER_PAGE"] = "2";
    env["QUOR_LAUNCHER_VPAD"] = "ps5";
    env["QUOR_LAUNCHER_SCRIPT"] = "3:pad.down,9:pad.down,15:pad.right";
    env["QUOR_LAUNCHER_FRAMES"] = "20";
    Launch r = run_launcher(env, 150, [](pid_t pid) {
        siginfo_t info{};
        for (int i = 0; i < 400; ++i) {
            info.si_pid = 0;
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                return;
            kill(pid, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(pid, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.code, 0);
    std::string ini = read_text(dir / "data/launcher.ini");
    EXPECT_NE(ini.find("\noutput_res=2560x1440\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nupscaler=fsr1\n"), std::string::npos) << ini;
}

}  // namespace

namespace {

TEST_F(Window, LogPageFitsItsAreaWithoutASecondScrollbar) {
    // The page area's own scrollbar would run along the window's right edge,
    // in the scrollbar grab's grey; the log keeps its scrollbar inside.
    struct Case {
        const char *size, *scale;
        bool previous_run = false;   // a crashed run's log and its crash copy above the log
    };
    for (Case c : {Case{"", "1"}, Case{"900x560", "1"}, Case{"450x280", "2"}, Case{"", "1", true},
                   Case{"900x560", "1", true}, Case{"450x280", "2", true}}) {
        if (c.previous_run) {
            write_file(dir / "data/last_run.log", std::string(300, 'w') + "\nSegmentation fault\n[exit code 139]\n");
            write_file(dir / "data/crashes/2026-12-10_14-05-00_139.1.log", "x\n");
        }
        SDL_Surface* s = shoot({{"QUOR_LAUNCHER_PAGE", "5"}, {"QUOR_LAUNCHER_SIZE", c.size},
                                {"QUOR_LAUNCHER_SCALE", c.scale}});
        ASSERT_NE(s, nullptr);
        const float k = std::stof(c.scale);
        int grab = 0;
        for (int y = static_cast<int>(64 * k) + 2; y < s->h - static_cast<int>(56 * k) - 2; ++y)
            for (int x = s->w - static_cast<int>(10 * k); x < s->w; ++x)
                if (near(pixel(s, x, y), 110, 120, 130, 2)) ++grab;
        EXPECT_EQ(grab, 0) << c.size << " at scale " << c.scale;
        SDL_DestroySurface(s);
    }
}

}  // namespace

namespace {

TEST_F(Window, FoldersAreChosenWithThePadAloneAndOneAtATime) {
    fs::path home = dir / "home", dump = home / "Games/CUSA00000";
    write_file(dump / "eboot.bin", "x");
    fs::create_directories(home / ".config");
    // From "Use this folder" two steps down pass ".." to the first folder
    // (Games, hidden ones come last); south opens it, then CUSA00000.
    const std::string into = "10:pad.south,30:pad.down,40:pad.down,50:pad.south,70:pad.down,80:pad.down,90:pad.south";
    struct Case {
        const char* var;
        const char* value;
        std::string script, game_dir;
    };
    const Case cases[] = {
        {"SteamDeck", "1", into + ",110:pad.south", dump.string()},
        // No dialog on this desktop: the browser opens instead of nothing.
        {"PATH", "/nonexistent", into + ",110:pad.south", dump.string()},
        // Triangle takes the folder shown; east only cancels (the page stays).
        {"SteamDeck", "1", "10:pad.south,30:pad.down,40:pad.down,50:pad.south,70:pad.north", (home / "Games").string()},
        {"SteamDeck", "1", into + ",110:pad.east", ""},
    };
    std::map<std::string, std::string> env = {{"QUOR_LAUNCHER_PAGE", "1"}, {"QUOR_LAUNCHER_VPAD", "ps5"}};
    for (const Case& c : cases) {
        env[c.var] = c.value;
        SDL_Surface* page1 = shoot(env);
        write_file(dir / "data/launcher.ini", "setup_done=1\n");
        env["QUOR_LAUNCHER_SCRIPT"] = c.script;
        env["QUOR_LAUNCHER_FRAMES"] = "140";
        SDL_Surface* s = shoot(env);
        ASSERT_TRUE(s && page1);
        std::string ini = read_text(dir / "data/launcher.ini");
        EXPECT_EQ(ini.find("\ngame_dir=" + c.game_dir + "\n") != std::string::npos, !c.game_dir.empty()) << ini;
        EXPECT_EQ(underline(s, 62), underline(page1, 62)) << c.script;
        for (auto* p : {s, page1}) SDL_DestroySurface(p);
        env.erase(c.var);
        env.erase("QUOR_LAUNCHER_SCRIPT");
        env.erase("QUOR_LAUNCHER_FRAMES");
    }

    // A second press while the system dialog shows opens no second one, and
    // quitting closes it (zenity here: a shell and its child, both waiting).
    fs::path calls = dir / "calls";
    write_file(dir / "bin/zenity", "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\nsleep 600 &\necho $$ $! >> '" +
                                       calls.string() + "'\nwait\n");
    fs::permissions(dir / "bin/zenity", fs::perms::owner_all);
    SDL_Surface* s = shoot({{"QUOR_LAUNCHER_PAGE", "1"}, {"QUOR_LAUNCHER_VPAD", "ps5"},
                            {"PATH", (dir / "bin").string() + ":/usr/bin:/bin"}, {"SDL_FILE_DIALOG_DRIVER", "zenity"},
                            {"QUOR_LAUNCHER_SCRIPT", "10:pad.south,40:pad.south"}, {"QUOR_LAUNCHER_FRAMES", "70"}});
    ASSERT_NE(s, nullptr);
    SDL_DestroySurface(s);
    std::string text = read_text(calls);
    pid_t shell = 0, child = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%d %d", &shell, &child), 2) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one dialog only";
    auto gone = [](pid_t pid) {
        std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
        size_t paren = stat.rfind(')');
        return stat.empty() || (paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0);
    };
    EXPECT_TRUE(wait_until([&] { return gone(shell) && gone(child); }, 5)) << "the dialog outlived the launcher";
}

}  // namespace

namespace {

TEST_F(Window, APadAloneCanQuitSeesPlayAndFindsEveryPageAtItsTop) {
    // Two east presses on the Play page quit before the shot; one only asks,
    // and so does a press that brought the player back from another page.
    base["QUOR_LAUNCHER_VPAD"] = "ps5";
    struct Quit { const char* page; const char* script; bool quits; };
    for (Quit q : {Quit{"0", "5:pad.east,15:pad.east", true}, Quit{"0", "5:pad.east", false},
                   Quit{"3", "5:pad.east,15:pad.east", false}}) {
        fs::remove(shot);
        auto env = base;
        env["QUOR_LAUNCHER_PAGE"] = q.page;
        env["QUOR_LAUNCHER_SCRIPT"] = q.script;
        EXPECT_EQ(run_launcher(env).code, 0) << q.script;
        EXPECT_NE(fs::exists(shot), q.quits) << q.page << " " << q.script;
    }
    // A page reached from the bottom of another opens at its top.
    std::string down;
    for (int i = 0; i < 14; ++i) down += std::to_string(5 + 7 * i) + ":pad.down,";
    SDL_Surface* fresh = shoot({{"QUOR_LAUNCHER_PAGE", "3"}});
    SDL_Surface* after = shoot({{"QUOR_LAUNCHER_PAGE", "4"}, {"QUOR_LAUNCHER_SCRIPT", down + "110:pad.lb"},
                                {"QUOR_LAUNCHER_FRAMES", "140"}});
    ASSERT_TRUE(fresh && after);
    EXPECT_NE(focus_bar(fresh).first, -1);
    EXPECT_EQ(focus_bar(after), focus_bar(fresh)) << "the first row sits below the title, as on a fresh start";
    // The green Play button shows in the smallest window at scale 2.
    write_file(dir / "data/launcher.ini",
               "setup_done=1\ngame_dir=" + (fs::path(QUOR_BINARY_DIR) / "sample-dump").string() + "\n");
    // At scale 3 a window asked smaller than that is held to 450 x 280 before scaling.
    for (const char* scale : {"2", "3"}) {
        SDL_Surface* small = shoot({{"QUOR_LAUNCHER_SIZE", "300x187"}, {"QUOR_LAUNCHER_SCALE", scale}});
        ASSERT_NE(small, nullptr);
        const int k = std::atoi(scale);
        EXPECT_EQ(small->h, 280 * k);
        int green = 0;
        for (int y = 64 * k; y < small->h - 56 * k; ++y)
            for (int x = 0; x < small->w; x += 2) {
                Rgba p = pixel(small, x, y);
                green += p.g > 120 && p.g > p.r + 30 && p.g > p.b + 80;
            }
        EXPECT_GT(green, 5000) << "the Play button is out of sight at scale " << scale;
        SDL_DestroySurface(small);
    }
    for (auto* s : {fresh, after}) SDL_DestroySurface(s);
}
}  // namespace

namespace {

TEST_F(Window, APadPressOnTheAdvancedPageSavesASupportReport) {
    // Eight steps down from the first row reach "Save a support report".
    std::string script;
    for (int i = 0; i < 8; ++i) script += std::to_string(10 + 8 * i) + ":pad.down,";
    SDL_Surface* s = shoot({{"QUOR_LAUNCHER_PAGE", "4"}, {"QUOR_LAUNCHER_VPAD", "ps5"},
                            {"QUOR_LAUNCHER_SCRIPT", script + "90:pad.south"}, {"QUOR_LAUNCHER_FRAMES", "240"}});
    ASSERT_NE(s, nullptr);
    SDL_DestroySurface(s);
    std::vector<fs::path> made;
    for (auto& e : fs::directory_iterator(dir / "data"))
        if (e.path().filename().string().rfind("support-report-", 0) == 0) made.push_back(e.path());
    ASSERT_EQ(made.size(), 1u) << "one press, one report";
    const std::string text = read_text(made[0]);
    for (const char* part : {"\n== Session ==\nVideo driver: offscreen\n", "\n== Gamepads ==\n- ",
                             "(ps5), the button pictures follow it\n", "\n== Ready check ==\n✗  Game folder not set",
                             "\n== launcher.ini ==\n", "\n== Last run ==\n"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_EQ(text.find((dir / "home").string()), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Window, ThePreviousRunShowsOnTheLogPageAndNoLastRunLogStallsTheWindow) {
    fs::path log = dir / "data/last_run.log";
    base["QUOR_LAUNCHER_PAGE"] = "5";
    // The top of the page: a toast in the footer may take some of its foot.
    auto differ = [](SDL_Surface* a, SDL_Surface* b) {
        int n = 0;
        for (int y = 130; y < 400; y += 2)
            for (int x = 140; x < 1140; x += 2) {
                Rgba p = pixel(a, x, y);
                n += !near(pixel(b, x, y), p.r, p.g, p.b, 2);
            }
        return n;
    };
    SDL_Surface* empty = shoot({});
    ASSERT_NE(empty, nullptr);
    struct Case { const char* what; std::function<void()> make; bool as_user, shown; };
    const Case cases[] = {
        {"crashed", [&] { write_file(log, "[quor] starting\nSegmentation fault\n[exit code 139]\n"); }, false, true},
        {"2 GB", [&] { fs::resize_file(log, uintmax_t(2) << 30); }, false, true},
        {"FIFO", [&] { fs::remove(log); ASSERT_EQ(mkfifo(log.c_str(), 0666), 0); }, false, false},
        {"/dev/zero", [&] { fs::remove(log); fs::create_symlink("/dev/zero", log); }, false, false},
        {"unreadable", [&] { write_file(log, "a\n"); fs::permissions(log, fs::perms::none); }, true, false},
    };
    for (const Case& c : cases) {
        c.make();
        fs::remove(shot);
        // As another user only the file's mode stands in the way.
        for (const fs::path& p : {dir.path(), dir / "data"}) fs::permissions(p, fs::perms::all);
        for (const auto& e : fs::directory_iterator(dir / "data"))
            if (e.path() != log) fs::permissions(e.path(), fs::perms::all);
        EXPECT_EQ(run_in_child([&] { Launch r = run_launcher(base, 20); return r.timed_out ? 124 : r.code; }, c.as_user, 30), 0)
            << c.what;
        SDL_Surface* s = SDL_LoadBMP(shot.c_str());
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(differ(empty, s) > 200, c.shown) << c.what;
        SDL_DestroySurface(s);
    }
    SDL_DestroySurface(empty);
}

}  // namespace
