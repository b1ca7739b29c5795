/*
 * Lists a folder's sub-folders and the places to browse on worker threads, and hands the results
 * to the UI thread through shared records. start_listing's worker first publishes the folder's own
 * marks, then hands over sorted runs of entries in growing batches, sets listed, and finally hands
 * over each entry's marks. take_listing merges the runs into a sorted FolderView and stores marks
 * by entry id. watch_places' worker lists the places once, then re-stats the mount folders on a
 * timer and re-lists only on a change, until stop_watching wakes it.
 */
#include "discovery/folder_list.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "core/paths.h"
#include "core/wake.h"
#include "core/worker.h"
#include "discovery/game_info.h"
#include "discovery/scan.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first batch is small so a big folder shows at once; later ones grow so
// that merging them on the UI thread stays about linear in the folder's size.
// A slow mount hands over whatever it has every so often.
constexpr size_t FIRST_BATCH = 64;
constexpr size_t LARGEST_BATCH = 8192;
// A slow mount still hands over a partial batch at this interval, so rows keep appearing even when
// fewer than batch entries have arrived.
constexpr auto HAND_OVER_EVERY = std::chrono::milliseconds(50);

// Folds only ASCII A–Z to lower case, so bytes of multi-byte names compare unchanged; a shorter
// name that is a prefix of a longer one sorts first. For example, "Apple" and "apple" give 0, and
// folder_order then breaks the tie.
int compare_names(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Trailing slashes are stripped so that "/home/x/" and "/home/x" count as one place in
// folder_places' set; a lone "/" is kept.
std::string clean_path(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Tries the given name, then USER, then the passwd entry; it returns empty when all fail,
// including when the entry does not fit the buffer.
std::string user_name(const std::string& given) {
    if (!given.empty()) return given;
    if (const char* u = std::getenv("USER"); u && *u) return u;
    passwd pw{}, *found = nullptr;
    char buf[1024];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) return found->pw_name;
    return {};
}

// The sub-folders of dir in shown order (mount points of removable media).
std::vector<std::string> sub_folders(const fs::path& dir) {
    std::vector<FolderEntry> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code tec;
        if (it->is_directory(tec)) {
            std::string name = it->path().filename().string();
            // Order and id are unused here; only the sort by folder_order matters.
            found.push_back({name, 0, !name.empty() && name[0] == '.'});
        }
    }
    std::sort(found.begin(), found.end(), folder_order);
    std::vector<std::string> names;
    for (auto& e : found) names.push_back(std::move(e.name));
    return names;
}

