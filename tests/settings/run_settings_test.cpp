#include "settings/run_settings.h"
#include "commands/command_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libxml/xmlversion.h>
#include <unicode/uvernum.h>

#include "site/site_client.h"
#include "support/fetch_outcome.h"
#include "support/https_fixture.h"
#include "support/temporary_folder.h"

namespace folvanta {
namespace {

using variables = std::map<std::string, std::string>;
// Path to contents; no contents: the file exists but cannot be read.
using files = std::map<std::string, std::optional<std::string>>;

const build_defaults build{"https://built.example", "/build/ca.pem", "9.9"};

// A CA file's contents that pass the certificate check, told apart by `tag` (four letters).
std::string pem(const std::string& tag) {
  return "-----BEGIN CERTIFICATE-----\nMIIB" + tag + "\n-----END CERTIFICATE-----\n";
}
const std::string config_path = "/config/folvanta/config.toml";
const std::string hint = "\nTry 'folvanta --help' for more information.\n";

// Every case has these, unless it sets its own values for them.
const variables every_environment = {{"HOME", "/home/reader"}, {"XDG_CONFIG_HOME", "/config"}};
const files every_file = {{"/pems/flag.pem", pem("flag")}, {"/pems/variable.pem", pem("vari")},
                          {"/pems/file.pem", pem("file")}, {"/home/reader/ca.pem", pem("home")},
                          {"/build/ca.pem", pem("buil")},  {"/pems/locked.pem", std::nullopt}};

std::vector<const char*> argv_of(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"folvanta"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return argv;
}

std::variant<run_settings, early_exit> parse(const std::vector<std::string>& arguments,
                                             variables environment = {}, files contents = {}) {
  environment.insert(every_environment.begin(), every_environment.end());
  contents.insert(every_file.begin(), every_file.end());
  const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  const auto reader = [&](const std::string& path, std::size_t) -> file_read {
    const auto found = contents.find(path);
    if (found == contents.end()) return {};
    if (!found->second) return {file_read::outcome::unreadable, "Permission denied"};
    return {file_read::outcome::read, *found->second};
  };
  return parse_run_settings(argv_of(arguments), lookup, reader, build, command_syntaxes());
}

const std::string whole_file =
    "# every key\n"
    "site = \"https://file.example\"\n"
    "ca_file = \"/pems/file.pem\"\n"
    "download_dir = \"/books/file\"\n"
    "proxy = \"http://file.proxy:3128\"\n"
    "\n"
    "prefetch = false\n";
const variables all_variables = {{"FOLVANTA_SITE", "https://variable.example"},
                                 {"FOLVANTA_CA_FILE", "/pems/variable.pem"},
                                 {"FOLVANTA_DOWNLOAD_DIR", "/books/variable"},
                                 {"FOLVANTA_PROXY", "socks5h://variable.proxy:1080"}};
const std::vector<std::string> all_flags = {
    "--site",         "https://flag.example", "--ca-file",
    "/pems/flag.pem", "--download-dir",       "/books/flag",
    "--proxy",        "socks5://flag.proxy",  "--no-prefetch"};

struct settings_case {
  const char* name;
  std::vector<std::string> arguments;
  variables environment;
  files contents;
  std::string origin;
  std::string ca_certificates;
  std::string download_dir;
  std::string proxy;
  bool prefetch;
};

TEST(RunSettings, FlagOverVariableOverFileOverTheBuild) {
  const settings_case cases[] = {
      {"nothing given: the build's site with the build's CA",
       {},
       {},
       {},
       "https://built.example",
       pem("buil"),
       "",
       "",
       true},
      {"the config file",
       {},
       {},
       {{config_path, whole_file}},
       "https://file.example",
       pem("file"),
       "/books/file",
       "http://file.proxy:3128",
       false},
      {"variables over the file",
       {},
       all_variables,
       {{config_path, whole_file}},
       "https://variable.example",
       pem("vari"),
       "/books/variable",
       "socks5h://variable.proxy:1080",
       false},
      {"flags over variables",
       all_flags,
       all_variables,
       {{config_path, whole_file}},
       "https://flag.example",
       pem("flag"),
       "/books/flag",
       "socks5://flag.proxy",
       false},
      {"each setting from a different source",
       {"--site", "https://flag.example"},
       {{"FOLVANTA_CA_FILE", "/pems/variable.pem"}},
       {{config_path, "download_dir = \"/books/file\"\nproxy = \"https://file.proxy\""}},
       "https://flag.example",
       pem("vari"),
       "/books/file",
       "https://file.proxy",
       true},
      {"another site without a CA file: the system's trust store",
       {"--site", "https://mirror.example"},
       {},
       {},
       "https://mirror.example",
       "",
       "",
       "",
       true},
      {"the build's site given again keeps the build's CA",
       {"--site", "HTTPS://Built.Example/"},
       {},
       {},
       "https://built.example",
       pem("buil"),
       "",
       "",
       true},
      {"the build's site with another CA file",
       {"--ca-file", "/pems/flag.pem"},
       {},
       {},
       "https://built.example",
       pem("flag"),
       "",
       "",
       true},
      {"a trailing slash dropped, scheme and host in lower case, the port kept",
       {"--site", "HTTPS://Mirror.Example:8443/"},
       {},
       {},
       "https://mirror.example:8443",
       "",
       "",
       "",
       true},
      {"an IPv6 host",
       {"--site", "https://[::1]:8443"},
       {},
       {},
       "https://[::1]:8443",
       "",
       "",
       "",
       true},
      {"an empty variable counts as unset",
       {},
       {{"FOLVANTA_SITE", ""}},
       {{config_path, "site = \"https://file.example\""}},
       "https://file.example",
       "",
       "",
       "",
       true},
      {"a bad value under a flag is not used",
       {"--site", "https://flag.example"},
       {{"FOLVANTA_SITE", "http://bad.example"}},
       {{config_path, "site = \"ftp://bad.example\""}},
       "https://flag.example",
       "",
       "",
       "",
       true},
      {"the last of a repeated option wins",
       {"--site", "https://first.example", "--site=https://last.example"},
       {},
       {},
       "https://last.example",
       "",
       "",
       "",
       true},
      {"--config replaces the default file, which is not read then",
       {"--config", "/elsewhere.toml"},
       {},
       {{config_path, "not TOML ["}, {"/elsewhere.toml", "site = \"https://elsewhere.example\""}},
       "https://elsewhere.example",
       "",
       "",
       "",
       true},
      {"no XDG_CONFIG_HOME: ~/.config",
       {},
       {{"XDG_CONFIG_HOME", ""}},
       {{config_path, "not TOML ["},
        {"/home/reader/.config/folvanta/config.toml", "proxy = \"http://home.proxy\""}},
       "https://built.example",
       pem("buil"),
       "",
       "http://home.proxy",
       true},
      {"~/ in the file's paths is the home folder",
       {},
       {},
       {{config_path, "ca_file = \"~/ca.pem\"\ndownload_dir = \"~/小说\""}},
       "https://built.example",
       pem("home"),
       "/home/reader/小说",
       "",
       true},
      {"prefetch on in the file, off by the flag",
       {"--no-prefetch"},
       {},
       {{config_path, "prefetch = true"}},
       "https://built.example",
       pem("buil"),
       "",
       "",
       false},
      {"an empty file",
       {},
       {},
       {{config_path, ""}},
       "https://built.example",
       pem("buil"),
       "",
       "",
       true},
      {"relative paths in the config file are taken from the file's folder",
       {},
       {},
       {{config_path, "ca_file = \"certs/ca.pem\"\ndownload_dir = \"../小说\""},
        {"/config/folvanta/certs/ca.pem", pem("near")}},
       "https://built.example",
       pem("near"),
       "/config/folvanta/../小说",
       "",
       true},
      {"relative paths from a flag or a variable are the shell's business",
       {"--download-dir", "books"},
       {{"FOLVANTA_CA_FILE", "ca.pem"}},
       {{config_path, "download_dir = \"elsewhere\""}, {"ca.pem", pem("here")}},
       "https://built.example",
       pem("here"),
       "books",
       "",
       true},
      {"~ alone is the home folder",
       {},
       {},
       {{config_path, "download_dir = \"~\""}},
       "https://built.example",
       pem("buil"),
       "/home/reader",
       "",
       true},
      {"a CA bundle with text and other blocks around a certificate",
       {"--ca-file", "/pems/bundle.pem"},
       {},
       {{"/pems/bundle.pem",
         "# Bundle\n-----BEGIN X509 CRL-----\nMIIB\n-----END X509 CRL-----\n" + pem("bund")}},
       "https://built.example",
       "# Bundle\n-----BEGIN X509 CRL-----\nMIIB\n-----END X509 CRL-----\n" + pem("bund"),
       "",
       "",
       true},
      {"a user name and password in the proxy",
       {"--proxy", "http://reader:secret@proxy.example:3128/"},
       {},
       {},
       "https://built.example",
       pem("buil"),
       "",
       "http://reader:secret@proxy.example:3128/",
       true},
  };
  for (const settings_case& c : cases) {
    const auto parsed = parse(c.arguments, c.environment, c.contents);
    const auto* exit = std::get_if<early_exit>(&parsed);
    ASSERT_EQ(exit, nullptr) << c.name << ": " << exit->text;
    const run_settings& settings = std::get<run_settings>(parsed);
    EXPECT_EQ(settings.site.origin, c.origin) << c.name;
    EXPECT_EQ(settings.site.ca_certificates, c.ca_certificates) << c.name;
    EXPECT_EQ(settings.download_dir, c.download_dir) << c.name;
    EXPECT_EQ(settings.site.proxy, c.proxy) << c.name;
    EXPECT_EQ(settings.site.prefetch, c.prefetch) << c.name;
    EXPECT_EQ(settings.site.user_agent, default_user_agent) << c.name;
  }
}

TEST(RunSettings, EpubAndItsScriptByFlagOverVariableOverFile) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    variables environment;
    files contents;
    bool epub;
    std::string chinese = "";
  } cases[] = {
      {"nothing given", {}, {}, {}, false},
      {"the file", {}, {}, {{config_path, "epub = true"}}, true},
      {"a variable of 0 over the file",
       {},
       {{"FOLVANTA_EPUB", "0"}},
       {{config_path, "epub = true"}},
       false},
      {"an empty variable is unset",
       {},
       {{"FOLVANTA_EPUB", ""}, {"FOLVANTA_EPUB_CHINESE", ""}},
       {{config_path, "epub = true\nepub_chinese = \"s2tw\""}},
       true,
       "s2tw"},
      {"the variable",
       {},
       {{"FOLVANTA_EPUB", "1"}, {"FOLVANTA_EPUB_CHINESE", "t2s"}},
       {{config_path, "epub = false\nepub_chinese = \"s2tw\""}},
       true,
       "t2s"},
      {"the flag over both",
       {"--epub", "--epub-chinese", "s2hk"},
       {{"FOLVANTA_EPUB", "0"}, {"FOLVANTA_EPUB_CHINESE", "t2s"}},
       {{config_path, "epub = false\nepub_chinese = \"s2tw\""}},
       true,
       "s2hk"},
      {"the flag after a command",
       {"get", "/post/1.html", "--epub", "--epub-chinese=s2t"},
       {},
       {},
       true,
       "s2t"},
      {"the script without --epub is kept, and changes nothing",
       {"--epub-chinese", "hk2s"},
       {},
       {},
       false,
       "hk2s"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.arguments, c.environment, c.contents);
    const auto* exit = std::get_if<early_exit>(&parsed);
    ASSERT_EQ(exit, nullptr) << c.name << ": " << exit->text;
    EXPECT_EQ(std::get<run_settings>(parsed).epub, c.epub) << c.name;
    EXPECT_EQ(std::get<run_settings>(parsed).epub_chinese, c.chinese) << c.name;
  }
}

