/*
 * Turns command-line arguments and INI text into a Config. loadConfig first splits the arguments
 * into one bare command word and queued name/value flags. It then reads the settings file (named
 * by --config, or else qmserver.ini in programDir) and applies the remaining flags afterwards, so
 * a flag wins over the same setting in the file. applyIni walks the text line by line and tracks
 * the current [section]. Ordinary keys, and flag names once their dashes become underscores, both
 * go through setKey, which dispatches to the validating setters. Every setter returns a
 * wire::Result, and the first failure stops loading.
 */
#include "config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

namespace qm::app {

namespace {

// Drops leading and trailing whitespace. The cast to unsigned char keeps bytes above 0x7F, such as
// those of UTF-8 text, from reaching std::isspace as negative values.
std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return std::string(s);
}

// Lowercases each byte with std::tolower. applyIni runs section and key names through it, so
// "Idle_Timeout" in a file matches the key "idle_timeout".
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Succeeds only when the whole of s is one number of type T. from_chars must consume every
// character, so "8 " or "8x" fail, and a value out of range fails through its errc. An empty s is
// refused explicitly. A leading '-' parses only for signed T.
template <class T> bool parseNumber(std::string_view s, T &out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

wire::Result<void> setListen(Config &c, const std::string &value) {
    auto colon = value.rfind(':');
    int port = 0;
    if (colon == std::string::npos || colon == 0 ||
        !parseNumber(std::string_view(value).substr(colon + 1), port) || port < 0 || port > 65535)
        return wire::fail("listen must be HOST:PORT, not \"" + value + "\"");
    c.host = value.substr(0, colon);
    c.port = port;
    return {};
}

// Shared by every numeric setting. The text must parse as T with nothing left over and be greater
// than zero, so "0", "-5" and "soon" all fail with a message naming key. field is written only on
// success and otherwise keeps its earlier value.
template <class T>
wire::Result<void> setPositive(T &field, const std::string &key, const std::string &value) {
    T n{};
    if (!parseNumber(value, n) || n <= 0)
        return wire::fail(key + " must be a positive whole number, not \"" + value + "\"");
    field = n;
    return {};
}

// A secret kept in a file of its own (one line; blanks and the line break
// around it dropped), so that it appears neither in the process list nor in
// a settings file that more people read.
wire::Result<void> setFromFile(std::string &field, const std::string &key, const std::string &path) {
    // A missing or unreadable file fails before anything is read.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return wire::fail(key + ": cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    // trim removes the final line break as well as surrounding blanks, so "  s3cret\n" yields
    // "s3cret". A newline still present after trimming means more than one line. A file holding
    // nothing but blanks trims to empty and is refused too.
    std::string value = trim(text.str());
    if (value.empty() || value.find('\n') != std::string::npos)
        return wire::fail(key + ": " + path + " must hold the secret on one line");
    field = std::move(value);
    return {};
}

// One setting by its key, shared by the file and the flags.
wire::Result<void> setKey(Config &c, const std::string &key, const std::string &value) {
    if (key == "listen")
        return setListen(c, value);
    // "key" is what the --key flag becomes in loadConfig, so both names set the channel key. The
    // text is stored unchecked here; serve checks it as hex when it builds the channel key.
    if (key == "channel_key" || key == "key") {
        c.channelKey = value;
        return {};
    }
    if (key == "session_secret") {
        c.sessionSecret = value;
        return {};
    }
    // A *_file key and its plain counterpart write the same field, so whichever is applied last
    // wins. Within a file that is the later line, and any flag is applied after the whole file.
    if (key == "channel_key_file")
        return setFromFile(c.channelKey, key, value);
    if (key == "session_secret_file")
        return setFromFile(c.sessionSecret, key, value);
    if (key == "idle_timeout")
        return setPositive(c.idleTimeout, "idle_timeout", value);
    if (key == "threads")
        return setPositive(c.threads, "threads", value);
    if (key == "max_body")
        return setPositive(c.maxBody, "max_body", value);
    if (key == "admin_password") {
        c.adminPassword = value;
        return {};
    }
    if (key == "sms_corp_id") {
        c.smsCorpId = value;
        return {};
    }
    if (key == "sms_password") {
        c.smsPassword = value;
        return {};
    }
    if (key == "sms_max_chars")
        return setPositive(c.smsMaxChars, "sms_max_chars", value);
    if (key == "statement_timeout")
        return setPositive(c.statementTimeout, "statement_timeout", value);
    if (key == "slots_per_user")
        return setPositive(c.slotsPerUser, "slots_per_user", value);
    if (key == "cache_mib")
        return setPositive(c.cacheMiB, "cache_mib", value);
    if (key == "clients")
        return setPositive(c.demoClients, "clients", value);
    // Anything unmatched is an error rather than ignored, so a misspelt key in the file stops
    // loading.
    return wire::fail("unknown setting \"" + key + "\"");
}

// Splits at the first '=', so the URL may itself contain '=': "2=sqlite:/two.sqlite" sets
// databases[2]. N is any int32 and the URL is not checked here. A repeated N, or N=1 after --db,
// replaces the earlier URL.
wire::Result<void> setPortDb(Config &c, const std::string &value) {
    auto eq = value.find('=');
    std::int32_t port = 0;
    if (eq == std::string::npos || !parseNumber(std::string_view(value).substr(0, eq), port))
        return wire::fail("--port-db wants N=URL, not \"" + value + "\"");
    c.databases[port] = value.substr(eq + 1);
    return {};
}

} // namespace

wire::Result<void> applyIni(Config &config, const std::string &text) {
    std::istringstream in(text);
    std::string line, section;
    int number = 0;
    // number counts every line read, blank and comment lines included, so error messages name the
    // line as it stands in the text.
    while (std::getline(in, line)) {
        ++number;
        std::string t = trim(line);
        // Only whole-line comments are recognised. A ';' or '#' later in a line stays in the
        // value, as in "sms_password = p=w;d".
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[') {
            if (t.back() != ']')
                return wire::fail("line " + std::to_string(number) + ": unclosed section");
            // The name is trimmed and lowercased, so "[ Port.2 ]" becomes "port.2". It stays in
            // force until the next header.
            section = lower(trim(std::string_view(t).substr(1, t.size() - 2)));
            continue;
        }
        // Only the first '=' splits, so the value may hold further '=' signs.
        auto eq = t.find('=');
        if (eq == std::string::npos)
            return wire::fail("line " + std::to_string(number) + ": expected key = value");
        std::string key = lower(trim(std::string_view(t).substr(0, eq)));
        std::string value = trim(std::string_view(t).substr(eq + 1));
        wire::Result<void> r;
        // Inside [port.N] only the key db is allowed, and N must parse whole as an int32 ("port.x"
        // fails). Every other section, and the lines before any header, go through setKey as if
        // they had no section.
        if (section.rfind("port.", 0) == 0) {
            std::int32_t port = 0;
            if (!parseNumber(std::string_view(section).substr(5), port))
                r = wire::fail("bad section [" + section + "]");
            else if (key != "db")
                r = wire::fail("unknown setting \"" + key + "\" in [" + section + "]");
            else
                config.databases[port] = value;
        } else {
            r = setKey(config, key, value);
        }
        // The first bad line ends parsing, but the settings from earlier lines stay applied to
        // config.
        if (!r)
            return wire::fail("line " + std::to_string(number) + ": " + r.error().message);
    }
    return {};
}

wire::Result<Config> loadConfig(const std::vector<std::string> &args,
                                const std::string &programDir) {
    Config config;
    std::vector<std::pair<std::string, std::string>> flags;
    // First pass: at most one bare word is taken as the command. Each "--name=value" or "--name
    // value" pair is queued, not applied, so the file can be read before any flag takes effect.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a.rfind("--", 0) != 0) {
            if (!config.command.empty())
                return wire::fail("unexpected argument \"" + a + "\"");
            config.command = a;
            continue;
        }
        std::string name = a.substr(2), value;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        } else if (i + 1 < args.size()) {
            // The next argument is consumed as the value even when it begins with "--".
            value = args[++i];
        } else {
            // A flag at the end with no value, such as a trailing "--threads", is an error.
            return wire::fail("--" + name + " needs a value");
        }
        flags.emplace_back(name, value);
    }
    // Only serve, init and demo pass. An empty command and an unknown word get different messages.
    if (config.command != "serve" && config.command != "init" && config.command != "demo")
        return wire::fail(config.command.empty() ? "no command given"
                                                 : "unknown command \"" + config.command + "\"");

    // When --config appears more than once, the last one names the file. A missing default file is
    // skipped, but a missing file named explicitly is an error.
    bool explicitConfig = false;
    config.configPath = programDir + "/qmserver.ini";
    for (const auto &[name, value] : flags)
        if (name == "config") {
            config.configPath = value;
            explicitConfig = true;
        }
    std::ifstream file(config.configPath, std::ios::binary);
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        if (auto r = applyIni(config, text.str()); !r)
            return wire::fail(config.configPath + ": " + r.error().message);
    } else if (explicitConfig) {
        return wire::fail("cannot read " + config.configPath);
    }

    // Second pass, after the file, so flags override file values. --db is short for port 1. The
    // listed names are turned from dashes to underscores (idle-timeout to idle_timeout) so setKey
    // treats them like INI keys. Keys left off the list, such as channel_key, cannot be given as
    // flags.
    for (const auto &[name, value] : flags) {
        wire::Result<void> r;
        if (name == "config")
            continue;
        if (name == "db")
            config.databases[1] = value;
        else if (name == "port-db")
            r = setPortDb(config, value);
        else if (name == "key" || name == "listen" || name == "threads" ||
                 name == "session-secret" || name == "idle-timeout" || name == "admin-password" ||
                 name == "session-secret-file" || name == "channel-key-file" ||
                 name == "statement-timeout" || name == "slots-per-user" || name == "cache-mib" ||
                 name == "max-body" || name == "sms-corp-id" || name == "sms-password" ||
                 name == "sms-max-chars" || name == "clients") {
            std::string key = name;
            std::replace(key.begin(), key.end(), '-', '_');
            r = setKey(config, key, value);
        } else
            r = wire::fail("unknown option --" + name);
        // Flag errors carry no prefix; the message from setKey or setPortDb is returned as it is.
        if (!r)
            return r.error();
    }
    return config;
}