// What the mount folders look like now: a volume mounted or unmounted adds
// or removes its folder, which changes its parent's identity, time or links.
struct MountLook {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    nlink_t links = 0;
    timespec mtime{};
    bool operator==(const MountLook& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && links == o.links &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// Watches the parents as well as the per-user folders, so a user folder created or removed under
// /run/media also changes the look. A non-empty root replaces "/".
std::vector<fs::path> mount_folders(const PlaceQuery& q) {
    const fs::path root(q.root.empty() ? "/" : q.root);
    std::vector<fs::path> out = {root / "run/media", root / "media", root / "mnt"};
    if (std::string user = user_name(q.user); !user.empty()) {
        out.push_back(root / "run/media" / user);
        out.push_back(root / "media" / user);
    }
    return out;
}

std::vector<MountLook> look_at(const std::vector<fs::path>& folders) {
    std::vector<MountLook> out;
    for (const fs::path& f : folders) {
        struct stat st{};
        MountLook m;
        // A folder that cannot be stat'ed keeps the all-zero look with exists false, so its
        // appearing or vanishing still differs from the last look.
        if (stat(f.c_str(), &st) == 0) m = {true, st.st_dev, st.st_ino, st.st_nlink, st.st_mtim};
        out.push_back(m);
    }
    return out;
}

// The first pass always hands over, even an empty list, so take_places' version moves from 0 to 1.
// Later passes re-list only when a stat look changed, and hand over only when the places really
// differ.
void watch_worker(const std::shared_ptr<PlaceWatch>& w, const PlaceQuery& q) {
    const std::vector<fs::path> folders = mount_folders(q);
    std::vector<MountLook> seen;
    std::vector<FolderPlace> handed;
    bool first = true;
    for (;;) {
        std::vector<MountLook> now = look_at(folders);
        if (first || now != seen) {
            seen = std::move(now);
            std::vector<FolderPlace> places = folder_places(q);
            if (first || places != handed) {
                handed = places;
                {
                    std::lock_guard<std::mutex> lock(w->mutex);
                    w->places = std::move(places);
                    ++w->version;
                }
                wake_ui();
            }
            first = false;
        }
        std::unique_lock<std::mutex> lock(w->mutex);
        // The predicate is checked before waiting, so a stop set during the look ends the loop at
        // once. The lock is released before the next look.
        if (w->stopping.wait_for(lock, std::chrono::milliseconds(PLACES_CHECK_EVERY_MS), [&] { return w->stopped; }))
            return;
    }
}

void list_worker(const std::shared_ptr<FolderListing>& l, const std::string& folder) {
    // Published before listing so the UI can show the folder's own marks before any entry arrives.
    uint8_t self = folder_marks(folder);
    {
        std::lock_guard<std::mutex> lock(l->mutex);
        l->self_marks = self;
    }
    wake_ui();

    std::vector<FolderEntry> all, pending;
    size_t batch = FIRST_BATCH;
    Clock::time_point last = Clock::now();
    auto hand_over = [&] {
        std::sort(pending.begin(), pending.end(), folder_order);
        {
            std::lock_guard<std::mutex> lock(l->mutex);
            l->runs.push_back(std::move(pending));
        }
        pending.clear();
        wake_ui();
        last = Clock::now();
        // Batches double up to the cap: 64, 128, … 8192 after seven hand-overs, keeping each merge
        // on the UI thread small.
        batch = std::min(batch * 2, LARGEST_BATCH);
    };
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // An error from opening the folder is kept even though the loop below then never runs.
    int error = ec.value();
    // Cancellation is checked per entry, so a hidden listing stops within one entry.
    for (fs::directory_iterator end; !ec && it != end && !l->cancelled.load(); it.increment(ec)) {
        std::error_code tec;
        if (it->is_directory(tec)) {
            std::string name = it->path().filename().string();
            FolderEntry e{name, static_cast<uint32_t>(all.size()), !name.empty() && name[0] == '.'};
            all.push_back(e);
            pending.push_back(std::move(e));
        }
        if (pending.size() >= batch || (!pending.empty() && Clock::now() - last >= HAND_OVER_EVERY)) hand_over();
    }
    // A failing increment replaces the open's error; entries already handed over remain.
    if (ec) error = ec.value();
    if (!pending.empty()) hand_over();
    {
        std::lock_guard<std::mutex> lock(l->mutex);
        // Set only after the last run is in the record, so a take_listing that sees listed has
        // already swapped out every run.
        l->listed = true;
        l->error = error;
    }
    wake_ui();

    // Marked in shown order, so the rows on screen get theirs first.
    std::sort(all.begin(), all.end(), folder_order);
    std::vector<std::pair<uint32_t, uint8_t>> marks;
    last = Clock::now();
    const fs::path base(folder);
    for (const FolderEntry& e : all) {
        if (l->cancelled.load()) break;
        if (uint8_t m = folder_marks((base / e.name).string())) marks.emplace_back(e.id, m);
        if (!marks.empty() && Clock::now() - last >= HAND_OVER_EVERY) {
            {
                std::lock_guard<std::mutex> lock(l->mutex);
                l->marks.insert(l->marks.end(), marks.begin(), marks.end());
            }
            marks.clear();
            wake_ui();
            last = Clock::now();
        }
    }
    {
        std::lock_guard<std::mutex> lock(l->mutex);
        l->marks.insert(l->marks.end(), marks.begin(), marks.end());
        // Set even after cancellation, after flushing whatever marks were found.
        l->done = true;
    }
    wake_ui();
}

}  // namespace

uint8_t folder_marks(const std::string& folder) {
    uint8_t m = 0;
    if (game_info(folder).ok) m |= MARK_DUMP;
    const fs::path dir(folder);
    // An empty folder is skipped, so the bare module names are never looked up relative to the
    // working directory.
    if (!folder.empty() && is_file(dir / SOUND_MODULE_FILES[0]) && is_file(dir / SOUND_MODULE_FILES[1]))
        m |= MARK_SOUND;
    return m;
}

bool folder_order(const FolderEntry& a, const FolderEntry& b) {
    if (a.hidden != b.hidden) return !a.hidden;
    int c = compare_names(a.name, b.name);
    if (c != 0) return c < 0;
    // Names equal apart from case fall back to a byte comparison: "Apple" precedes "apple", since
    // 'A' is below 'a'.
    return a.name < b.name;
}

// Order is home, user volumes, mnt, emulator folders, found games, found modules; the first kind
// to claim a cleaned path keeps it, so a found game at the home path is dropped.
std::vector<FolderPlace> folder_places(const PlaceQuery& q) {
    std::vector<FolderPlace> out;
    std::set<std::string> seen;
    auto add = [&](PlaceKind kind, const fs::path& p, std::string name) {
        if (p.empty()) return;
        std::string path = clean_path(p);
        // Missing folders are skipped here, so the list changes when a volume mounts even if its
        // parent's look did not.
        if (!is_dir(path) || !seen.insert(path).second) return;
        out.push_back({kind, path, std::move(name)});
    };
    const fs::path home(q.home), root(q.root.empty() ? "/" : q.root);
    add(PlaceKind::home, home, "");
    if (std::string user = user_name(q.user); !user.empty())
        for (const fs::path& media : {root / "run/media" / user, root / "media" / user})
            for (const std::string& volume : sub_folders(media)) add(PlaceKind::media, media / volume, volume);
    add(PlaceKind::mnt, root / "mnt", "/mnt");
    if (!q.home.empty()) {
        add(PlaceKind::emulator, home / ".local/share/shadPS4", "shadPS4");
        add(PlaceKind::emulator, home / ".var/app" / SHADPS4_FLATPAK_ID / "data/shadPS4", "shadPS4 (Flatpak)");
        add(PlaceKind::emulator, home / ".config/shadPS4", "shadPS4 (config)");
    }
    for (const std::string& g : q.found_games) add(PlaceKind::found_game, g, fs::path(g).filename().string());
    for (const std::string& m : q.found_modules) add(PlaceKind::found_modules, m, fs::path(m).filename().string());
    return out;
}

std::shared_ptr<PlaceWatch> watch_places(PlaceQuery q) {
    auto w = std::make_shared<PlaceWatch>();
    // The worker holds its own shared_ptr, so the record lives until both the worker and the UI
    // let go.
    start_worker([w, q = std::move(q)] { watch_worker(w, q); });
    return w;
}

// Setting stopped under the mutex before notifying means the worker cannot miss the wake between
// its check and its wait.
void stop_watching(PlaceWatch& w) {
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.stopped = true;
    }
    w.stopping.notify_all();
}