TEST(RunSettings, LibraryByFlagOverVariableOverFileElseTheDataFolder) {
  const std::string in_data = "/home/reader/.local/share/folvanta/library.sqlite3";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    variables environment;
    files contents;
    std::string library;  // empty: off
  } cases[] = {
      {"nothing given", {}, {}, {}, in_data},
      {"the data folder", {}, {{"XDG_DATA_HOME", "/data"}}, {}, "/data/folvanta/library.sqlite3"},
      {"no home", {}, {{"HOME", ""}}, {}, ""},
      {"the file, beside it",
       {},
       {},
       {{config_path, "library = \"books.sqlite3\""}},
       "/config/folvanta/books.sqlite3"},
      {"the file turns it off", {}, {}, {{config_path, "library = false"}}, ""},
      {"true in the file is the default", {}, {}, {{config_path, "library = true"}}, in_data},
      {"the variable over the file",
       {},
       {{"FOLVANTA_LIBRARY", "/v.sqlite3"}},
       {{config_path, "library = false"}},
       "/v.sqlite3"},
      {"an empty variable turns it off",
       {},
       {{"FOLVANTA_LIBRARY", ""}},
       {{config_path, "library = \"/f.sqlite3\""}},
       ""},
      {"the flag over both",
       {"library", "--library", "/flag.sqlite3"},
       {{"FOLVANTA_LIBRARY", ""}},
       {},
       "/flag.sqlite3"},
      {"--no-library over both",
       {"--no-library"},
       {{"FOLVANTA_LIBRARY", "/v.sqlite3"}},
       {{config_path, "library = \"/f.sqlite3\""}},
       ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.arguments, c.environment, c.contents);
    const auto* exit = std::get_if<early_exit>(&parsed);
    ASSERT_EQ(exit, nullptr) << c.name << ": " << exit->text;
    EXPECT_EQ(std::get<run_settings>(parsed).library, c.library) << c.name;
  }
}

