/*
 * Draws a full-screen folder picker over the page: a dimmed backdrop, then a panel holding a
 * title, the shown path, a column of places, a scrolling list of sub-folders and a bottom bar of
 * buttons and hints. All its state lives in the one global Browser, which is reset to its defaults
 * on opening and on closing. Each frame draw_folder_browser opens it when a folder choice asks for
 * the browser way, takes what the listing and place-watch workers have delivered, handles keys,
 * draws, and only then applies the mouse clicks recorded in a Clicks. Keys go through one owner id
 * and are locked until release, so the page and hotkeys behind never see them. Using a folder
 * queues the pick and closes the browser.
 */
#include "ui/folder_browser.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/paths.h"
#include "core/toast.h"
#include "core/wake.h"
#include "discovery/folder.h"
#include "discovery/folder_list.h"
#include "discovery/shared.h"
#include "ui/chrome.h"
#include "ui/rows.h"
#include "ui/theme.h"

namespace {

constexpr ImU32 PANEL = IM_COL32(20, 29, 40, 255);
// Laid over the whole display behind the panel; with alpha 170 the page still shows through,
// darkened.
constexpr ImU32 DIM = IM_COL32(0, 0, 0, 170);
// Kept at 4.5:1 for white text and 3:1 against the panel.
constexpr ImU32 USE_FILL = IM_COL32(20, 110, 180, 255);
constexpr ImU32 USE_HOVER = IM_COL32(24, 118, 192, 255);
// Translucent fill under a chip's coloured outline.
constexpr ImU32 CHIP_FILL = IM_COL32(10, 16, 22, 200);
// Folder icon colour for ordinary entries; ICON_DIM serves hidden entries and places other than
// the folder shown.
constexpr ImU32 ICON = IM_COL32(86, 150, 196, 255);
constexpr ImU32 ICON_DIM = IM_COL32(90, 110, 130, 255);

// Rows of the folder list: "Use this folder", "..", then the sub-folders.
constexpr int USE_ROW = 0;

// The open browser's whole state. Opening and closing assign `{}`, so each default below is also
// the state at opening.
struct Browser {
    const char* key = nullptr;   // open while not null
    std::string path;            // the folder shown
    // The background listing for path. show() sets the previous listing's cancelled flag before
    // starting another one, and take_listing copies its results into view.
    std::shared_ptr<FolderListing> listing;
    // What has been listed so far: entries kept in folder_order (entry_index binary-searches
    // them), marks indexed by entry id, and the listed and error flags.
    FolderView view;
    std::shared_ptr<PlaceWatch> watch;
    std::vector<FolderPlace> places;
    // Handed to take_places together with places; when take_places returns false, the selection is
    // left alone.
    uint64_t places_seen = 0;
    // Index into the rows: 0 is "Use this folder", 1 is ".." when there is a parent, and the
    // entries follow.
    int row = USE_ROW;
    // Index into places. While places is empty it may point past the end; take_places_now clamps
    // it.
    int place = 0;
    bool in_places = false;      // the pad and keys move in the places column
    std::string reselect;        // after going up: the folder we came from, once listed
    // Keys are ignored during this frame, so the press that opened the browser does not act in it.
    int opened_frame = -1;
    bool scroll = true;          // bring the selected row into view
    // Set every frame by draw_folders from the visible height. Page keys move page_rows - 1 rows,
    // and never fewer than 1.
    int page_rows = 8;
    // The window that had navigation when the browser opened; close_browser gives it the focus
    // back.
    ImGuiWindow* back_window = nullptr;
};
Browser g_browser;

// What the mouse did while the browser was drawn, done after it.
struct Clicks {
    // -1, or false, means nothing was clicked.
    int row = -1;
    int place = -1;
    bool use = false;
    bool cancel = false;
    bool switch_column = false;
};

// One fixed id, hashed once. It owns every key that hold_keys locks, so only the queries that pass
// it (pressed_any, direction_held) still see those keys.
ImGuiID owner() {
    static const ImGuiID id = ImHashStr("quor.folder_browser");
    return id;
}

// clean_path strips trailing slashes, so "/" is the only form the root takes and the only path
// without a ".." row.
bool has_parent() { return g_browser.path != "/"; }
int first_entry_row() { return has_parent() ? 2 : 1; }
// For example, a folder with 3 sub-folders below the root has 5 rows: Use, "..", and the 3
// entries.
int row_count() { return first_entry_row() + static_cast<int>(g_browser.view.entries.size()); }

// An entry whose id lies beyond the marks vector reads as 0, so it shows no chips until its marks
// arrive.
uint8_t marks_of(const FolderEntry& e) {
    return e.id < g_browser.view.marks.size() ? g_browser.view.marks[e.id] : 0;
}

// Normalizes the path and drops trailing slashes but keeps a lone "/". For example "/a/b/../c/"
// becomes "/a/c/" and then "/a/c"; an empty path normalizes to "" and is returned as "/".
std::string clean_path(const std::string& path) {
    std::string s = fs::path(path).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? "/" : s;
}

// Resets the view, puts the selection on the Use row and asks for a scroll. It clears reselect, so
// callers that want one, such as go_up, must set it afterwards.
void show(const std::string& path) {
    if (g_browser.listing) g_browser.listing->cancelled = true;
    g_browser.path = clean_path(path);
    g_browser.view = {};
    g_browser.row = USE_ROW;
    g_browser.scroll = true;
    g_browser.reselect.clear();
    g_browser.listing = start_listing(g_browser.path);
}

void stop_workers() {
    if (g_browser.listing) g_browser.listing->cancelled = true;
    if (g_browser.watch) stop_watching(*g_browser.watch);
}

// Copies the found games and modules while holding g_shared's mutex, so the place watcher gets its
// own snapshot and never reads the shared lists while another thread changes them.
void open_browser(const char* key) {
    g_browser = {};
    g_browser.key = key;
    g_browser.opened_frame = ImGui::GetFrameCount();
    g_browser.back_window = ImGui::GetCurrentContext()->NavWindow;
    PlaceQuery q;
    q.home = home_dir().string();
    {
        std::lock_guard<std::mutex> lock(g_shared.mutex);
        q.found_games = g_shared.found_games;
        q.found_modules = g_shared.found_sys_modules;
    }
    g_browser.watch = watch_places(std::move(q));
    show(folder_start(key));
}

// back_window is read before the reset wipes it.
void close_browser() {
    stop_workers();
    ImGuiWindow* back = g_browser.back_window;
    g_browser = {};
    end_folder_choice();
    // A click on the browser took the focus: the row it was opened from gets it back.
    if (back && ImGui::GetCurrentContext()->NavWindow != back) ImGui::FocusWindow(back);
}

// Remembers the folder being left, so take_arrivals can select it once the parent is listed. For
// example, "/home/u/games" shows "/home/u" with reselect "games". The assignment follows show(),
// which clears reselect.
void go_up() {
    if (!has_parent()) return;
    fs::path p(g_browser.path);
    std::string came_from = p.filename().string();
    show(p.parent_path().string());
    g_browser.reselect = came_from;
}

const char* gone_text() { return tr("This folder does not exist (any more).", "Esta pasta não existe (mais)."); }

void use_folder() {
    // Deleted, or its card pulled out, while it was shown: it would be stored
    // and then reported as missing its files.
    if (!is_dir(g_browser.path)) {
        // The toast lasts 5 seconds. While the browser is open, draw_browser repeats it in the
        // panel, since the footer lies under the dimming.
        toast(gone_text(), 5);
        go_up();
        return;
    }
    queue_folder_pick(g_browser.key, g_browser.path);
    close_browser();
}

// Row 0 uses the folder, row 1 goes up (only when there is a parent), and any other row opens its
// entry. An index outside the entries, for example on a list that has since shrunk, is ignored.
void activate_row(int row) {
    if (row == USE_ROW) return use_folder();
    if (has_parent() && row == 1) return go_up();
    int i = row - first_entry_row();
    if (i < 0 || i >= static_cast<int>(g_browser.view.entries.size())) return;
    show((fs::path(g_browser.path) / g_browser.view.entries[i].name).string());
}

// Opening a place moves the pad back to the folder list, which then shows that place.
void activate_place(int i) {
    if (i < 0 || i >= static_cast<int>(g_browser.places.size())) return;
    g_browser.place = i;
    g_browser.in_places = false;
    show(g_browser.places[i].path);
}

// Finds name by binary search, returning -1 when it is absent. The probe's hidden flag is set from
// a leading dot, in the same way listed entries are marked, so it compares where folder_order puts
// the real entry.
int entry_index(const std::string& name) {
    const auto& entries = g_browser.view.entries;
    FolderEntry probe{name, 0, !name.empty() && name[0] == '.'};
    auto it = std::lower_bound(entries.begin(), entries.end(), probe, folder_order);
    return it != entries.end() && it->name == name ? static_cast<int>(it - entries.begin()) : -1;
}

// A card put in or pulled out: the selected place stays selected.
void take_places_now() {
    // The selected place's path is read before the list is replaced, then looked up in the new
    // list. If it has gone, the old index is clamped instead: with index 3 and a list shrunk to 2
    // places, the index becomes 1. An empty list gives 0 and moves the pad to the folder list.
    Browser& b = g_browser;
    if (!b.watch) return;
    std::string selected = b.place < static_cast<int>(b.places.size()) ? b.places[b.place].path : "";
    if (!take_places(*b.watch, b.places, b.places_seen)) return;
    const int n = static_cast<int>(b.places.size());
    auto it = std::find_if(b.places.begin(), b.places.end(), [&](const FolderPlace& p) { return p.path == selected; });
    b.place = it != b.places.end() ? static_cast<int>(it - b.places.begin()) : std::clamp(b.place, 0, std::max(0, n - 1));
    if (n == 0) b.in_places = false;
}

// Takes what the listing brought, keeping the selected folder selected while
// new names sort in above it.
void take_arrivals() {
    take_places_now();
    if (!g_browser.listing) return;
    const int first = first_entry_row();
    std::string selected;
    int i = g_browser.row - first;
    // The selected name has to be read before take_listing changes the entries under the index.
    if (i >= 0 && i < static_cast<int>(g_browser.view.entries.size())) selected = g_browser.view.entries[i].name;
    if (!take_listing(*g_browser.listing, g_browser.view)) return;
    if (!selected.empty())
        if (int j = entry_index(selected); j >= 0) g_browser.row = first + j;
    // A pending reselect waits until its name is listed. Once listing has finished without it, the
    // reselect is dropped.
    if (!g_browser.reselect.empty()) {
        if (int j = entry_index(g_browser.reselect); j >= 0) {
            g_browser.row = first + j;
            g_browser.scroll = true;
            g_browser.reselect.clear();
        } else if (g_browser.view.listed) {
            g_browser.reselect.clear();
        }
    }
}

// Passes owner(), so the browser's own locked keys still register here. repeat lets a held key
// fire again after the repeat delay.
bool pressed_any(std::initializer_list<ImGuiKey> keys, bool repeat) {
    for (ImGuiKey k : keys)
        if (ImGui::IsKeyPressed(k, repeat ? ImGuiInputFlags_Repeat : ImGuiInputFlags_None, owner())) return true;
    return false;
}

const std::initializer_list<ImGuiKey> UP_KEYS = {ImGuiKey_UpArrow, ImGuiKey_GamepadDpadUp, ImGuiKey_GamepadLStickUp};
const std::initializer_list<ImGuiKey> DOWN_KEYS = {ImGuiKey_DownArrow, ImGuiKey_GamepadDpadDown,
                                                   ImGuiKey_GamepadLStickDown};
const std::initializer_list<ImGuiKey> PAGE_UP_KEYS = {ImGuiKey_PageUp, ImGuiKey_GamepadL1};
const std::initializer_list<ImGuiKey> PAGE_DOWN_KEYS = {ImGuiKey_PageDown, ImGuiKey_GamepadR1};

// Each check below overwrites step, so of several keys pressed in one frame the last wins: Up
// together with PageDown pages down. Home and End use a huge step that the clamp cuts down to the
// first or last row.
void handle_keys() {
    Browser& b = g_browser;
    int step = 0;
    if (pressed_any(UP_KEYS, true)) step = -1;
    if (pressed_any(DOWN_KEYS, true)) step = 1;
    if (pressed_any(PAGE_UP_KEYS, true)) step = -std::max(1, b.page_rows - 1);
    if (pressed_any(PAGE_DOWN_KEYS, true)) step = std::max(1, b.page_rows - 1);
    if (pressed_any({ImGuiKey_Home}, false)) step = -1000000000;
    if (pressed_any({ImGuiKey_End}, false)) step = 1000000000;
    // The places column can take the pad only while there are places.
    if (pressed_any({ImGuiKey_LeftArrow, ImGuiKey_GamepadDpadLeft, ImGuiKey_GamepadLStickLeft}, false) &&
        !b.places.empty())
        b.in_places = true;
    if (pressed_any({ImGuiKey_RightArrow, ImGuiKey_GamepadDpadRight, ImGuiKey_GamepadLStickRight}, false))
        b.in_places = false;
    if (pressed_any({ImGuiKey_Tab}, false)) b.in_places = !b.in_places && !b.places.empty();
    if (step != 0) {
        int& at = b.in_places ? b.place : b.row;
        const int n = b.in_places ? static_cast<int>(b.places.size()) : row_count();
        // The sum is done in long long so that Home and End's 1e9 step cannot overflow int. n - 1
        // is floored at 0, so an empty column pins the index at 0.
        at = static_cast<int>(std::clamp<long long>(static_cast<long long>(at) + step, 0, std::max(0, n - 1)));
        b.scroll = true;
        // Moving by hand in the list cancels a pending reselect, so a late listing will not pull
        // the selection away.
        if (!b.in_places) b.reselect.clear();
    }
    // The else-if chain allows only one action per frame. Several of these actions close the
    // browser, after which g_browser.key is null.
    if (pressed_any({ImGuiKey_GamepadFaceDown, ImGuiKey_Enter, ImGuiKey_KeypadEnter, ImGuiKey_Space}, false)) {
        if (b.in_places)
            activate_place(b.place);
        else
            activate_row(b.row);
    } else if (pressed_any({ImGuiKey_GamepadFaceLeft, ImGuiKey_Backspace}, false)) {
        go_up();
    } else if (pressed_any({ImGuiKey_GamepadFaceUp}, false)) {
        use_folder();
    } else if (pressed_any({ImGuiKey_GamepadFaceRight, ImGuiKey_Escape}, false)) {
        close_browser();
    }
}

// Keeps every key and button from the page, its rows and the hotkeys (which
// run before the browser in the next frame): held until released.
void hold_keys() {
    // Mouse keys are left out, so clicks still reach the browser's own buttons and rows.
    for (int k = ImGuiKey_NamedKey_BEGIN; k < ImGuiKey_NamedKey_END; ++k) {
        ImGuiKey key = static_cast<ImGuiKey>(k);
        if (!ImGui::IsMouseKey(key)) ImGui::SetKeyOwner(key, owner(), ImGuiInputFlags_LockUntilRelease);
    }
}

// A held direction repeats, which needs frames: the loop counts locked keys
// as not held, so it is woken instead.
bool direction_held() {
    // Asks with owner(), because the keys are owned by the browser and would otherwise read as not
    // held.
    for (auto keys : {UP_KEYS, DOWN_KEYS, PAGE_UP_KEYS, PAGE_DOWN_KEYS})
        for (ImGuiKey k : keys)
            if (ImGui::IsKeyDown(k, owner())) return true;
    return false;
}

// A null key is treated as empty and gets the generic title.
const char* choice_title(const char* key) {
    std::string k = key ? key : "";
    if (k == "game_dir") return tr("Game folder", "Pasta do jogo");
    if (k == "sys_modules") return tr("Sound modules", "Módulos de som");
    if (k == "dlc_dir") return tr("DLC folder", "Pasta de DLC");
    if (k == "user_dir") return tr("Data folder", "Pasta de dados");
    return tr("Folder", "Pasta");
}

const char* choice_hint(const char* key) {
    std::string k = key ? key : "";
    if (k == "game_dir")
        return tr("Open the CUSA00000 dump, the folder holding eboot.bin, and use it.",
                  "Abra o dump CUSA00000, a pasta com o eboot.bin, e use-a.");
    if (k == "sys_modules")
        return tr("The folder holding libSceNgs2.sprx and libSceUlt.sprx.",
                  "A pasta com libSceNgs2.sprx e libSceUlt.sprx.");
    if (k == "dlc_dir")
        return tr("One subfolder per DLC, or shadPS4's addcont folder.",
                  "Uma subpasta por DLC, ou o addcont do shadPS4.");
    return tr("Where the saves and the shader cache are kept.", "Onde ficam os saves e o cache de shaders.");
}

// Maps an errno from listing to a message: EACCES and EPERM mean no permission, ENOENT and ENOTDIR
// mean the folder is gone, EAGAIN asks for a retry, and anything else is a generic read failure.
std::string error_text(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return tr("No permission to read this folder.", "Sem permissão para ler esta pasta.");
    case ENOENT:
    case ENOTDIR: return gone_text();
    case EAGAIN: return tr("The folder could not be listed now. Try again.", "Não deu para listar a pasta agora. Tente de novo.");
    default: return tr("This folder could not be read.", "Não foi possível ler esta pasta.");
    }
}

}  // namespace