// Printed for --help and after a configuration error. The defaults named here are written out by
// hand and are not taken from Config.
std::string usage() {
    return "usage: qmserver serve|init|demo [options]\n"
           "  --config PATH            settings file (default: qmserver.ini beside the program)\n"
           "  --listen HOST:PORT       address to listen on (default 127.0.0.1:9911)\n"
           "  --channel-key-file PATH  file holding the channel key (32 hex digits)\n"
           "  --session-secret-file PATH\n"
           "                           file holding the key of the session tokens, the same on\n"
           "                           every instance (default: random per start)\n"
           "  --key HEX32, --session-secret TEXT\n"
           "                           the same given on the command line, where every local\n"
           "                           user can read them in the process list: prefer the files\n"
           "  --idle-timeout SECONDS   idle time after which a session ends (default 3600)\n"
           "  --threads N              HTTP workers kept ready (default 64)\n"
           "  --max-body BYTES         largest request (default 64 MiB)\n"
           "  --db URL                 database of port 1 (sqlite:PATH or postgresql://USER@HOST/DB)\n"
           "  --port-db N=URL          database of port N\n"
           "  --admin-password TEXT    initial administrator password for init (default 807219)\n"
           "  --clients N              clients of the demo data set (default 3000)\n"
           "  --sms-corp-id TEXT       account of the SMS gateway /WSS/RidoziWS.asmx\n"
           "  --sms-password TEXT      its password (better kept in qmserver.ini: sms_password)\n"
           "  --sms-max-chars N        longest SMS text the gateway takes (default 500)\n"
           "  --statement-timeout SECONDS\n"
           "                           longest a statement may run before it is stopped (default 30)\n"
           "  --slots-per-user N       working slots one user may hold at once (default: half)\n"
           "  --cache-mib N            memory the statement caches may keep (default 64 MiB)\n";
}

} // namespace qm::app