struct refusal_case {
  const char* name;
  std::vector<std::string> arguments;
  variables environment;
  files contents;
  std::string line;  // after "folvanta: ", before the hint
};

TEST(RunSettings, ABadSettingIsOneLineAndStatus2) {
  const refusal_case cases[] = {
      {"both library flags",
       {"--library", "/a", "--no-library"},
       {},
       {},
       "--library and --no-library cannot be used together"},
      {"an empty library in the file",
       {},
       {},
       {{config_path, "library = \"\""}},
       config_path + ":1: library: '': must not be empty (false turns the library off)"},
      {"unknown option", {"--bogus"}, {}, {}, "The following argument was not expected: --bogus"},
      {"stray argument",
       {"mirror.example"},
       {},
       {},
       "The following argument was not expected: mirror.example"},
      {"missing value", {"--site"}, {}, {}, "--site: 1 required ORIGIN missing"},
      {"a value for the flag",
       {"--no-prefetch=false"},
       {},
       {},
       "no-prefetch was given a disallowed flag override"},
      {"empty value", {"--download-dir", ""}, {}, {}, "--download-dir: '': must not be empty"},
      {"http origin",
       {"--site", "http://mirror.example"},
       {},
       {},
       "--site: 'http://mirror.example': the origin must be https://host[:port]"},
      {"origin with a path",
       {"--site", "https://mirror.example/books"},
       {},
       {},
       "--site: 'https://mirror.example/books': must not have a path"},
      {"bad origin in a variable",
       {},
       {{"FOLVANTA_SITE", "mirror.example"}},
       {},
       "FOLVANTA_SITE: 'mirror.example': the origin must be https://host[:port]"},
      {"bad origin in the file",
       {},
       {},
       {{config_path, "\nsite = \"https://mirror.example?a=1\""}},
       config_path + ":2: site: 'https://mirror.example?a=1': must not have a query"},
      {"a control character is shown, not written",
       {},
       {{"FOLVANTA_SITE", "http://a\nb"}},
       {},
       "FOLVANTA_SITE: 'http://a\\x0Ab': the origin must be https://host[:port]"},
      {"bad proxy scheme",
       {"--proxy", "socks4://proxy.example"},
       {},
       {},
       "--proxy: 'socks4://proxy.example': the proxy must begin with http://, https://, "
       "socks5:// or socks5h://"},
      {"proxy without a scheme",
       {},
       {{"FOLVANTA_PROXY", "proxy.example:3128"}},
       {},
       "FOLVANTA_PROXY: 'proxy.example:3128': the proxy must begin with http://, https://, "
       "socks5:// or socks5h://"},
      {"proxy without a host",
       {},
       {},
       {{config_path, "proxy = \"socks5h://:1080\""}},
       config_path + ":1: proxy: 'socks5h://:1080': has no host"},
      {"missing CA file",
       {"--ca-file", "/pems/missing.pem"},
       {},
       {},
       "--ca-file: '/pems/missing.pem': no such file"},
      {"unreadable CA file",
       {},
       {{"FOLVANTA_CA_FILE", "/pems/locked.pem"}},
       {},
       "FOLVANTA_CA_FILE: '/pems/locked.pem': cannot read: Permission denied"},
      {"a CA file without a certificate",
       {"--ca-file", "/pems/junk.pem"},
       {},
       {{"/pems/junk.pem", "not a certificate"}},
       "--ca-file: '/pems/junk.pem': holds no PEM certificate"},
      {"a CA file with a key but no certificate",
       {"--ca-file", "/pems/key.pem"},
       {},
       {{"/pems/key.pem", "-----BEGIN PRIVATE KEY-----\nMIIB\n-----END PRIVATE KEY-----\n"}},
       "--ca-file: '/pems/key.pem': holds no PEM certificate"},
      {"a certificate that is no base64",
       {"--ca-file", "/pems/broken.pem"},
       {},
       {{"/pems/broken.pem", "-----BEGIN CERTIFICATE-----\nMII*\n-----END CERTIFICATE-----\n"}},
       "--ca-file: '/pems/broken.pem': holds no PEM certificate"},
      {"a certificate never ended",
       {"--ca-file", "/pems/cut.pem"},
       {},
       {{"/pems/cut.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n"}},
       "--ca-file: '/pems/cut.pem': holds no PEM certificate"},
      {"the build's CA file cannot be read",
       {},
       {},
       {{"/build/ca.pem", std::nullopt}},
       "the build's CA file: '/build/ca.pem': cannot read: Permission denied"},
      {"~ with no home folder",
       {},
       {{"HOME", ""}},
       {{config_path, "\ndownload_dir = \"~/小说\""}},
       config_path + ":2: download_dir: '~/小说': no home folder is known to put in place of ~"},
      {"the proxy's password is never shown",
       {},
       {{"FOLVANTA_PROXY", "http://alice:s3cret@proxy:99999"}},
       {},
       "FOLVANTA_PROXY: 'http://***@proxy:99999': port number was not a decimal number between 0 "
       "and 65535"},
      {"nor without a scheme",
       {"--proxy", "alice:s3cret@proxy:3128"},
       {},
       {},
       "--proxy: '***@proxy:3128': the proxy must begin with http://, https://, socks5:// or "
       "socks5h://"},
      {"nor in the file",
       {},
       {},
       {{config_path, "proxy = \"socks5h://bob:p@ss/w@:1080\""}},
       config_path + ":1: proxy: 'socks5h://***@:1080': must not have a path"},
      {"nor in an argument the parser did not expect",
       {"--proxi", "http://alice:s3cret@proxy:3128"},
       {},
       {},
       "The following arguments were not expected: http://***@proxy:3128 --proxi"},
      {"nor the site's",
       {"--site", "https://u:p@mirror.example"},
       {},
       {},
       "--site: 'https://***@mirror.example': must not have a user name"},
      {"missing --config file",
       {"--config", "/missing.toml"},
       {},
       {},
       "/missing.toml: the config file does not exist"},
      {"unreadable config file",
       {},
       {},
       {{config_path, std::nullopt}},
       config_path + ": cannot read the config file: Permission denied"},
      {"TOML without a value",
       {},
       {},
       {{config_path, "# settings\nsite =\n"}},
       config_path + ":2: Error while parsing key-value pair: expected value, saw '\\n'"},
      {"TOML string never closed",
       {},
       {},
       {{config_path, "\n\nproxy = \"http://p\n"}},
       config_path + ":3: Error while parsing string: unescaped control characters other than "
                     "TAB (U+0009) are explicitly prohibited"},
      {"TOML key given twice",
       {},
       {},
       {{config_path, "site = \"https://a.example\"\nsite = \"https://b.example\""}},
       config_path + ":2: Error while parsing key-value pair: cannot redefine existing string "
                     "'site'"},
      {"not UTF-8",
       {},
       {},
       {{config_path, "download_dir = \"/books/\xFF\""}},
       config_path + ":1: Encountered invalid utf-8 sequence"},
      {"unknown key, the first in the file",
       {},
       {},
       {{config_path, "site = \"https://a.example\"\n\nsites = 1\nzzz = 2\naaa = 3"}},
       config_path +
           ":3: unknown key 'sites' (the keys are site, ca_file, download_dir, proxy, "
           "layout, prefetch, epub, epub_rar_7z, epub_chinese, library, retries, retry_wait_max, "
           "limit_rate, sleep_requests and jobs)"},
      {"a table is an unknown key",
       {},
       {},
       {{config_path, "[folvanta]\nsite = \"https://a.example\""}},
       config_path +
           ":1: unknown key 'folvanta' (the keys are site, ca_file, download_dir, proxy, "
           "layout, prefetch, epub, epub_rar_7z, epub_chinese, library, retries, retry_wait_max, "
           "limit_rate, sleep_requests and jobs)"},
      {"a number for the site",
       {},
       {},
       {{config_path, "site = 8443"}},
       config_path + ":1: site must be a string, not an integer"},
      {"a list for the proxy",
       {},
       {},
       {{config_path, "proxy = [\"http://p\"]"}},
       config_path + ":1: proxy must be a string, not an array"},
      {"text for prefetch",
       {},
       {},
       {{config_path, "prefetch = \"no\""}},
       config_path + ":1: prefetch must be true or false, not a string"},
      {"a number for prefetch",
       {},
       {},
       {{config_path, "prefetch = 0"}},
       config_path + ":1: prefetch must be true or false, not an integer"},
      {"text for epub",
       {},
       {},
       {{config_path, "epub = \"true\""}},
       config_path + ":1: epub must be true or false, not a string"},
      {"FOLVANTA_EPUB other than 1 or 0",
       {},
       {{"FOLVANTA_EPUB", "yes"}},
       {},
       "FOLVANTA_EPUB: 'yes': must be 1 or 0"},
      {"an unknown script conversion",
       {"--epub", "--epub-chinese", "s2x"},
       {},
       {},
       "--epub-chinese: 's2x': unknown OpenCC configuration (one of s2t, t2s, s2tw, tw2s, s2hk, "
       "hk2s, s2twp, tw2sp, t2tw, tw2t, t2hk, hk2t)"},
      {"a script conversion in the file that is no configuration",
       {},
       {},
       {{config_path, "epub = true\nepub_chinese = \"s2t.json\""}},
       config_path + ":2: epub_chinese: 's2t.json': unknown OpenCC configuration (one of s2t, t2s, "
                     "s2tw, tw2s, s2hk, hk2s, s2twp, tw2sp, t2tw, tw2t, t2hk, hk2t)"},
      {"empty text in the file",
       {},
       {},
       {{config_path, "download_dir = \"\""}},
       config_path + ":1: download_dir: '': must not be empty"},
      {"a broken file is refused even when flags give everything",
       all_flags,
       {},
       {{config_path, "prefetch = yes"}},
       config_path + ":1: Error while parsing value: could not determine value type"},
      {"a key of 40,000 dotted parts, refused before toml++ recurses into it",
       {},
       {},
       {{config_path, "prefetch = true\n" + std::string("a") +
                          [] {
                            std::string parts;
                            for (int i = 0; i < 40000; ++i) parts += ".a";
                            return parts;
                          }() +
                          " = 1\n"}},
       config_path + ":2: a key or table header has more than 64 dotted parts"},
  };
  for (const refusal_case& c : cases) {
    const auto parsed = parse(c.arguments, c.environment, c.contents);
    const auto* exit = std::get_if<early_exit>(&parsed);
    ASSERT_NE(exit, nullptr) << c.name;
    EXPECT_EQ(exit->status, 2) << c.name;
    EXPECT_EQ(exit->text, "folvanta: " + c.line + hint) << c.name;
  }
}

