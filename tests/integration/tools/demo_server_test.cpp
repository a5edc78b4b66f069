// kavex-demo-server, run as a child process on a free loopback port with a
// data folder of the test's own: every endpoint the program talks to, the
// game page's parameters against the real loader digest, the statistics log,
// the automatic guest login, and paths that must not reach any file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Compression.h"
#include "common/Digest.h"
#include "platform/FileCodec.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// The paths join build-time macros to literals by string-literal concatenation: the server and
// signed loader come from the build, the site folder from the sources.
const fs::path kServer = KAVEX_BINARY_DIR "/kavex-demo-server";
const fs::path kSignedLoader = KAVEX_BINARY_DIR "/demo/loader/kavex3d.lod";
const fs::path kSite = KAVEX_SOURCE_DIR "/demo/site";

// Binary mode keeps bytes exact for comparison with downloaded bodies; a file that does not exist
// yet reads as an empty string, which the port poll relies on.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Hex text of the file's digest, 32 characters as the game-page test asserts.
std::string DigestOf(const fs::path& path) {
    return kavex::DigestText(kavex::FileDigest(kavex::String::FromUtf8(path.string()))).ToUtf8();
}

// One server process; stopped with SIGTERM like `make demo` stops it.
class DemoServer {
public:
    // `prepare` may change the data folder before the server starts.
    explicit DemoServer(std::vector<std::string> extra = {},
                        const std::function<void(const fs::path&)>& prepare = nullptr) {
        // Each server gets its own temporary folder; its data folder holds a copy of the signed
        // loader and a one-line file served as the program "kavex".
        mFolder = kavex::test::MakeTempDir("demo-server");
        mData = mFolder / "data";
        fs::create_directories(mData);
        fs::copy_file(kSignedLoader, mData / "kavex3d.lod");
        WriteText(mData / "kavex", "the program file of this test\n");
        // prepare runs before the fork, so the server sees the changed data folder from its first
        // request.
        if (prepare) prepare(mData);
        mOutput = mFolder / "server.out";
        // Port 0 lets the server take a free port, which it announces on its standard output.
        std::vector<std::string> arguments = {kServer.string(), "--port", "0", "--data", mData.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The parent's id is taken before fork so the child can tell whether the parent died
        // before the death signal was armed; then no signal would come, so the child quits with
        // 127.
        const pid_t parent = getpid();
        mPid = fork();
        if (mPid == 0) {
            // The server ends with the test process, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            // Standard output goes to server.out, where the constructor looks for the listening
            // line and Output reads.
            FILE* out = std::freopen(mOutput.c_str(), "w", stdout);
            (void)out;
            std::vector<char*> argv;
            // argv points into the strings of arguments, which stay alive until execv replaces the
            // child's image.
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv failed; _exit skips the exit handlers and destructors the
            // child inherited from the test process.
            _exit(127);
        }
        const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+)/)");
        for (int i = 0; i < 200 && mPort == 0; ++i) {
            std::smatch match;
            std::string text = ReadText(mOutput);
            if (std::regex_search(text, match, listening)) mPort = std::stoi(match[1]);
            else std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~DemoServer() {
        // With mPid at -1, fork failed and there is nothing to stop.
        if (mPid <= 0) return;
        kill(mPid, SIGTERM);
        // A server that does not stop on the request is killed: a test never
        // waits for its child without a bound.
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            // waitpid with WNOHANG returns 0 while the child runs and nonzero once it is reaped or
            // the wait fails, giving the server about 5 seconds to stop.
            if (waitpid(mPid, &status, WNOHANG) != 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        kill(mPid, SIGKILL);
        // After SIGKILL the blocking wait is bounded, since the child cannot ignore that signal.
        waitpid(mPid, &status, 0);
    }
    int Port() const { return mPort; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(mPort); }
    const fs::path& Data() const { return mData; }
    const fs::path& Folder() const { return mFolder; }
    std::string Output() const { return ReadText(mOutput); }
    // waitpid with WNOHANG returns 0 only for a child still running; a child that has ended is
    // reaped by this call.
    bool Alive() const { return mPid > 0 && waitpid(mPid, nullptr, WNOHANG) == 0; }

    httplib::Result Get(const std::string& target) const {
        // A new client per request; a failed connection gives a Result that tests as false.
        httplib::Client client("127.0.0.1", mPort);
        // Paths are sent exactly as written, dots and percent signs included.
        client.set_url_encode(false);
        return client.Get(target.c_str());
    }

private:
    fs::path mFolder;
    fs::path mData;
    fs::path mOutput;
    pid_t mPid = -1;
    int mPort = 0;
};

std::map<std::string, std::string> Params(const std::string& page) {
    // Collects each param tag with name before value, exactly as the pattern spells it; a name
    // that appears twice keeps its last value.
    std::map<std::string, std::string> params;
    const std::regex param(R"re(<param name="([^"]*)" value="([^"]*)">)re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), param); it != std::sregex_iterator(); ++it) {
        params[(*it)[1]] = (*it)[2];
    }
    return params;
}

TEST(DemoServerTest, EveryEndpointAnswers) {
    DemoServer server;
    ASSERT_NE(server.Port(), 0) << server.Output();
    struct Case {
        const char* target;
        int status;
        const char* contains;
    };
    // An empty "contains" always matches, since find of an empty string returns 0, so those cases
    // check the status alone.
    const Case cases[] = {
        {"/", 200, "login.html"},
        // The cursor waits in the user-name field.
        {"/login.html", 200, "autocomplete=\"username\" autofocus"},
        {"/servers.html", 200, "game.html?sid=1"},
        {"/game.html?sid=1", 200, "name=\"libmd5\""},
        {"/logout.html", 200, "login.html"},
        {"/download.html?channel=0123456789", 200, "0123456789"},
        {"/im.html", 200, "VIP"},
        {"/style.css", 200, "body"},
        {"/host.js", 200, "ismc"},
        {"/files/kavex3d.lod?pv=10005", 200, ""},
        {"/files/kavex", 200, "the program file of this test"},
        {"/files/kavex.md5", 200, ""},
        {"/files/kavex-plugin-setup", 200, "#!/bin/sh"},
        {"/files/hall", 200, "#!/bin/sh"},
        {"/dev/bl", 200, ""},
        {"/s?g=KavexDemo&p=p&v=10005", 200, "ok"},
        {"/channel?c=0123456789", 200, "ok"},
        {"/s/log", 200, "/s?g=KavexDemo"},
        {"/info?sid=1", 200, "\"status\":\"ok\""},
    };
    for (const Case& c : cases) {
        auto result = server.Get(c.target);
        ASSERT_TRUE(result) << c.target;
        EXPECT_EQ(result->status, c.status) << c.target;
        EXPECT_NE(result->body.find(c.contains), std::string::npos) << c.target << ": " << result->body;
    }
    // An empty blacklist holds no record; the loader is the signed file.
    EXPECT_TRUE(server.Get("/dev/bl")->body.empty());
    // The loader is served byte for byte as the signed build file, while the same request with
    // pv=9999 gets 400.
    EXPECT_EQ(server.Get("/files/kavex3d.lod?pv=10005")->body, ReadText(kSignedLoader));
    EXPECT_EQ(server.Get("/files/kavex3d.lod?pv=9999")->status, 400);
}

TEST(DemoServerTest, GamePageCarriesTheLoaderParametersWithTheRealDigest) {
    DemoServer server;
    ASSERT_NE(server.Port(), 0) << server.Output();
    auto page = server.Get("/game.html?sid=2");
    ASSERT_TRUE(page);
    std::map<std::string, std::string> params = Params(page->body);
    const std::string digest = DigestOf(kSignedLoader);
    // 32 hex characters are the text of a 128-bit digest; the page must carry exactly this text.
    ASSERT_EQ(digest.size(), 32u);
    EXPECT_EQ(params["libmd5"], digest);
    EXPECT_EQ(params["liburl"], server.Base() + "/files/kavex3d.lod");
    EXPECT_EQ(params["size"], "20");
    // The ampersand is written as an HTML entity inside the attribute, so the raw value holds
    // "&amp;".
    EXPECT_EQ(params["tickurl"], server.Base() + "/s?tick=1&amp;sid=2");
    // cdnip lists two host:port pairs for the same server, split by "|".
    EXPECT_EQ(params["cdnip"], "127.0.0.1:" + std::to_string(server.Port()) + "|localhost:" +
                                   std::to_string(server.Port()));
    EXPECT_EQ(params["param1"], "server=2");
    EXPECT_EQ(params.count("param2"), 1u);

    // What the program downloads from liburl digests to libmd5.
    auto loader = server.Get("/files/kavex3d.lod?pv=10005");
    ASSERT_TRUE(loader);
    // The digest is computed over the downloaded bytes, not the file on disk.
    kavex::Digest downloaded = kavex::ComputeDigest(loader->body.data(), loader->body.size());
    EXPECT_EQ(kavex::DigestText(downloaded).ToUtf8(), params["libmd5"]);

    // The page names its server to the host, in the browser and headless.
    EXPECT_NE(page->body.find("KavexHost.serverName(\"S2 \\u767d\\u864e\")"), std::string::npos);
    EXPECT_NE(page->body.find("getGsName(\"S2 \\u767d\\u864e\")"), std::string::npos);
    EXPECT_NE(page->body.find("text/x-kavex-external"), std::string::npos);
}

TEST(DemoServerTest, StatisticsEndpointRecordsEachQuery) {
    DemoServer server;
    ASSERT_NE(server.Port(), 0) << server.Output();
    const std::vector<std::string> reports = {
        "/s?g=KavexDemo&p=p&v=10005&l=d&t=20240203090507&z=0&m=0&o=0&y=2&d=00-11-22-33-44-55",
        "/s?tick=1&sid=1&pf=0",
        "/s?tick=1&sid=1&pf=1",
        "/channel?c=0123456789",
    };
    EXPECT_EQ(server.Get("/s/log")->body, "");
    for (const std::string& report : reports) ASSERT_EQ(server.Get(report)->status, 200) << report;
    std::string expected;
    for (const std::string& report : reports) expected += report + "\n";
    // The log holds each query path with its query string, one a line, in the order received, tick
    // reports included.
    EXPECT_EQ(server.Get("/s/log")->body, expected);
    const std::string output = server.Output();
    for (const std::string& report : reports) {
        // Each report is also printed to the server's output as "report " followed by the path.
        EXPECT_NE(output.find("report " + report + "\n"), std::string::npos) << report;
    }
}

TEST(DemoServerTest, UpgradeDigestIsTheProgramsUnlessAnUpgradeIsOffered) {
    {
        DemoServer server;
        ASSERT_NE(server.Port(), 0) << server.Output();
        auto digest = server.Get("/files/kavex.md5");
        ASSERT_TRUE(digest);
        // Exactly the 32 digits, no line end: the program refuses anything else.
        EXPECT_EQ(digest->body, DigestOf(server.Data() / "kavex"));
    }
    fs::path offered = kavex::test::MakeTempDir("offer") / "kavex-next";
    WriteText(offered, "a newer release\n");
    // --offer-upgrade makes both the digest and the program download come from the offered file
    // instead of the data folder's.
    DemoServer server({"--offer-upgrade", offered.string()});
    ASSERT_NE(server.Port(), 0) << server.Output();
    EXPECT_EQ(server.Get("/files/kavex.md5")->body, DigestOf(offered));
    EXPECT_EQ(server.Get("/files/kavex")->body, "a newer release\n");
}

TEST(DemoServerTest, ServerInformationHasTheShapeTheProgramReads) {
    DemoServer server;
    ASSERT_NE(server.Port(), 0) << server.Output();
    const std::string json = server.Get("/info?sid=2")->body;
    // The list reader cuts at the first "[" and at each ",{": the only ones
    // are the list's own.
    const size_t open = json.find('[');
    ASSERT_NE(open, std::string::npos);
    // The "data" object opens before the list.
    EXPECT_LT(json.find("\"data\":{"), open);
    // The first ",{" must sit right after a "}", between list items: in [{...},{...}] a "},{" at
    // position p puts ",{" at p+1.
    EXPECT_EQ(json.find(",{"), json.find("},{") + 1);
    EXPECT_NE(json.find("\"server_name\":\"S2 \\u767d\\u864e\",\"gsurl\""), std::string::npos);
    // The last list item points at sid=3, and "}]}" closes the item, the list and the outer
    // object.
    EXPECT_NE(json.find("\"server_url\":\"" + server.Base() + "/game.html?sid=3\"}]}"), std::string::npos);
    EXPECT_NE(json.find("\"gsurl\":\"" + server.Base() + "/im.html\""), std::string::npos);
    EXPECT_NE(json.find("\"logout_url\":\"" + server.Base() + "/logout.html\""), std::string::npos);
    // Names never carry raw non-ASCII bytes.
    for (unsigned char c : json) EXPECT_LT(c, 0x80);
}

TEST(DemoServerTest, LoginSetsTheUserAndLeadsToTheServerList) {
    DemoServer server;
    ASSERT_NE(server.Port(), 0) << server.Output();
    // Guest login answers with a redirect to the server list and sets the user cookie.
    auto guest = server.Get("/login?guest=1");
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->status, 302);
    EXPECT_EQ(guest->get_header_value("Location"), server.Base() + "/servers.html");
    EXPECT_NE(guest->get_header_value("Set-Cookie").find("kavex_demo_user="), std::string::npos);

    httplib::Client client("127.0.0.1", server.Port());
    // The form's user field decodes to "<b>Ada", markup that the list page must not pass through
    // raw.
    auto named = client.Post("/login", "user=%3Cb%3EAda&password=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->status, 302);
    const std::string cookie = named->get_header_value("Set-Cookie");
    // Only the cookie's name=value part, before the first ";", is sent back, since the attributes
    // after it do not belong in a Cookie header.
    auto list = client.Get("/servers.html", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    ASSERT_TRUE(list);
    // The name is shown escaped.
    EXPECT_NE(list->body.find("&lt;b&gt;Ada"), std::string::npos);
    EXPECT_EQ(list->body.find("<b>Ada"), std::string::npos);

    // "++" decodes to two spaces, a name that counts as empty, so the login is refused with
    // error=1.
    auto empty = client.Post("/login", "user=++&password=", "application/x-www-form-urlencoded");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->get_header_value("Location"), server.Base() + "/login.html?error=1");
}

TEST(DemoServerTest, AutomaticGuestLoginWalksToTheGamePage) {
    DemoServer scripted({"--auto-login"});
    ASSERT_NE(scripted.Port(), 0) << scripted.Output();
    // With --auto-login the login page and the server list reached with auto=1 carry
    // data-auto="1".
    EXPECT_NE(scripted.Get("/login.html")->body.find("data-auto=\"1\""), std::string::npos);
    EXPECT_NE(scripted.Get("/servers.html?auto=1")->body.find("data-auto=\"1\""), std::string::npos);
    // Sent back to the server list (a closed game's exit page), the player picks.
    EXPECT_NE(scripted.Get("/servers.html")->body.find("data-auto=\"0\""), std::string::npos);

    DemoServer plain;
    ASSERT_NE(plain.Port(), 0) << plain.Output();
    EXPECT_NE(plain.Get("/login.html")->body.find("data-auto=\"0\""), std::string::npos);
    // Without the option, auto=1 in the query turns the automatic walk on for that page.
    EXPECT_NE(plain.Get("/login.html?auto=1")->body.find("data-auto=\"1\""), std::string::npos);

    // Without scripts: login page, guest login, server list, game page.
    DemoServer redirecting({"--auto-login=redirect"});
    ASSERT_NE(redirecting.Port(), 0) << redirecting.Output();
    const std::string base = redirecting.Base();
    // In the redirect form each step is a 302 to the next, ending at the first server's game page.
    const std::pair<std::string, std::string> hops[] = {
        {"/login.html", base + "/login?guest=1&auto=1"},
        {"/login?guest=1&auto=1", base + "/servers.html?auto=1"},
        {"/servers.html?auto=1", base + "/game.html?sid=1"},
    };
    for (const auto& [from, to] : hops) {
        auto hop = redirecting.Get(from);
        ASSERT_TRUE(hop) << from;
        EXPECT_EQ(hop->status, 302) << from;
        EXPECT_EQ(hop->get_header_value("Location"), to) << from;
    }
    // Pages asked for outside the walk still answer normally.
    EXPECT_EQ(redirecting.Get("/game.html?sid=1")->status, 200);
    EXPECT_EQ(redirecting.Get("/servers.html")->status, 200);
}

TEST(DemoServerTest, BadPathsGet404AndNeverLeaveTheSiteRoot) {
    // A site folder of the test's own, with a link pointing out of it.
    fs::path root = kavex::test::MakeTempDir("site");
    // Copying into a temporary root lets the test place a file one level above it and a symbolic
    // link inside that points to it.
    fs::copy(kSite, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    WriteText(root.parent_path() / "secret.txt", "outside the site\n");
    fs::create_symlink(root.parent_path() / "secret.txt", root / "linked.txt");
    DemoServer server({"--root", root.string()});
    ASSERT_NE(server.Port(), 0) << server.Output();
    // Targets cover a missing page, a literal "..", percent-encoded dots in either case with an
    // encoded slash, a "." segment before an existing page, an encoded backslash, the outward
    // link, a missing download, the statistics prefix alone and a 300-character name.
    const std::string targets[] = {
        "/nothing.html",
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E%2Fsecret.txt",
        "/./login.html",
        "/..%5csecret.txt",
        "/linked.txt",
        "/files/nothing",
        "/s/",
        "/" + std::string(300, 'a'),
    };
    for (const std::string& target : targets) {
        auto result = server.Get(target);
        ASSERT_TRUE(result) << target;
        EXPECT_EQ(result->status, 404) << target;
        // Besides the 404, no answer may contain the outside file's text.
        EXPECT_EQ(result->body.find("outside the site"), std::string::npos) << target;
    }
}

// libmd5 is always the digest of the loader module as the program loads it:
// a loader the site serves packed is named by its unpacked digest, which is
// what the program computes after unpacking the download.
TEST(DemoServerTest, PackedLoaderIsNamedByItsUnpackedDigest) {
    const std::string module = ReadText(kSignedLoader);
    std::string packed;
    // The prepare step packs the loader and writes it over the copied signed file before the
    // server starts; an ASSERT failing inside the lambda returns only from the lambda.
    DemoServer server({}, [&](const fs::path& data) {
        kavex::ByteBuffer block;
        ASSERT_TRUE(block.Attach(module.data(), kavex::_dword(module.size()), true));
        ASSERT_TRUE(kavex::CompressBuffer(block, false));
        packed.assign(reinterpret_cast<const char*>(block.Data()), block.Size());
        WriteText(data / "kavex3d.lod", packed);
    });
    ASSERT_NE(server.Port(), 0) << server.Output();
    auto page = server.Get("/game.html?sid=1");
    ASSERT_TRUE(page);
    const std::string unpacked = DigestOf(kSignedLoader);
    // The page names the unpacked module's digest although the file on disk is packed.
    EXPECT_EQ(Params(page->body)["libmd5"], unpacked);
    auto loader = server.Get("/files/kavex3d.lod?pv=10005");
    ASSERT_TRUE(loader);
    EXPECT_TRUE(loader->body == packed) << "served as it lies";
}

TEST(DemoServerTest, BrokenRequestsGetAnAnswerAndTheServerGoesOn) {
    DemoServer server;
    ASSERT_NE(server.Port(), 0) << server.Output();
    // The literal holds a NUL inside the path; sizeof minus 1 drops only the trailing terminator,
    // and the pointer-and-length constructor keeps the inner NUL where a C-string constructor
    // would stop.
    static constexpr char kNulInPath[] = "GET /\0/x HTTP/1.1\r\nHost: x\r\n\r\n";
    // The requests are an unknown method line, a method with no target, an unknown protocol
    // version, a body far shorter than its Content-Length, and a path with a NUL byte.
    const std::string requests[] = {
        "GARBAGE\r\n\r\n",
        "GET\r\n\r\n",
        "GET /login.html HTTP/9.9\r\n\r\n",
        "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 999999\r\n\r\nuser=a",
        std::string(kNulInPath, sizeof kNulInPath - 1),
    };
    for (const std::string& request : requests) {
        // Raw sockets send each request exactly as written.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(server.Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // An answer that never comes fails the test instead of holding it.
        const timeval wait{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // MSG_NOSIGNAL keeps a connection the server already closed from raising SIGPIPE in the
        // test process.
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        // Closing the write side tells the server no more bytes follow, so a request waiting for
        // its announced body sees the end instead.
        shutdown(fd, SHUT_WR);
        // Zeroed and read one byte short, the buffer stays NUL-terminated for the failure message.
        char answer[256] = {};
        ssize_t got = recv(fd, answer, sizeof answer - 1, 0);
        close(fd);
        // Either a 4xx answer or a closed connection; never a page.
        if (got > 0) {
            EXPECT_EQ(std::string(answer, 5), "HTTP/") << request;
            // In "HTTP/1.1 400 ..." the status code's first digit sits at index 9, right after
            // "HTTP/1.1 ".
            EXPECT_EQ(answer[9], '4') << request << answer;
        }
        // After each request the server process must still be running.
        EXPECT_TRUE(server.Alive());
    }
    // A normal request still gets its page once every broken one has been sent.
    EXPECT_EQ(server.Get("/login.html")->status, 200);
}

} // namespace
