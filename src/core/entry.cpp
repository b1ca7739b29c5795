/*
 * Turns the command line, settings and locale into one of the launcher's modes and runs it: help,
 * version, an unknown option, a windowless support report, a windowless game run, or the window.
 * launcher_main finds paths and loads settings before anything else, because the language choice,
 * the help text and every mode read them. The window path first takes a per-data-folder lock, so a
 * second start only asks the first window to come forward. The report path runs the GPU probe and
 * eboot check itself and waits for them, so its ready check matches what a window would show.
 */
#include "core/entry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>

#include <SDL3/SDL_version.h>
#include <imgui.h>

#include "core/globals.h"
#include "core/instance.h"
#include "core/paths.h"
#include "core/port.h"
#include "core/runner.h"
#include "core/settings.h"
#include "desktop/support_report.h"
#include "discovery/eboot_check.h"
#include "discovery/game_info.h"
#include "discovery/gpu.h"
#include "discovery/shared.h"
#include "launch/headless.h"
#include "launch/snapshots.h"
#include "ui/app.h"
#include "ui/page_play.h"
#include "core/toast.h"

bool choose_portuguese(const std::string& ui_language, const char* lc_all,
                       const char* lc_messages, const char* lang) {
    // A set ui_language decides alone: any value other than "pt" gives English, even when the
    // locale is Portuguese.
    if (!ui_language.empty()) return ui_language == "pt";
    const char* v = nullptr;
    // Locale precedence is LC_ALL, then LC_MESSAGES, then LANG. An empty LC_ALL or LC_MESSAGES
    // counts as unset, but an empty LANG is still chosen and then fails the prefix test.
    if (lc_all && *lc_all)
        v = lc_all;
    else if (lc_messages && *lc_messages)
        v = lc_messages;
    else if (lang)
        v = lang;
    // Only the first two bytes matter, so "pt_BR.UTF-8" and "pt" both give Portuguese, while "C"
    // or no variable at all gives English.
    return v && std::strncmp(v, "pt", 2) == 0;
}

bool is_handheld(const char* steam_deck, const char* steam_gamepad_ui, const char* xdg_desktop) {
    // The two Steam variables count by presence alone, even with an empty value.
    if (steam_deck || steam_gamepad_ui) return true;
    return xdg_desktop && std::strstr(xdg_desktop, "gamescope") != nullptr;
}

int find_play_switch(int argc, char** argv) {
    // Starts at 1 to skip the program name. A null entry is skipped rather than ending the scan,
    // unlike in parse_command_line.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--play") == 0) return i;
    return -1;
}

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine c;
    for (int i = 1; i < argc; ++i) {
        // A null argv entry ends the scan, since it marks the end of argv.
        if (!argv[i]) break;
        const std::string a = argv[i];
        if (a == "--play") {
            // An earlier --report or --help wins; the game never sees those.
            if (c.command == Command::window) {
                c.command = Command::play;
                c.play_index = i;
            }
            // Returning here leaves every later word to the game, even words that look like
            // launcher options. For example, "--report --play --help" gives report with play_index
            // still -1.
            return c;
        }
        // Once a command other than window is set, later options are ignored, so the first option
        // wins. Words not starting with '-', and a lone "-", are skipped.
        if (c.command != Command::window || a.size() < 2 || a[0] != '-') continue;
        if (a == "--report")
            c.command = Command::report;
        else if (a == "--help" || a == "-h")
            c.command = Command::help;
        else if (a == "--version")
            c.command = Command::version;
        else {
            // Only the first unknown option is kept, because the check above stops later words
            // from overwriting it.
            c.command = Command::unknown;
            c.unknown = a;
        }
    }
    return c;
}