TEST(RunSettings, HelpAndVersionGoToStandardOutputWithStatus0) {
  // Even with a bad variable and a broken config file: they are not read then.
  const variables bad = {{"FOLVANTA_SITE", "http://bad.example"}};
  const files broken = {{config_path, "not TOML ["}};
  for (const char* flag : {"--help", "-h"}) {
    const auto parsed = parse({flag, "--bogus"}, bad, broken);
    ASSERT_TRUE(std::holds_alternative<early_exit>(parsed)) << flag;
    const early_exit& help = std::get<early_exit>(parsed);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.text.find("Usage: folvanta [OPTIONS] [SUBCOMMAND]\n"), help.text.npos)
        << help.text;
    EXPECT_NE(help.text.find("The built-in site is https://built.example,"), help.text.npos);
    EXPECT_NE(help.text.find("~/.config/folvanta/config.toml"), help.text.npos);
    EXPECT_TRUE(help.text.ends_with("\n"));
  }

  const auto parsed = parse({"--version"}, bad, broken);
  ASSERT_TRUE(std::holds_alternative<early_exit>(parsed));
  const early_exit& version = std::get<early_exit>(parsed);
  EXPECT_EQ(version.status, 0);
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  std::string tls = curl->ssl_version;
  tls[tls.find('/')] = ' ';
  EXPECT_EQ(version.text,
            "folvanta 9.9\n"
            "built for https://built.example\n"
            "libcurl " +
                std::string(curl->version) + "\n" + tls +
                "\n"
                "libxml2 " LIBXML_DOTTED_VERSION
                "\n"
                "ICU " U_ICU_VERSION "\n");
  EXPECT_TRUE(tls.starts_with("OpenSSL 3.")) << tls;
}