// Replaces control bytes with visible marks, so a name cannot break a line or shift the text
// around it. Bytes from 0x80 upward, the parts of multi-byte UTF-8, fail the unsigned < 0x20 test
// and pass through unchanged. For example "a\tb" becomes "a→b".
std::string shown_name(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\n' || c == '\r') out += "↵";
        else if (c == '\t') out += "→";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) out += "·";
        else out += c;
    }
    return out;
}

namespace {

std::string place_label(const FolderPlace& p) {
    switch (p.kind) {
    case PlaceKind::home: return tr("Home", "Pasta pessoal");
    case PlaceKind::found_game: return tr("Found: ", "Encontrado: ") + shown_name(p.name);
    case PlaceKind::found_modules: return tr("Sound: ", "Som: ") + shown_name(p.name);
    default: return shown_name(p.name);
    }
}

float measure_text(const std::string& t) { return ImGui::CalcTextSize(t.c_str()).x; }

// A rounded tag right-aligned at right; returns its left edge less a gap.
float chip(ImDrawList* dl, float right, float cy, const char* text, ImU32 color) {
    const float s = g_scale;
    const float fs = ImGui::GetFontSize() * 0.78f;
    const float w = text_width(text, fs) + 16 * s, h = fs + 8 * s;
    ImVec2 a(right - w, cy - h / 2), b(right, cy + h / 2);
    dl->AddRectFilled(a, b, CHIP_FILL, h / 2);
    dl->AddRect(a, b, color, h / 2, 0, std::max(1.0f, s));
    dl->AddText(ImGui::GetFont(), fs, ImVec2(a.x + 8 * s, cy - fs / 2), color, text);
    return a.x - 8 * s;
}

// Drawn right to left, so the dump chip, when present, sits left of the sound chip. Returns where
// text to its left must end.
float mark_chips(ImDrawList* dl, float right, float cy, uint8_t marks) {
    if (marks & MARK_SOUND) right = chip(dl, right, cy, tr("Sound modules", "Módulos de som"), ACCENT_SOFT);
    if (marks & MARK_DUMP) right = chip(dl, right, cy, tr("Game dump", "Dump do jogo"), OK);
    return right;
}

// A 8 by 5 tab with a 19 by 12 body from 3 down, 15 units tall in all; callers centre it with (rh
// - 15s) / 2.
void folder_icon(ImDrawList* dl, ImVec2 at, ImU32 color) {
    const float s = g_scale;
    dl->AddRectFilled(at, ImVec2(at.x + 8 * s, at.y + 5 * s), color, 1.5f * s, ImDrawFlags_RoundCornersTop);
    dl->AddRectFilled(ImVec2(at.x, at.y + 3 * s), ImVec2(at.x + 19 * s, at.y + 15 * s), color, 2 * s);
}

// Only a selected row in the column that has the pad (strong) gets the focus fill and the accent
// bar on the left. A selected row in the other column is drawn like a hovered one.
void row_back(ImDrawList* dl, ImVec2 a, ImVec2 b, bool selected, bool strong, bool hovered) {
    const float s = g_scale;
    if (selected && strong) {
        dl->AddRectFilled(a, b, ROW_FOCUS, 6 * s);
        dl->AddRectFilled(a, ImVec2(a.x + 4 * s, b.y), ACCENT, 6 * s, ImDrawFlags_RoundCornersLeft);
    } else {
        dl->AddRectFilled(a, b, hovered || selected ? ROW_HOVER : ROW, 6 * s);
    }
}

// The least multiple of step at or above y.
float whole_rows(float y, float step) { return std::ceil(y / step - 1e-4f) * step; }

// Keeps row i, of rows step pixels apart, inside the current child window,
// with a whole row at its top.
void scroll_into_view(int i, float step, float row_h) {
    const float y = static_cast<float>(i) * step, view_h = ImGui::GetWindowHeight(), at = ImGui::GetScrollY();
    if (y < at) ImGui::SetScrollY(y);
    else if (y + row_h > at + view_h) ImGui::SetScrollY(whole_rows(y + row_h - view_h, step));
}

// Before a list's child window: content of height content_h made as tall as
// needed for the end of the list to scroll to a whole row at the top too.
void whole_rows_content(float content_h, float view_h, float step) {
    if (content_h > view_h) ImGui::SetNextWindowContentSize(ImVec2(0, view_h + whole_rows(content_h - view_h, step)));
}

// Rows are invisible buttons for clicks and hover, drawn by hand. NoNav keeps ImGui's own
// navigation out of the child, because handle_keys moves the selection.
void draw_places(Clicks& clicks, float w, float h) {
    const float s = g_scale;
    Browser& b = g_browser;
    const float rh = 40 * s, gap = 4 * s;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, gap));
    // n rows with a gap between each pair, so the last gap is taken off.
    whole_rows_content(static_cast<float>(b.places.size()) * (rh + gap) - gap, h, rh + gap);
    if (ImGui::BeginChild("##places", ImVec2(w, h), ImGuiChildFlags_None, ImGuiWindowFlags_NoNav)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        if (b.scroll && b.in_places) scroll_into_view(b.place, rh + gap, rh);
        for (int i = 0; i < static_cast<int>(b.places.size()); ++i) {
            const FolderPlace& p = b.places[i];
            ImVec2 a = ImGui::GetCursorScreenPos();
            const float rw = ImGui::GetContentRegionAvail().x;
            ImGui::PushID(i);
            if (ImGui::InvisibleButton("##place", ImVec2(std::max(rw, 1.0f), rh))) clicks.place = i;
            const bool hovered = ImGui::IsItemHovered();
            ImGui::PopID();
            ImVec2 z(a.x + rw, a.y + rh);
            // The place that is the folder shown gets accent colours whether or not it is
            // selected.
            const bool here = p.path == b.path;
            row_back(dl, a, z, b.in_places && i == b.place, true, hovered);
            const Band band = b.in_places && i == b.place ? Band::Focus : hovered ? Band::Hover : Band::Idle;
            folder_icon(dl, ImVec2(a.x + 12 * s, a.y + (rh - 15 * s) / 2), here ? on_band(ACCENT, band) : ICON_DIM);
            const float tx = a.x + 40 * s;
            std::string label = shorten_end(place_label(p), z.x - 10 * s - tx, measure_text);
            dl->AddText(ImVec2(tx, a.y + (rh - ImGui::GetFontSize()) / 2), here ? on_band(ACCENT_SOFT, band) : TEXT,
                        label.c_str());
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

void draw_folders(Clicks& clicks, float w, float h) {
    const float s = g_scale;
    Browser& b = g_browser;
    const float rh = 42 * s, gap = 4 * s, step = rh + gap;
    // For example, a body 400 high with step 46 holds 8 rows, so page keys move 7.
    b.page_rows = std::max(1, static_cast<int>(h / step));
    // How the listing stands, below the rows.
    std::string note;
    ImU32 color = MUTED;
    if (b.view.error != 0) {
        note = error_text(b.view.error);
        color = ERR;
    } else if (!b.view.listed) {
        note = tr("Listing…", "Listando…");
    } else if (b.view.entries.empty()) {
        note = tr("No folders in here.", "Nenhuma pasta aqui dentro.");
    }
    const int first = first_entry_row(), n = row_count();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, gap));
    // The note adds one row height after the last gap; without a note, the trailing gap is removed
    // instead.
    whole_rows_content(static_cast<float>(n) * step + (note.empty() ? -gap : rh), h, step);
    if (ImGui::BeginChild("##folders", ImVec2(w, h), ImGuiChildFlags_None, ImGuiWindowFlags_NoNav)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        if (b.scroll && !b.in_places) scroll_into_view(b.row, step, rh);
        const float fh = ImGui::GetFontSize();
        ImGuiListClipper clipper;
        // Only the visible rows are submitted. Each item must take exactly step, which holds
        // because ItemSpacing was pushed to gap and each row is rh high.
        clipper.Begin(n, step);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                ImVec2 a = ImGui::GetCursorScreenPos();
                const float rw = ImGui::GetContentRegionAvail().x;
                ImGui::PushID(i);
                if (ImGui::InvisibleButton("##row", ImVec2(std::max(rw, 1.0f), rh))) clicks.row = i;
                const bool hovered = ImGui::IsItemHovered();
                ImGui::PopID();
                ImVec2 z(a.x + rw, a.y + rh);
                const float cy = a.y + rh / 2, ty = a.y + (rh - fh) / 2, tx = a.x + 42 * s;
                row_back(dl, a, z, i == b.row, !b.in_places, hovered);
                // The selected row shows only the hover band while the places column has the pad.
                const Band band = i == b.row ? (b.in_places ? Band::Hover : Band::Focus)
                                             : hovered ? Band::Hover : Band::Idle;
                if (i == USE_ROW) {
                    dl->AddText(ImVec2(a.x + 14 * s, ty), OK, "✓");
                    float right = mark_chips(dl, z.x - 12 * s, cy, b.view.self_marks);
                    std::string t = shorten_end(tr("Use this folder", "Usar esta pasta"), right - tx, measure_text);
                    dl->AddText(ImVec2(tx, ty), TEXT_HI, t.c_str());
                } else if (i < first) {
                    dl->AddText(ImVec2(a.x + 16 * s, ty), on_band(MUTED, band), "↑");
                    const char* up = tr("Up one folder", "Uma pasta acima");
                    const float uw = text_width(up);
                    // "Up one folder" is right-aligned, and only when it fits beside ".." with at
                    // least 20 to spare.
                    if (tx + text_width("..") + 20 * s + uw < z.x - 12 * s)
                        dl->AddText(ImVec2(z.x - 12 * s - uw, ty), on_band(MUTED, band), up);
                    dl->AddText(ImVec2(tx, ty), TEXT, "..");
                } else {
                    const FolderEntry& e = b.view.entries[i - first];
                    folder_icon(dl, ImVec2(a.x + 13 * s, a.y + (rh - 15 * s) / 2),
                                e.hidden ? ICON_DIM : ICON);
                    float right = mark_chips(dl, z.x - 12 * s, cy, marks_of(e));
                    std::string t = shorten_end(shown_name(e.name), right - tx, measure_text);
                    dl->AddText(ImVec2(tx, ty), e.hidden ? on_band(MUTED, band) : TEXT, t.c_str());
                }
            }
        }
        // Placed at the cursor that the clipper leaves after the last row, so it follows the list.
        if (!note.empty()) {
            ImVec2 a = ImGui::GetCursorScreenPos();
            note = shorten_end(note, ImGui::GetContentRegionAvail().x - 28 * s, measure_text);
            dl->AddText(ImVec2(a.x + 14 * s, a.y + (rh - fh) / 2), color, note.c_str());
            ImGui::Dummy(ImVec2(1, rh));
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

// A null key marks a hint shown only with a pad.
struct Hint {
    Glyph glyph;
    const char* key;
    const char* text;
};

// The pad's buttons (or the keys) along the bottom, as far as room allows.
void draw_hints(ImDrawList* dl, float x, float cy, float room_end) {
    const float s = g_scale;
    const Hint hints[] = {
        {Glyph::South, "Enter", tr("Open", "Abrir")},
        {Glyph::West, "⌫", tr("Up", "Subir")},
        {Glyph::North, nullptr, tr("Use", "Usar")},
        {Glyph::East, "Esc", tr("Cancel", "Cancelar")},
    };
    const bool pad = g_family != 0;
    const float gs = 24 * s, ks = 0.56f * gs;
    for (const Hint& h : hints) {
        if (!pad && !h.key) continue;
        // A keycap is its label plus 0.6 glyph widths, but never narrower than a square.
        const float gw = pad ? gs : std::max(text_width(h.key, ks) + 0.6f * gs, gs);
        const float w = gw + 8 * s + text_width(h.text);
        if (x + w > room_end) break;
        ImVec2 top(x, cy - gs / 2);
        if (pad) {
            draw_glyph(dl, top, h.glyph, gs);
        } else {
            dl->AddRect(top, ImVec2(x + gw, top.y + gs), IM_COL32(120, 130, 140, 255), 0.2f * gs, 0, 1.5f);
            dl->AddText(ImGui::GetFont(), ks, ImVec2(x + (gw - text_width(h.key, ks)) / 2, cy - ks / 2), TEXT, h.key);
        }
        dl->AddText(ImVec2(x + gw + 8 * s, cy - ImGui::GetFontSize() / 2), TEXT, h.text);
        x += w + 22 * s;
    }
}

// A button of the browser's bottom bar, right-aligned at right; returns its
// left edge less a gap, and whether it was clicked.
float bar_button(ImDrawList* dl, const char* id, const char* text, float right, float cy, ImU32 fill, ImU32 hover,
                 bool& clicked) {
    const float s = g_scale;
    const float w = text_width(text) + 36 * s, h = 38 * s;
    ImVec2 a(right - w, cy - h / 2);
    ImGui::SetCursorScreenPos(a);
    clicked = ImGui::InvisibleButton(id, ImVec2(w, h));
    dl->AddRectFilled(a, ImVec2(right, a.y + h), ImGui::IsItemHovered() ? hover : fill, 6 * s);
    // Only grey buttons get an outline.
    if (fill == BUTTON_GREY) dl->AddRect(a, ImVec2(right, a.y + h), FRAME_EDGE, 6 * s, 0, std::max(1.0f, s));
    dl->AddText(ImVec2(a.x + 18 * s, cy - ImGui::GetFontSize() / 2), TEXT_HI, text);
    return a.x - 12 * s;
}

// Covers the whole display with a window that neither navigates nor takes focus on appearing. The
// panel keeps a 16 margin on each side and is capped at 1040 by 760 scaled: a display 800 wide at
// scale 1 gives a panel 768 wide.
Clicks draw_browser() {
    const float s = g_scale;
    Browser& b = g_browser;
    Clicks clicks;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float W = display.x, D = display.y;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(display);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoScrollWithMouse;
    if (ImGui::Begin("##folder_browser", nullptr, flags)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(ImVec2(0, 0), display, DIM);
        const float pw = std::max(1.0f, std::min(W - 32 * s, 1040 * s));
        const float ph = std::max(1.0f, std::min(D - 32 * s, 760 * s));
        const ImVec2 p0((W - pw) / 2, (D - ph) / 2), p1(p0.x + pw, p0.y + ph);
        dl->AddRectFilled(p0, p1, PANEL, 10 * s);
        dl->AddRect(p0, p1, ACCENT, 10 * s, 0, 2 * s);
        const float x0 = p0.x + 20 * s, x1 = p1.x - 20 * s;
        // Below 400 of panel height, the top label and the hint line are left out, unless news
        // needs the hint line.
        const bool roomy = ph >= 400 * s;
        float y = p0.y + 14 * s;

        if (roomy) {
            push_font(0.84f);
            dl->AddText(ImVec2(x0, y), MUTED, tr("Choose a folder", "Escolha uma pasta"));
            y += ImGui::GetFontSize() + 2 * s;
            ImGui::PopFont();
        }
        // Too narrow for two columns, the places take the list's room while
        // they have the pad; the title's right end says how to switch.
        const bool narrow = !b.places.empty() && x1 - x0 < 600 * s;
        // Title, with how many folders are listed on its right.
        std::string count;
        if (narrow) {
            count = b.in_places ? tr("Folders ›", "Pastas ›") : tr("‹ Places", "‹ Locais");
        } else if (b.view.error == 0) {
            const size_t n = b.view.entries.size();
            count = !b.view.listed ? std::string(tr("listing… ", "listando… ")) + std::to_string(n)
                                   : std::to_string(n) + (n == 1 ? tr(" folder", " pasta") : tr(" folders", " pastas"));
        }
        // The count is measured in its own font before the title, so the title can be shortened to
        // leave it room.
        push_font(0.9f);
        const float cw = text_width(count.c_str());
        ImGui::PopFont();
        push_font(1.3f);
        const float title_h = ImGui::GetFontSize();
        std::string title = shorten_end(choice_title(b.key), x1 - x0 - cw - 20 * s, measure_text);
        dl->AddText(ImVec2(x0, y), TEXT_HI, title.c_str());
        ImGui::PopFont();
        push_font(0.9f);
        // The count is centred vertically against the larger title font.
        const ImVec2 count_at(x1 - cw, y + (title_h - ImGui::GetFontSize()) / 2);
        dl->AddText(count_at, narrow ? ACCENT_SOFT : MUTED, count.c_str());
        if (narrow) {
            ImGui::SetCursorScreenPos(count_at);
            if (ImGui::InvisibleButton("##switch", ImVec2(std::max(cw, 1.0f), ImGui::GetFontSize())))
                clicks.switch_column = true;
        }
        ImGui::PopFont();
        y += title_h + 8 * s;

        // The folder shown, and what it holds.
        const float fh = ImGui::GetFontSize();
        float right = mark_chips(dl, x1, y + fh / 2, b.view.self_marks);
        // Shortened from the front, so the end of the path stays visible.
        std::string path = shorten_front(shown_name(b.path), right - x0, measure_text);
        dl->AddText(ImVec2(x0, y), TEXT, path.c_str());
        y += fh + 6 * s;
        // The footer's toast is behind the dimming: news shows here.
        const bool news = now_seconds() < g_toast_until && !g_toast.empty();
        if (roomy || news) {
            push_font(0.84f);
            std::string line = shorten_end(news ? g_toast : choice_hint(b.key), x1 - x0, measure_text);
            dl->AddText(ImVec2(x0, y), news ? WARN : MUTED, line.c_str());
            y += ImGui::GetFontSize() + 6 * s;
            ImGui::PopFont();
        }
        y += 6 * s;

        const float bar_h = 58 * s;
        const float body_h = std::max(1.0f, p1.y - bar_h - y);
        // 0 when there are no places, or when narrow with the list holding the pad. Full width
        // when narrow with the places holding it. Otherwise 28% of the width clamped to 150 to
        // 280: 800 gives 224, and 1000 gives 280.
        const float places_w = b.places.empty() || (narrow && !b.in_places) ? 0
                               : narrow ? x1 - x0
                                        : std::clamp(0.28f * (x1 - x0), 150 * s, 280 * s);
        if (places_w > 0) {
            ImGui::SetCursorScreenPos(ImVec2(x0, y));
            draw_places(clicks, places_w, body_h);
        }
        if (!narrow || !b.in_places) {
            const float list_x = places_w > 0 ? x0 + places_w + 14 * s : x0;
            ImGui::SetCursorScreenPos(ImVec2(list_x, y));
            draw_folders(clicks, std::max(1.0f, x1 - list_x), body_h);
        }
        // Cleared once both columns have drawn, so a scroll request applies in one frame only.
        b.scroll = false;

        const float bar_y = p1.y - bar_h, cy = bar_y + bar_h / 2;
        dl->AddLine(ImVec2(p0.x + 2 * s, bar_y), ImVec2(p1.x - 2 * s, bar_y), IM_COL32(0, 0, 0, 120), 1);
        // Buttons are laid from the right: Use, then Cancel to its left, and the hints get what is
        // left of the bar.
        float left = bar_button(dl, "##use", tr("Use this folder", "Usar esta pasta"), x1, cy, USE_FILL, USE_HOVER,
                                clicks.use);
        left = bar_button(dl, "##cancel", tr("Cancel", "Cancelar"), left, cy, BUTTON_GREY, BUTTON_HOVER, clicks.cancel);
        draw_hints(dl, x0, cy, left - 10 * s);
    }
    ImGui::End();
    return clicks;
}

}  // namespace

