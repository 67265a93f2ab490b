/*
 * Checks loadConfig and applyIni. Covered are INI parsing with case-insensitive keys and [port.N]
 * sections, flags overriding the default file found in the given directory, secrets read from
 * files, and inputs that must be refused. kNoDir names a directory that does not exist, so those
 * tests run with no settings file at all. Files are written under the system temp directory and
 * left there.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/config.h"

namespace qm::app {
namespace {

const std::string kNoDir = "/nonexistent-qmserver-dir";

TEST(Config, FileThenFlags) {
    Config c;
    c.command = "serve";
    // Idle_Timeout shows keys are matched case-insensitively. "p=w;d" shows only the first '='
    // splits and a ';' inside a value is kept.
    ASSERT_TRUE(applyIni(c, "; comment\n"
                            "listen = 0.0.0.0:8000\n"
                            "channel_key = 00112233445566778899AABBCCDDEEFF\n"
                            "Idle_Timeout = 60\n"
                            "sms_corp_id = office01\n"
                            "sms_password = p=w;d\n"
                            "[port.1]\n"
                            "db = sqlite:/data/one.sqlite\n"
                            "[port.3]\n"
                            "db=sqlite:/data/three.sqlite\n"));
    EXPECT_EQ(c.host, "0.0.0.0");
    EXPECT_EQ(c.port, 8000);
    EXPECT_EQ(c.idleTimeout, 60);
    EXPECT_EQ(c.databases.at(3), "sqlite:/data/three.sqlite");
    EXPECT_EQ(c.smsCorpId, "office01");
    EXPECT_EQ(c.smsPassword, "p=w;d");

    auto dir = std::filesystem::temp_directory_path() / "qmserver_config_test";
    std::filesystem::create_directories(dir);
    // The file sets threads to 8 plus port 1. The flags set threads to 16 and add port 2, so file
    // and flags combine and the flag wins where both set a value.
    std::ofstream(dir / "qmserver.ini") << "threads = 8\n[port.1]\ndb = sqlite:/file.sqlite\n";
    auto loaded = loadConfig({"serve", "--threads", "16", "--port-db", "2=sqlite:/two.sqlite",
                              "--listen=127.0.0.1:0", "--sms-corp-id", "c1", "--sms-max-chars", "70"},
                             dir.string());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->threads, 16u); // the flag wins over the file
    EXPECT_EQ(loaded->databases.at(1), "sqlite:/file.sqlite");
    EXPECT_EQ(loaded->databases.at(2), "sqlite:/two.sqlite");
    // The inline "--listen=..." form is accepted, and port 0 passes validation.
    EXPECT_EQ(loaded->port, 0);
    EXPECT_EQ(loaded->smsCorpId, "c1");
    EXPECT_EQ(loaded->smsMaxChars, 70u);
}

TEST(Config, SecretsFromFiles) {
    auto dir = std::filesystem::temp_directory_path() / "qmserver_config_secrets";
    std::filesystem::create_directories(dir);
    // Leading blanks and the line break must be trimmed from the secret.
    std::ofstream(dir / "secret") << "  s3cret-of-the-tokens\n";
    std::ofstream(dir / "key") << "00112233445566778899AABBCCDDEEFF\n";
    std::ofstream(dir / "qmserver.ini") << "session_secret_file = " << (dir / "secret").string() << "\n";
    auto loaded = loadConfig({"serve", "--channel-key-file", (dir / "key").string()}, dir.string());
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->sessionSecret, "s3cret-of-the-tokens");
    EXPECT_EQ(loaded->channelKey, "00112233445566778899AABBCCDDEEFF");

    std::ofstream(dir / "empty") << "\n";
    std::ofstream(dir / "two") << "a\nb\n";
    // A blank-only file, a two-line file and a missing file each make loading fail.
    for (const char *file : {"empty", "two", "missing"}) {
        auto c = loadConfig({"serve", "--session-secret-file", (dir / file).string()}, kNoDir);
        EXPECT_FALSE(c) << file;
    }
}

// --db alone names port 1 and needs no settings file. demoClients keeps its 3000 default unless
// --clients is given.
TEST(Config, NeedsNoFileAndDbNamesPortOne) {
    auto c = loadConfig({"init", "--db", "sqlite:x.sqlite"}, kNoDir);
    ASSERT_TRUE(c) << c.error().message;
    EXPECT_EQ(c->databases.at(1), "sqlite:x.sqlite");
    EXPECT_EQ(c->demoClients, 3000);
    auto demo = loadConfig({"demo", "--db", "sqlite:x.sqlite", "--clients", "1000000"}, kNoDir);
    ASSERT_TRUE(demo) << demo.error().message;
    EXPECT_EQ(demo->demoClients, 1000000);
}

// In order, the cases are: no command, an unknown command, listen without a colon, port above
// 65535, zero threads, a non-numeric timeout, port-db without '=', an unknown flag, a flag without
// a value, zero limits, a missing explicit --config file, and a second bare word.
TEST(Config, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"run"},
        {"serve", "--listen", "9911"},
        {"serve", "--listen", "host:99999"},
        {"serve", "--threads", "0"},
        {"serve", "--idle-timeout", "soon"},
        {"serve", "--port-db", "sqlite:/x"},
        {"serve", "--bogus", "1"},
        {"serve", "--threads"},
        {"serve", "--sms-max-chars", "0"},
        {"demo", "--clients", "0"},
        {"serve", "--config", "/nonexistent/qmserver.ini"},
        {"serve", "init"},
    };
    for (const auto &args : cases) {
        auto c = loadConfig(args, kNoDir);
        std::string joined;
        for (const auto &a : args)
            joined += a + " ";
        EXPECT_FALSE(c) << joined;
    }
    Config c;
    // INI failures in order: a non-numeric port section, a key other than db in [port.N], a line
    // without '=', an unclosed header, and an unknown key.
    for (const char *bad : {"[port.x]\ndb=sqlite:/a\n", "[port.1]\nurl=sqlite:/a\n", "nokey\n",
                            "[open\n", "colour = red\n"})
        EXPECT_FALSE(applyIni(c, bad)) << bad;
}

} // namespace
} // namespace qm::app