TEST(RunSettings, TheConfigFileIsLookedForInTheConfigFolder) {
  struct location_case {
    variables environment;
    std::optional<std::string> path;
  };
  const location_case cases[] = {
      {{{"XDG_CONFIG_HOME", "/xdg"}, {"HOME", "/home/r"}}, "/xdg/folvanta/config.toml"},
      {{{"XDG_CONFIG_HOME", "/xdg/"}, {"HOME", "/home/r"}}, "/xdg/folvanta/config.toml"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/r"}}, "/home/r/.config/folvanta/config.toml"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/r"}},
       "/home/r/.config/folvanta/config.toml"},
      {{{"HOME", "/home/r"}}, "/home/r/.config/folvanta/config.toml"},
      {{{"HOME", ""}}, std::nullopt},
      {{}, std::nullopt},
      {{{"APPDATA", "/appdata"}, {"USERPROFILE", "/profile"}}, std::nullopt},
  };
  for (const location_case& c : cases) {
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(config_file_location(lookup), c.path);
  }
}

// The real reader on real files, in a temporary home folder.
class RunSettingsOnDisk : public ::testing::Test {
 protected:
  std::variant<run_settings, early_exit> parse(const std::vector<std::string>& arguments) {
    const auto lookup = [this](const std::string& name) -> std::optional<std::string> {
      if (name == "HOME") return home.path().string();
      return std::nullopt;
    };
    return parse_run_settings(argv_of(arguments), lookup, read_text_file,
                              {build.origin, "", build.version}, command_syntaxes());
  }
  void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string refusal(const std::vector<std::string>& arguments) {
    const auto parsed = parse(arguments);
    const auto* exit = std::get_if<early_exit>(&parsed);
    if (exit == nullptr) return "(accepted)";
    EXPECT_EQ(exit->status, 2);
    EXPECT_TRUE(exit->text.ends_with(hint));
    return exit->text.substr(0, exit->text.find('\n'));
  }