bool folder_browser_open() { return g_browser.key != nullptr; }

// The order matters: take arrivals before keys, so keys act on the current list; handle keys
// before drawing; apply clicks after drawing, in priority order, with at most one per frame.
void draw_folder_browser() {
    follow_folder_dialog();
    if (!g_browser.key && g_folder_choice.key && g_folder_choice.way == FolderWay::browser)
        open_browser(g_folder_choice.key);
    if (!g_browser.key) return;
    take_arrivals();
    // The press that opened the browser belongs to the row behind it.
    if (ImGui::GetFrameCount() != g_browser.opened_frame) {
        handle_keys();
        // handle_keys may have closed the browser.
        if (!g_browser.key) return;
    }
    Clicks clicks = draw_browser();
    if (clicks.use) {
        use_folder();
    } else if (clicks.cancel) {
        close_browser();
    } else if (clicks.switch_column) {
        // Same toggle as Tab: the places column can only be entered while there are places.
        g_browser.in_places = !g_browser.in_places && !g_browser.places.empty();
        g_browser.scroll = true;
    } else if (clicks.place >= 0) {
        activate_place(clicks.place);
    } else if (clicks.row >= 0) {
        // A single click both selects the row and activates it.
        g_browser.row = clicks.row;
        g_browser.in_places = false;
        activate_row(clicks.row);
    }
    // Keys are held, and the loop woken, only while the browser stays open.
    if (!g_browser.key) return;
    hold_keys();
    // Repeats need frames coming even while nothing else changes.
    if (direction_held()) wake_ui();
}

// Stops the listing and place workers, then closes the folder dialog.
void close_folder_choice() {
    stop_workers();
    close_folder_dialog();
}
