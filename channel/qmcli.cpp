// qmcli: talks to qmserver the way the desktop client does. Logs in through
// PP_Login, then sends one command with the session it got.
//
// Exit codes: 0 done, 1 the server answered an error (sErr printed as is),
// 2 transport or unreadable answer, 64 usage.

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "http_channel.h"
#include "qmcli_format.h"

namespace {

constexpr int kExitServer = 1;
constexpr int kExitTransport = 2;
constexpr int kExitUsage = 64;

// Printed after the "qmcli: " error line on every parse failure.
const char kUsage[] =
    "usage: qmcli --url URL [--key HEX] [--port N] --user U --password P [--tsv]\n"
    "             [--itype N] COMMAND\n"
    "commands:\n"
    "  getsql SQL            print the rows of a query\n"
    "  execsql SQL           print the number of rows the statement touched\n"
    "  getvalue SQL          print the single value (NULL for null)\n"
    "  getproc NAME [ARG...] print the rows a procedure answers (arguments as text)\n";

// Filled by parse. port goes into both the login and the command request. iType applies only to
// the getproc command, because the login request sets its own iType of 1.
struct Options {
    channel::ChannelOptions channel;
    std::int32_t port = 1;
    std::int64_t iType = 0;
    std::string user;
    std::string password;
    bool haveUser = false;
    bool havePassword = false;
    qmcli::Layout layout = qmcli::Layout::Table;
    std::string command;
    std::vector<std::string> args;
};

// from_chars rejects leading spaces and a '+' sign, and the end check rejects trailing text. So
// "12x" fails, and so does a value out of range for Int, such as 4294967296 for the int32 port.
template <class Int> bool parseInt(const std::string &s, Int &out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Options come first, and every "--" word except --tsv takes the next word as its value. The first
// word without "--" is the command, and every later word is an argument, even one starting with
// "--". A repeated option keeps its last value.
std::optional<Options> parse(int argc, char **argv, std::string &error) {
    Options o;
    int i = 1;
    // Advances i onto the value, so the loop's ++i moves to the next flag. A value that starts
    // with "--" is still taken: "--user --password" makes the user "--password".
    auto valueOf = [&](const std::string &flag) -> const char * {
        if (i + 1 >= argc) {
            error = flag + " needs a value";
            return nullptr;
        }
        return argv[++i];
    };
    bool haveUrl = false;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        // rfind at position 0 is a prefix test. A word like "-x" therefore ends the options and is
        // later rejected as an unknown command.
        if (a.rfind("--", 0) != 0)
            break;
        if (a == "--tsv") {
            o.layout = qmcli::Layout::Tsv;
            continue;
        }
        // The value is taken before the flag name is checked, so an unknown flag given last
        // reports "needs a value" rather than "unknown option".
        const char *v = valueOf(a);
        if (!v)
            return std::nullopt;
        if (a == "--url") {
            o.channel.url = v, haveUrl = true;
        } else if (a == "--key") {
            auto key = wire::ChannelKey::fromHex(v);
            if (!key) {
                error = "--key needs 32 hexadecimal digits";
                return std::nullopt;
            }
            o.channel.key = *key;
        } else if (a == "--port") {
            if (!parseInt(v, o.port)) {
                error = "--port needs a 32-bit integer";
                return std::nullopt;
            }
        } else if (a == "--itype") {
            if (!parseInt(v, o.iType)) {
                error = "--itype needs an integer";
                return std::nullopt;
            }
        } else if (a == "--user") {
            o.user = v, o.haveUser = true;
        } else if (a == "--password") {
            o.password = v, o.havePassword = true;
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    // Checked after the loop, so the flags may come in any order.
    if (!haveUrl || !o.haveUser || !o.havePassword) {
        error = "--url, --user and --password are required";
        return std::nullopt;
    }
    if (i >= argc) {
        error = "no command";
        return std::nullopt;
    }
    o.command = argv[i++];
    for (; i < argc; ++i)
        o.args.emplace_back(argv[i]);
    const bool sqlCommand =
        o.command == "getsql" || o.command == "execsql" || o.command == "getvalue";
    // The SQL must arrive as one argument, so a statement with spaces has to be quoted as one
    // shell word.
    if (sqlCommand && o.args.size() != 1) {
        error = o.command + " takes one SQL text";
        return std::nullopt;
    }
    // For getproc, args[0] is the procedure name and any further words become its text parameters
    // in run.
    if (o.command == "getproc" && o.args.empty()) {
        error = "getproc needs a procedure name";
        return std::nullopt;
    }
    if (!sqlCommand && o.command != "getproc") {
        error = "unknown command " + o.command;
        return std::nullopt;
    }
    return o;
}

// Sends one request; prints and maps the failures to exit codes.
std::optional<wire::Response> send(channel::HttpChannel &channel, const wire::Request &request,
                                   int &exitCode) {
    // A failed call means the transport failed or the answer could not be read, giving exit 2. An
    // sErr other than wire::kOk is the server's own error, printed unchanged with exit 1.
    auto answer = channel.call(request);
    if (!answer) {
        std::cerr << answer.error().message << '\n';
        exitCode = kExitTransport;
        return std::nullopt;
    }
    if (answer->sErr != wire::kOk) {
        std::cerr << answer->sErr << '\n';
        exitCode = kExitServer;
        return std::nullopt;
    }
    return std::move(*answer);
}

// A packet that cannot be parsed counts as an unreadable answer, so it gets the transport exit
// code 2.
int printPacket(const wire::Bytes &packet, qmcli::Layout layout) {
    auto text = qmcli::formatPacket(packet, layout);
    if (!text) {
        std::cerr << text.error().message << '\n';
        return kExitTransport;
    }
    std::cout << *text;
    return 0;
}

// Both requests go over one channel. Of the login answer only its session is used, and that
// session is copied into the command request.
int run(const Options &o) {
    channel::HttpChannel channel(o.channel);
    int exitCode = 0;

    wire::Request login;
    login.operation = wire::Operation::GetProc;
    login.procName = "PP_Login";
    login.iType = 1;
    login.port = o.port;
    login.param = {o.user, o.password};
    auto session = send(channel, login, exitCode);
    if (!session)
        return exitCode;

    wire::Request r;
    r.port = o.port;
    r.session = session->session;
    if (o.command == "getproc") {
        r.operation = wire::Operation::GetProc;
        r.procName = o.args[0];
        r.iType = o.iType;
        for (std::size_t i = 1; i < o.args.size(); ++i)
            r.param.emplace_back(o.args[i]);
    } else {
        r.operation = o.command == "getsql"    ? wire::Operation::GetSql
                      : o.command == "execsql" ? wire::Operation::ExecSql
                                               : wire::Operation::GetValue;
        r.sql = o.args[0];
    }
    auto answer = send(channel, r, exitCode);
    if (!answer)
        return exitCode;
    // Rows come from the packet. execsql and getvalue answer in ret, which formatValue prints
    // without the escaping that table cells get.
    if (r.operation == wire::Operation::GetSql || r.operation == wire::Operation::GetProc)
        return printPacket(answer->packet, o.layout);
    std::cout << qmcli::formatValue(answer->ret) << '\n';
    return 0;
}

} // namespace

// Any parse failure exits 64 before a connection is made.
int main(int argc, char **argv) {
    std::string error;
    auto options = parse(argc, argv, error);
    if (!options) {
        std::cerr << "qmcli: " << error << '\n' << kUsage;
        return kExitUsage;
    }
    return run(*options);
}