  testing::temporary_folder home;
  std::filesystem::path config = home.path() / ".config" / "folvanta" / "config.toml";
};

TEST_F(RunSettingsOnDisk, AMissingFileIsNormalAndAPresentOneIsRead) {
  auto parsed = parse({});
  ASSERT_TRUE(std::holds_alternative<run_settings>(parsed));
  EXPECT_EQ(std::get<run_settings>(parsed).site.origin, build.origin);

  write(home.path() / "ca.pem", pem("home"));
  write(config, "site = \"https://mirror.example\"\nca_file = \"~/ca.pem\"\n");
  parsed = parse({});
  ASSERT_TRUE(std::holds_alternative<run_settings>(parsed)) << std::get<early_exit>(parsed).text;
  EXPECT_EQ(std::get<run_settings>(parsed).site.origin, "https://mirror.example");
  EXPECT_EQ(std::get<run_settings>(parsed).site.ca_certificates, pem("home"));
}

TEST_F(RunSettingsOnDisk, FilesThatCannotBeReadAreRefused) {
  std::filesystem::create_directories(config);  // a folder where the file should be
  EXPECT_EQ(refusal({}),
            "folvanta: " + config.string() + ": cannot read the config file: it is a folder");
  EXPECT_EQ(refusal({"--config", home.path().string()}),
            "folvanta: " + home.path().string() + ": cannot read the config file: it is a folder");
  EXPECT_EQ(
      refusal({"--config", (home.path() / "none.toml").string()}),
      "folvanta: " + (home.path() / "none.toml").string() + ": the config file does not exist");
  EXPECT_EQ(refusal({"--config", "/"}), "folvanta: /: cannot read the config file: it is a folder");
  std::filesystem::remove(config);

  const std::filesystem::path locked = home.path() / "locked.toml";
  write(locked, "site = \"https://mirror.example\"\n");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  if (geteuid() != 0) {  // permissions do not stop the superuser
    EXPECT_EQ(refusal({"--config", locked.string()}),
              "folvanta: " + locked.string() + ": cannot read the config file: Permission denied");
    EXPECT_EQ(refusal({"--ca-file", locked.string()}),
              "folvanta: --ca-file: '" + locked.string() + "': cannot read: Permission denied");
  }
  EXPECT_EQ(refusal({"--ca-file", home.path().string()}),
            "folvanta: --ca-file: '" + home.path().string() + "': cannot read: it is a folder");
}