// A caller starting with seen at 0 gets nothing until the first hand-over makes version 1.
bool take_places(PlaceWatch& w, std::vector<FolderPlace>& places, uint64_t& seen) {
    std::lock_guard<std::mutex> lock(w.mutex);
    if (w.version == seen) return false;
    places = w.places;
    seen = w.version;
    return true;
}

std::shared_ptr<FolderListing> start_listing(const std::string& folder) {
    auto l = std::make_shared<FolderListing>();
    if (!start_worker([l, folder] { list_worker(l, folder); })) {
        std::lock_guard<std::mutex> lock(l->mutex);
        l->listed = l->done = true;
        // Marking it listed and done with an errno value lets the UI stop waiting and show an
        // error instead of an endless load.
        l->error = EAGAIN;
    }
    return l;
}

bool take_listing(FolderListing& from, FolderView& view) {
    std::vector<std::vector<FolderEntry>> runs;
    std::vector<std::pair<uint32_t, uint8_t>> marks;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(from.mutex);
        // Swapping out under the lock keeps the critical section short; the merge below runs
        // without holding the mutex.
        runs.swap(from.runs);
        marks.swap(from.marks);
        changed = view.self_marks != from.self_marks || view.listed != from.listed ||
                  view.done != from.done || view.error != from.error;
        view.self_marks = from.self_marks;
        view.listed = from.listed;
        view.done = from.done;
        view.error = from.error;
    }
    for (auto& run : runs) {
        if (run.empty()) continue;
        auto mid = static_cast<std::ptrdiff_t>(view.entries.size());
        view.entries.insert(view.entries.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        // The view is already sorted and each run is sorted, so one merge keeps the whole view in
        // shown order.
        std::inplace_merge(view.entries.begin(), view.entries.begin() + mid, view.entries.end(), folder_order);
        changed = true;
    }
    for (auto [id, m] : marks) {
        // view.marks grows on demand, filling with zero, so ids without marks read as no marks.
        if (id >= view.marks.size()) view.marks.resize(id + 1, 0);
        view.marks[id] = m;
        changed = true;
    }
    return changed;
}