std::string usage_text(const std::string& data_folder) {
    return tr("Usage:\n"
              "  quor-launcher                 open the launcher's window\n"
              "  quor-launcher --play [ARGS]   start the game without a window; ARGS go to the game\n"
              "  quor-launcher --report        write a support report into the data folder and print its path\n"
              "  quor-launcher --help          show this text\n"
              "  quor-launcher --version       show the versions of the launcher, SDL and Dear ImGui\n"
              "\n"
              "Environment:\n"
              "  QUOR_PORT_DIR        the port's folder (the one holding quor.py)\n"
              "  QUOR_DATA_DIR        where launcher.ini, saves, logs and crash copies go\n"
              "  QUOR_LAUNCHER_SCALE  the window's scale, 0.5 to 4\n"
              "  QUOR_LAUNCHER_SIZE   the window's size before scaling, WIDTHxHEIGHT\n"
              "  LC_ALL, LC_MESSAGES, LANG  the language, unless launcher.ini sets ui_language\n"
              "\n"
              "Data folder: " + data_folder + "\n",
              "Uso:\n"
              "  quor-launcher                 abre a janela do lançador\n"
              "  quor-launcher --play [ARGS]   inicia o jogo sem janela; ARGS vão para o jogo\n"
              "  quor-launcher --report        grava um relatório de suporte na pasta de dados e mostra o caminho\n"
              "  quor-launcher --help          mostra este texto\n"
              "  quor-launcher --version       mostra as versões do lançador, da SDL e do Dear ImGui\n"
              "\n"
              "Ambiente:\n"
              "  QUOR_PORT_DIR        a pasta do port (a que tem o quor.py)\n"
              "  QUOR_DATA_DIR        onde ficam o launcher.ini, os saves, os logs e as cópias de falhas\n"
              "  QUOR_LAUNCHER_SCALE  a escala da janela, de 0.5 a 4\n"
              "  QUOR_LAUNCHER_SIZE   o tamanho da janela antes da escala, LARGURAxALTURA\n"
              "  LC_ALL, LC_MESSAGES, LANG  o idioma, se o launcher.ini não define ui_language\n"
              "\n"
              "Pasta de dados: " + data_folder + "\n");
}

std::string version_text() {
    auto dotted = [](int major, int minor, int micro) {
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro);
    };
    // SDL_GetVersion gives the library loaded at run time, while the SDL_*_VERSION macros give the
    // headers this was compiled against. Both are printed so a mismatch shows.
    const int v = SDL_GetVersion();
    return std::string("quor-launcher ") + LAUNCHER_VERSION + "\nSDL " +
           dotted(SDL_VERSIONNUM_MAJOR(v), SDL_VERSIONNUM_MINOR(v), SDL_VERSIONNUM_MICRO(v)) + " (built with " +
           dotted(SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_MICRO_VERSION) + ")\nDear ImGui " + IMGUI_VERSION + "\n";
}

