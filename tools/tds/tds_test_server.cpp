// tds_test_server --folder DIR --user U --password P [--port N]
//                 [--delay DB=MS]... [--silent DB]... [--locked DB]... [--stall DB=BYTES]...
//                 [--tls | --tls-cert FILE --tls-key FILE] [--log-statements]
//
// A TDS 7.4 server (7.3 too) on 127.0.0.1 over the SQLite files under DIR, for tests
// and the demo: every DIR/**/NAME.db is database NAME. The first line on
// standard output is "listening on 127.0.0.1:PORT". Stops on SIGTERM or
// SIGINT, or when standard input closes.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tds/Codepage.h"
#include "tds/DatabaseFolder.h"
#include "tds/Server.h"

namespace {

using tamrik::tds::DatabaseFolder;
using tamrik::tds::ServerOptions;

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr,
                 "tds_test_server: %s\n"
                 "usage: tds_test_server --folder DIR --user U --password P [--port N]\n"
                 "       [--delay DB=MS]... [--silent DB]... [--locked DB]... [--stall DB=BYTES]...\n"
                 "       [--tls | --tls-cert FILE --tls-key FILE] [--log-statements]\n",
                 problem.c_str());
    std::exit(2);
}

int number(const std::string& text, int low, int high, const char* what) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < low || n > high) usage(std::string("bad ") + what + ": " + text);
    return static_cast<int>(n);
}

ServerOptions parse(int argc, char** argv) {
    ServerOptions options;
    bool haveUser = false, havePassword = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--folder") {
            options.folder = value();
        } else if (arg == "--port") {
            options.port = static_cast<std::uint16_t>(number(value(), 0, 65535, "port"));
        } else if (arg == "--user") {
            options.user = tamrik::tds::fromUtf8(value());
            haveUser = true;
        } else if (arg == "--password") {
            options.password = tamrik::tds::fromUtf8(value());
            havePassword = true;
        } else if (arg == "--delay") {
            const std::string v = value();
            const auto eq = v.find('=');
            if (eq == std::string::npos) usage("--delay takes DB=MS");
            options.answerDelayMs[DatabaseFolder::key(v.substr(0, eq))] =
                number(v.substr(eq + 1), 0, 3600 * 1000, "delay");
        } else if (arg == "--stall") {
            const std::string v = value();
            const auto eq = v.find('=');
            if (eq == std::string::npos) usage("--stall takes DB=BYTES");
            options.stallAfterBytes[DatabaseFolder::key(v.substr(0, eq))] =
                static_cast<std::size_t>(number(v.substr(eq + 1), 0, 1 << 30, "stall"));
        } else if (arg == "--silent") {
            options.silent.insert(DatabaseFolder::key(value()));
        } else if (arg == "--locked") {
            options.locked.insert(DatabaseFolder::key(value()));
        } else if (arg == "--tls") {
            options.tls = true;
        } else if (arg == "--tls-cert") {
            options.tlsCertificate = value();
        } else if (arg == "--tls-key") {
            options.tlsKey = value();
        } else if (arg == "--log-statements") {
            options.logStatements = true;
        } else {
            usage("unknown argument " + arg);
        }
    }
    if (options.folder.empty()) usage("--folder is required");
    if (options.tlsCertificate.empty() != options.tlsKey.empty())
        usage("--tls-cert and --tls-key go together");
    // No login is ever accepted unchecked, and there is no built-in one.
    if (!haveUser || !havePassword || options.user.empty()) usage("--user and --password are required");
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const ServerOptions options = parse(argc, argv);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGPIPE);
    // Blocked in every thread; the accept loop reads them from a descriptor.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    sigset_t watched = stopSignals;
    sigdelset(&watched, SIGPIPE);
    const int stopSignal = signalfd(-1, &watched, SFD_CLOEXEC);
    try {
        tamrik::tds::Server server(options);
        std::printf("listening on 127.0.0.1:%u\n", unsigned(server.port()));
        std::fflush(stdout);
        server.run(stopSignal, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tds_test_server: %s\n", e.what());
        return 1;
    }
    return 0;
}
