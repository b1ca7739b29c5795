#include "core/instance.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

#include "core/globals.h"
#include "core/wake.h"
#include "core/worker.h"

namespace fs = std::filesystem;

std::atomic<bool> g_raise_requested{false};

namespace {

constexpr int RAISE_WAIT_MS = 300;

// Opens (creating) a lock file and tries to lock it without waiting. The
// file is readable by everyone: a lock file made by a start under sudo can
// still be locked through a read-only descriptor (flock does not care).
LockTake try_lock(const fs::path& file, bool inherit) {
    const int cloexec = inherit ? 0 : O_CLOEXEC;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOCTTY | O_NOFOLLOW | cloexec, 0644);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) != 0644) ::fchmod(fd, 0644);
    } else {
        fd = ::open(file.c_str(), O_RDONLY | O_NOCTTY | O_NOFOLLOW | cloexec);
    }
    if (fd < 0) {
        // A folder that takes no files has nothing two launchers could share.
        const fs::path folder = file.parent_path();
        const bool writable = ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
        return {-1, writable ? LockState::unavailable : LockState::unguarded};
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return {-1, busy ? LockState::busy : LockState::unguarded};
    }
    return {fd, LockState::held};
}

// Brief waits both ways, so a peer that connects and sends nothing, or a
// name bound by someone who never answers, holds nobody up.
void set_timeouts(int s) {
    timeval tv{0, RAISE_WAIT_MS * 1000};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool peer_is_this_user(int s) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// An address of the abstract socket namespace named after the data folder:
// no file to leave behind, and gone when the window ends.
socklen_t raise_address(const fs::path& data, sockaddr_un& addr) {
    std::error_code ec;
    fs::path where = fs::weakly_canonical(fs::absolute(data, ec), ec);
    if (where.empty()) where = data;
    std::uint64_t h = 1469598103934665603ull;   // FNV-1a
    for (unsigned char c : where.string()) h = (h ^ c) * 1099511628211ull;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    int n = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "quor-launcher-%u-%016llx",
                          static_cast<unsigned>(::getuid()), static_cast<unsigned long long>(h));
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

void serve_raise(int server) {
    for (;;) {
        int c = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        set_timeouts(c);
        char byte = 0;
        if (peer_is_this_user(c) && ::read(c, &byte, 1) == 1 && byte == 'R') {
            g_raise_requested.store(true);
            wake_ui();
        }
        ::close(c);
    }
}

}  // namespace

LockTake take_window_lock(const fs::path& data) { return try_lock(data / WINDOW_LOCK, false); }

LockTake take_game_lock(const fs::path& data, bool inherit) {
    LockTake t = try_lock(data / GAME_LOCK, inherit);
    if (t.state == LockState::unguarded) t.fd = ::open("/dev/null", O_RDONLY | (inherit ? 0 : O_CLOEXEC));
    return t;
}

void release_lock(int fd) {
    if (fd >= 0) ::close(fd);
}

bool game_running_elsewhere(const fs::path& data) {
    LockTake t = try_lock(data / GAME_LOCK, false);
    release_lock(t.fd);
    return t.state == LockState::busy;
}

// A socket and the data folder's address, for either side of a raise.
int raise_socket(const fs::path& data, sockaddr_un& addr, socklen_t& len) {
    len = raise_address(data, addr);
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool listen_for_raise(const fs::path& data) {
    sockaddr_un addr{};
    socklen_t len = 0;
    int s = raise_socket(data, addr, len);
    if (s < 0) return false;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(s, 16) != 0) {
        ::close(s);
        return false;
    }
    if (start_worker([s] { serve_raise(s); })) return true;
    // No thread to spare: a second start then says the window is open.
    ::close(s);
    return false;
}

bool ask_window_to_raise(const fs::path& data) {
    sockaddr_un addr{};
    socklen_t len = 0;
    int s = raise_socket(data, addr, len);
    if (s < 0) return false;
    set_timeouts(s);
    // Only a window of this user may be asked: the name could have been
    // bound first by anyone.
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), len) == 0 && peer_is_this_user(s) &&
              ::send(s, "R", 1, MSG_NOSIGNAL) == 1;
    ::close(s);
    return ok;
}

const char* game_running_elsewhere_text() {
    return tr("The game is already running from another launcher.", "O jogo já está rodando a partir de outro lançador.");
}

const char* launcher_open_text() { return tr("The launcher is already open", "O lançador já está aberto"); }

std::string lock_unavailable_text(const fs::path& data, const char* name) {
    const std::string file = (data / name).string();
    return tr("The lock file " + file +
                  " cannot be opened (it belongs to another user, perhaps from a start with sudo), so the launcher "
                  "cannot keep two games off the same saves. Delete that file and start again.",
              "O arquivo de trava " + file +
                  " não pode ser aberto (ele é de outro usuário, talvez de um início com sudo), então o lançador não "
                  "consegue impedir dois jogos nos mesmos saves. Apague esse arquivo e inicie de novo.");
}

const char* raise_unavailable_text() {
    return tr("Another program holds this launcher's name: starting the launcher again cannot bring this window to "
              "the front.",
              "Outro programa ocupa o nome deste lançador: iniciar o lançador de novo não traz esta janela para a "
              "frente.");
}