namespace {

// Seconds the GPU probe may run under timeout before it is given up.
constexpr int REPORT_PROBE_SECONDS = 20;
// Upper bound on waiting for the eboot check, polled every 20 ms, so at most 1000 polls.
constexpr int REPORT_EBOOT_WAIT_MS = 20000;

// The support report without a window: the two checks the window runs in
// the background run here first, so the ready check reads as it would there.
int report_without_window() {
    ReportFacts f = report_facts_here();
    const std::string game_dir = S.get("game_dir");
    const GameInfo info = game_info(game_dir);
    // The eboot check only runs when the game folder's info was read. The wait loop below uses the
    // same info.ok, so it never waits on a check that was not started.
    if (info.ok) check_eboot(game_dir);
    const fs::path tool = g_exe_dir / GPU_PROBE;
    // Starts as an empty name with state 3, which the report shows as not checked. It stays that
    // way for a missing probe, or one that timed out or failed to start.
    GpuResult gpu{"", 3};
    if (is_file(tool)) {
        ProbeRun run = run_gpu_probe(tool, REPORT_PROBE_SECONDS);
        f.probe_ran = true;
        f.probe_code = run.code;
        f.probe_output = run.output;
        // Given up or never started: that says nothing about the card.
        if (run.code != -1 && run.code != 124 && run.code != 137) gpu = parse_gpu_output(run.output, run.code);
    }
    {
        // Stored in g_shared under its mutex, so the shared state reads as it does after the
        // window's background probe.
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        g_shared.gpu_name = gpu.name;
        g_shared.gpu_state = gpu.state;
    }
    // Polls every 20 ms until eboot_busy clears or 20000 ms pass. The mutex is held only for the
    // read, never across the sleep.
    for (int waited = 0; info.ok && waited < REPORT_EBOOT_WAIT_MS; waited += 20) {
        {
            std::lock_guard<std::mutex> lock(g_shared.mutex);
            if (!g_shared.eboot_busy) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const Check& c : ready_checks(info)) f.ready.push_back(c.text);
    f.gpu_state = gpu.state;
    f.gpu_name = gpu.name;
    ReportOutcome o = write_support_report(f);
    // Runs on both outcomes, before either return.
    end_helpers();
    if (!o.ok) {
        std::fprintf(stderr, "%s\n", o.message.c_str());
        return 1;
    }
    // The saved path goes alone to stdout with status 0, so a script can capture it. A failure
    // goes to stderr with status 1.
    std::printf("%s\n", o.path.c_str());
    return 0;
}

}  // namespace

int launcher_main(int argc, char** argv) {
    // Paths and settings come first: the language, --help's data folder and every mode below
    // depend on them.
    find_paths();
    load_settings();
    g_pt = choose_portuguese(S.get("ui_language"), std::getenv("LC_ALL"),
                             std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    const CommandLine cl = parse_command_line(argc, argv);
    switch (cl.command) {
    case Command::help:
        std::fputs(usage_text(g_data.string()).c_str(), stdout);
        return 0;
    case Command::version:
        std::fputs(version_text().c_str(), stdout);
        return 0;
    case Command::unknown:
        std::fprintf(stderr, tr("quor-launcher: unknown option %s\n", "quor-launcher: opção desconhecida %s\n"),
                     cl.unknown.c_str());
        std::fputs(usage_text(g_data.string()).c_str(), stderr);
        // An unknown option exits with status 2, and the usage text goes to stderr rather than
        // stdout.
        return 2;
    case Command::report:
        return report_without_window();
    case Command::play:
        // --play shows no window and so no toast, so an unreadable launcher.ini is reported on
        // stderr instead.
        if (g_settings_unreadable) std::fprintf(stderr, "%s\n", settings_unreadable_text());
        // The game receives the words starting at play_index + 1.
        return play_without_window(argc, argv, cl.play_index + 1);
    case Command::window:
        break;
    }
    // One window per data folder: a second start brings the first to the front.
    const LockTake window = take_window_lock(g_data);
    // Another process holds the window lock, so it is asked to come to the front. Only if nobody
    // answers does this start print that the launcher is open and exit with 1.
    if (window.state == LockState::busy) {
        if (ask_window_to_raise(g_data)) return 0;
        std::fprintf(stderr, "%s\n", launcher_open_text());
        return 1;
    }
    if (window.state == LockState::held) {
        // What a killed launcher left, while no other one can be at work here.
        const LockTake game = take_game_lock(g_data, false);
        if (game.state == LockState::held) sweep_leftovers(true);
        // The game lock is dropped at once, whether it was held or not; release_lock ignores -1.
        release_lock(game.fd);
        // Only the lock holder listens. If that fails, the window still opens, with a warning that
        // a second start cannot raise it.
        if (!listen_for_raise(g_data)) toast(raise_unavailable_text(), 8);
    }
    // An unopenable lock file still lets the window open, but with a warning naming the file. An
    // unguarded folder opens the window with no notice.
    if (window.state == LockState::unavailable) toast(lock_unavailable_text(g_data, WINDOW_LOCK), 8);
    if (g_settings_unreadable) toast(settings_unreadable_text(), 8);
    return run_window();
}