TEST_F(RunSettingsOnDisk, SettingsFilesMustBeRegularFilesWithinTheirLimits) {
  const std::filesystem::path fifo = home.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // read, it would wait for a writer for ever
  EXPECT_EQ(
      refusal({"--config", fifo.string()}),
      "folvanta: " + fifo.string() + ": cannot read the config file: it is not a regular file");
  EXPECT_EQ(refusal({"--ca-file", fifo.string()}),
            "folvanta: --ca-file: '" + fifo.string() + "': cannot read: it is not a regular file");
  EXPECT_EQ(refusal({"--ca-file", "/dev/zero"}),
            "folvanta: --ca-file: '/dev/zero': cannot read: it is not a regular file");

  // At the limit is read; a byte more is refused.
  write(config, "# " + std::string(config_file_limit - 3, 'x') + "\n");
  EXPECT_EQ(refusal({}), "(accepted)");
  write(config, "# " + std::string(config_file_limit - 2, 'x') + "\n");
  EXPECT_EQ(refusal({}), "folvanta: " + config.string() +
                             ": cannot read the config file: it is larger than 1 MiB");
  std::filesystem::remove(config);
  const std::filesystem::path big_ca = home.path() / "big.pem";
  write(big_ca, pem("bigg") + std::string(ca_file_limit - pem("bigg").size(), '\n'));
  EXPECT_EQ(refusal({"--ca-file", big_ca.string()}), "(accepted)");
  write(big_ca, pem("bigg") + std::string(ca_file_limit - pem("bigg").size() + 1, '\n'));
  EXPECT_EQ(
      refusal({"--ca-file", big_ca.string()}),
      "folvanta: --ca-file: '" + big_ca.string() + "': cannot read: it is larger than 10 MiB");

  // A symbolic link to a regular file is followed.
  const std::filesystem::path real = home.path() / "real.toml";
  write(real, "site = \"https://linked.example\"\n");
  std::filesystem::create_directories(config.parent_path());
  std::filesystem::create_symlink(real, config);
  const auto parsed = parse({});
  ASSERT_TRUE(std::holds_alternative<run_settings>(parsed)) << std::get<early_exit>(parsed).text;
  EXPECT_EQ(std::get<run_settings>(parsed).site.origin, "https://linked.example");
}

TEST_F(RunSettingsOnDisk, RelativePathsInTheConfigFileStartFromItsFolder) {
  write(config.parent_path() / "ca.pem", pem("near"));
  write(config, "ca_file = \"ca.pem\"\ndownload_dir = \"books\"\n");
  const auto parsed = parse({});
  ASSERT_TRUE(std::holds_alternative<run_settings>(parsed)) << std::get<early_exit>(parsed).text;
  EXPECT_EQ(std::get<run_settings>(parsed).site.ca_certificates, pem("near"));
  EXPECT_EQ(std::get<run_settings>(parsed).download_dir, (config.parent_path() / "books").string());
}

// What was checked at the start is what is trusted: the file is not read again when a connection
// is made, so it cannot be swapped in between.
TEST_F(RunSettingsOnDisk, TheCaFileIsReadOnceAndItsCertificatesTrusted) {
  testing::https_fixture server;
  server.serve_page("/", "首页");
  const std::filesystem::path ca = home.path() / "site-ca.pem";
  write(ca, server.ca_certificates());
  const auto parsed = parse({"--site", server.origin(), "--ca-file", ca.string()});
  ASSERT_TRUE(std::holds_alternative<run_settings>(parsed)) << std::get<early_exit>(parsed).text;
  const testing::https_fixture stranger;
  write(ca, stranger.ca_certificates());

  site_client site(std::get<run_settings>(parsed).site);
  EXPECT_EQ(testing::text_of(site.fetch_page(server.origin() + "/")), "首页");
}

}  // namespace
}  // namespace folvanta
