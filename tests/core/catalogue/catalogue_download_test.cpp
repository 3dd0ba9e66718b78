/*
 * Runs the catalogue download against a loopback HTTP server and a temporary files folder. A test
 * sets the server's replies, runs a pass, then checks its result, the requests in order and the
 * files left behind. A pass asks for the catalogue twice, the first reply going to garage1.json
 * and the second to garage.json, then fetches every car's list or just the missing ones;
 * garage.pending marks a pass not yet complete. The later tests start the background thread, which
 * takes its server and folder from the environment and the program directory, so they set both
 * first and clear them afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/base/paths.h"
#include "core/catalogue/catalogue_fixtures.h"
#include "core/catalogue/catalogue_http_server.h"
#include "core/catalogue/download.h"
#include "core/catalogue/function_list.h"
#include "log_capture.h"

namespace {

using catalogue_test::catalogueJson;
using catalogue_test::functionsJson;
using catalogue_test::HttpReply;
using catalogue_test::readFile;
using catalogue_test::RefusingPort;
using catalogue_test::reply;
using catalogue_test::TempFolder;
using catalogue_test::TestHttpServer;
using catalogue_test::trickled;
using catalogue_test::writeFile;

const std::string kCatalogue = "/ASHX/DownloadFile_ENHandler.ashx";

// The ID is put in as it stands, so a test must pass it already percent-encoded.
std::string carTarget(const std::string& id) { return kCatalogue + "?id=" + id; }

// What the files folder holds before a pass: a catalogue of two cars and their lists.
const std::string kOldCatalogue = catalogueJson({{"1", "Touring Coupe"}, {"2", "Rally Hatchback"}});
const std::string kOldList = functionsJson({{1, "Horn"}, {2, "Pit Limiter"}});

// Holds a files folder with a catalogue of two cars and a server with no routes set. The failure
// and challenge suites derive from it and start from the same folder.
class Download : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A proxy from the environment must not see the loopback traffic.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        // Programs differ in which spelling they read, so both are set.
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    }

    // Rally Hatchback gets no list on purpose. Tests with an unchanged count must supply one, or
    // expect it to be fetched.
    void SetUp() override {
        writeFile(files() / "garage.json", kOldCatalogue);
        writeFile(files() / "Touring Coupe.json", kOldList);
    }

    std::filesystem::path files() const { return dir_.path(); }

    // loaded stands for the number of cars the program has in memory. The pass compares it with
    // the server's count: 2 against 2 is unchanged, 2 against 3 makes it fetch every list.
    DownloadResult pass(std::int32_t loaded = 2) {
        return downloadPass(server_.baseUrl(), files(), loaded);
    }

    // Directory order is unspecified, so the names are sorted to be comparable. Capitals sort
    // before small letters, which puts "Touring Coupe.json" ahead of "garage.json".
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(files())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, so the server is gone before its folder is.
    TempFolder dir_;
    TestHttpServer server_;
};

TEST_F(Download, SameCountFetchesOnlyTheCatalogueTwice) {
    // Names and lists changed on the server, but the count did not.
    const std::string fresh = catalogueJson({{"5", "Open Wheeler"}, {"6", "Grand Tourer"}});
    server_.route(kCatalogue, reply(200, fresh));
    // The route would answer if asked, so an unwanted fetch shows up in the list of targets
    // instead of as a failed pass.
    server_.route(carTarget("5"), reply(200, kOldList));
    // Both cars of the new catalogue have a usable list, which leaves the pass nothing to fetch.
    writeFile(files() / "Open Wheeler.json", kOldList);
    writeFile(files() / "Grand Tourer.json", kOldList);

    EXPECT_EQ(pass(2), DownloadResult::Unchanged);

    EXPECT_EQ(server_.targets(), (std::vector<std::string>{kCatalogue, kCatalogue}));
    EXPECT_EQ(readFile(files() / "garage1.json"), fresh);
    EXPECT_EQ(readFile(files() / "garage.json"), fresh);
    // The list of Touring Coupe stays although the new catalogue no longer has that car: a pass
    // clears away no old lists.
    EXPECT_EQ(folderEntries(),
              (std::vector<std::string>{"Grand Tourer.json", "Open Wheeler.json",
                                        "Touring Coupe.json", "garage.json", "garage1.json"}));
}

// A pass cut off part-way left cars without a list; the next one, seeing the same count,
// fetches exactly those (a list that is there but of the wrong shape counts as missing).
TEST_F(Download, SameCountFetchesTheListsTheNextStartWouldMiss) {
    const std::string fresh =
        catalogueJson({{"1", "Touring Coupe"}, {"2", "Rally Hatchback"}, {"3", "Open Wheeler"}});
    // A catalogue under a list's name: the file exists and parses, but has the wrong shape, so car
    // 3 must be fetched like car 2.
    writeFile(files() / "Open Wheeler.json", kOldCatalogue);
    const std::string rally = functionsJson({{3, "Flash Lights"}});
    server_.route(kCatalogue, reply(200, fresh));
    server_.route(carTarget("2"), reply(200, rally));
    server_.route(carTarget("3"), reply(200, kOldList));

    // Three loaded and three on the server, so the count alone asks for nothing; the result is
    // Updated because two lists were fetched.
    EXPECT_EQ(pass(3), DownloadResult::Updated);

    EXPECT_EQ(server_.targets(),
              (std::vector<std::string>{kCatalogue, kCatalogue, carTarget("2"), carTarget("3")}));
    EXPECT_EQ(readFile(files() / "Touring Coupe.json"), kOldList);
    EXPECT_EQ(readFile(files() / "Rally Hatchback.json"), rally);
    EXPECT_EQ(readFile(files() / "Open Wheeler.json"), kOldList);
    EXPECT_TRUE(std::filesystem::is_directory(files() / "Rally Hatchback"));
}

// Installed, the shipped copy of a list counts: only a car without one anywhere is fetched.
TEST_F(Download, SameCountCountsTheShippedListsAsThere) {
    // Touring Coupe has its list in the files folder and Rally Hatchback has one here, so between
    // the two folders no car is missing.
    TempFolder shipped;
    writeFile(shipped.path() / "Rally Hatchback.json", kOldList);
    server_.route(kCatalogue, reply(200, kOldCatalogue));

    EXPECT_EQ(downloadPass(server_.baseUrl(), files(), 2, shipped.path()),
              DownloadResult::Unchanged);
    EXPECT_EQ(server_.targets(), (std::vector<std::string>{kCatalogue, kCatalogue}));
}

// A server that answers every car with the catalogue (or another wrong shape) replaces no
// list; the pass goes on to the next car.
TEST_F(Download, CarReplyOfTheWrongShapeKeepsTheOldList) {
    const std::string fresh = catalogueJson({{"1", "Touring Coupe"},
                                             {"2", "Rally Hatchback"},
                                             {"3", "Open Wheeler"},
                                             {"4", "Grand Tourer"}});
    const std::string list = functionsJson({{4, "Radio"}});
    server_.route(kCatalogue, reply(200, fresh));
    server_.route(carTarget("1"), reply(200, fresh));
    // Code 100 is out of range. The whole reply is refused, not just that record, so no file
    // appears for this car.
    server_.route(carTarget("2"), reply(200, functionsJson({{1, "Horn"}, {100, "Beyond"}})));
    // replace(0, 0, ...) inserts at the front, giving {"FunctionNo": 5, "x": {...}}. It is valid
    // JSON, but the real list sits one level too deep.
    server_.route(
        carTarget("3"),
        reply(200,
              functionsJson({{1, "Horn"}}).replace(0, 0, "{\"FunctionNo\": 5, \"x\": ") + "}"));
    server_.route(carTarget("4"), reply(200, list));

    // Three of the four replies are refused, yet the pass counts as Updated: bad content skips one
    // car, while a failed transfer ends the pass.
    EXPECT_EQ(pass(2), DownloadResult::Updated);

    EXPECT_EQ(readFile(files() / "Touring Coupe.json"), kOldList);
    EXPECT_FALSE(std::filesystem::exists(files() / "Rally Hatchback.json"));
    EXPECT_FALSE(std::filesystem::exists(files() / "Open Wheeler.json"));
    EXPECT_EQ(readFile(files() / "Grand Tourer.json"), list);
}

// The whole pass has one budget, whatever each request's own limits would allow.
TEST_F(Download, TricklingServerEndsThePassAtItsBudget) {
    server_.route(kCatalogue, trickled(1000, std::chrono::milliseconds(100)));
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(downloadPass(server_.baseUrl(), files(), 2, {},
                           DownloadLimits::within(std::chrono::milliseconds(800))),
              DownloadResult::Stopped);

    // Well above the 800 ms budget to allow for a busy machine, but too short for a pass that
    // waits for the trickle to end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    // The first request was cut, so neither a partial garage1.json nor a temporary file may
    // remain.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"Touring Coupe.json", "garage.json"}));
}

TEST_F(Download, OtherCountFetchesEveryCarAndMakesEveryMissingFolder) {
    // The first item of each pair is raw JSON: 1 becomes a number, the quoted ones become strings.
    // Both kinds of ID must work.
    const std::string fresh = catalogueJson(
        {{"1", "Touring Coupe"}, {"\"rh-2\"", "Rally Hatchback"}, {"\"a b&c\"", "Open Wheeler"}});
    const std::string touring = functionsJson({{1, "Horn"}, {9, "Wipers"}});
    const std::string rally = functionsJson({{3, "Flash Lights"}});
    // 99 is accepted here while 100 is refused in the wrong-shape test, so the two tests pin the
    // upper end of the range.
    const std::string open = functionsJson({{99, "DRS"}});
    server_.route(kCatalogue, reply(200, fresh));
    server_.route(carTarget("1"), reply(200, touring));
    server_.route(carTarget("rh-2"), reply(200, rally));
    // The blank must be sent as %20 and the ampersand as %26; a bare ampersand would end the id
    // and start another parameter.
    server_.route(carTarget("a%20b%26c"), reply(200, open));
    // A folder that already holds presets is left as it is.
    std::filesystem::create_directory(files() / "Touring Coupe");
    writeFile(files() / "Touring Coupe" / "race", "preset");

    EXPECT_EQ(pass(2), DownloadResult::Updated);

    EXPECT_EQ(server_.targets(),
              (std::vector<std::string>{kCatalogue, kCatalogue, carTarget("1"), carTarget("rh-2"),
                                        carTarget("a%20b%26c")}));
    EXPECT_EQ(readFile(files() / "garage.json"), fresh);
    EXPECT_EQ(readFile(files() / "Touring Coupe.json"), touring);
    EXPECT_EQ(readFile(files() / "Rally Hatchback.json"), rally);
    EXPECT_EQ(readFile(files() / "Open Wheeler.json"), open);
    for (const char* car : {"Touring Coupe", "Rally Hatchback", "Open Wheeler"}) {
        EXPECT_TRUE(std::filesystem::is_directory(files() / car)) << car;
    }
    EXPECT_EQ(readFile(files() / "Touring Coupe" / "race"), "preset");
}

TEST_F(Download, NameThatIsNoPlainFileNameGetsNoFileAndNoFolder) {
    // The pass gets a folder one level down, so a name that climbs out with "../" would land in
    // files(), where the listing below sees it.
    const std::filesystem::path inner = files() / "files";
    std::filesystem::create_directory(inner);
    // The folder exists, so "sub/inner" could be created if the name were let through; its absence
    // then proves the name was refused.
    std::filesystem::create_directory(inner / "sub");
    // "garage" is a plain name, but its list would be garage.json and overwrite the catalogue
    // itself. The other refused names hold a separator, a drive prefix or "..".
    const std::string fresh = catalogueJson({{"1", "../escape"},
                                             {"2", "sub/inner"},
                                             {"3", ".."},
                                             {"4", "back\\slash"},
                                             {"5", "C:drive"},
                                             {"6", "garage"},
                                             {"7", "Grand Tourer"}});
    // Every car has a working route, so a car that isn't requested was refused for its name and
    // not for a failed reply.
    for (const char* id : {"1", "2", "3", "4", "5", "6", "7"}) {
        server_.route(carTarget(id), reply(200, kOldList));
    }
    server_.route(kCatalogue, reply(200, fresh));

    EXPECT_EQ(downloadPass(server_.baseUrl(), inner, 2), DownloadResult::Updated);

    EXPECT_EQ(server_.targets(),
              (std::vector<std::string>{kCatalogue, kCatalogue, carTarget("7")}));
    std::vector<std::string> made;
    for (const auto& e : std::filesystem::recursive_directory_iterator(files())) {
        made.push_back(std::filesystem::relative(e.path(), files()).string());
    }
    std::sort(made.begin(), made.end());
    // The whole tree is compared, so anything made outside the inner folder would show. The two
    // top-level JSON files come from SetUp.
    EXPECT_EQ(made, (std::vector<std::string>{"Touring Coupe.json", "files", "files/Grand Tourer",
                                              "files/Grand Tourer.json", "files/garage.json",
                                              "files/garage1.json", "files/sub", "garage.json"}));
    EXPECT_EQ(readFile(inner / "garage.json"), fresh);
}

// One way for the catalogue to fail. The first reply may be good while the second is bad, and
// requests tells how far the pass must get before it stops.
struct FailureCase {
    const char* label;
    HttpReply copy;       // the reply to the first catalogue request
    HttpReply catalogue;  // the reply to the second
    int requests;
};

// One car against the two loaded, so a pass that wrongly accepted a reply would go on to request a
// list and exceed the expected number of requests.
const std::string kFresh = catalogueJson({{"1", "Open Wheeler"}});

// A failed catalogue leaves "garage.json" as it was, and the pass ends there.
const FailureCase kFailureCases[] = {
    {"404 at the first request", reply(404, "gone"), reply(200, kFresh), 1},
    {"500 at the second request", reply(200, kFresh), reply(500, "oops"), 2},
    {"cut off part-way", reply(200, kFresh), reply(200, kFresh, kFresh.size() / 2), 2},
    {"cut off before the body", reply(200, kFresh), reply(200, kFresh, 0), 2},
    {"success with a malformed body", reply(200, kFresh),
     reply(200, kFresh.substr(0, kFresh.size() - 1)), 2},
    {"success with an empty body", reply(200, kFresh), reply(200, ""), 2},
    {"success with a catalogue of no cars", reply(200, kFresh), reply(200, catalogueJson({})), 2},
    {"a car list in place of the catalogue", reply(200, kFresh), reply(200, kOldList), 2},
    {"fewer cars than its count", reply(200, kFresh),
     reply(200, catalogueJson({{"1", "Open Wheeler"}}, "3")), 2},
    {"a car record without its ID", reply(200, kFresh),
     reply(200, "{\"FunctionNo\": 1, \"List\": [{\"CarTypeName\": \"Coupe\"}]}"), 2},
};

class CatalogueFailure : public Download, public testing::WithParamInterface<FailureCase> {};

TEST_P(CatalogueFailure, LeavesTheCatalogueWhole) {
    const FailureCase& c = GetParam();
    // The replies are handed out in turn: copy to the first request, catalogue to the second.
    server_.route(kCatalogue, std::vector<HttpReply>{c.copy, c.catalogue});

    EXPECT_EQ(pass(2), DownloadResult::CatalogueFailed);

    EXPECT_EQ(static_cast<int>(server_.targets().size()), c.requests);
    EXPECT_EQ(readFile(files() / "garage.json"), kOldCatalogue);
    // garage1.json exists only once the first request has succeeded. garage.pending is in neither
    // list: a pass that fails at the catalogue must not cause a full fetch next time.
    const std::vector<std::string> left =
        c.requests == 1
            ? std::vector<std::string>{"Touring Coupe.json", "garage.json"}
            : std::vector<std::string>{"Touring Coupe.json", "garage.json", "garage1.json"};
    EXPECT_EQ(folderEntries(), left);
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogueFailure, testing::ValuesIn(kFailureCases));

// One set of schemes offered by the server, and the answer that may go back. Basic and Digest
// would need a user name and password, so they expect no answer at all.
struct ChallengeCase {
    const char* label;
    const char* challenge;  // WWW-Authenticate header lines
    const char* answer;     // the scheme the answer must use, nullptr: no answer at all
};

const ChallengeCase kChallengeCases[] = {
    {"NTLM or Basic", "WWW-Authenticate: NTLM\r\nWWW-Authenticate: Basic realm=\"vorn\"\r\n",
     "Authorization: NTLM "},
    {"Basic only", "WWW-Authenticate: Basic realm=\"vorn\"\r\n", nullptr},
    {"Digest only", "WWW-Authenticate: Digest realm=\"vorn\", nonce=\"abc\"\r\n", nullptr},
};

class Challenge : public Download, public testing::WithParamInterface<ChallengeCase> {};

// A challenge is answered with the user's own credentials where there are any, never with
// a user name and password.
TEST_P(Challenge, IsNeverAnsweredWithAPassword) {
    const ChallengeCase& c = GetParam();
    // Sent for every catalogue request, so no answer is ever accepted and the pass must fail. npos
    // means that the body isn't cut short.
    server_.route(kCatalogue, reply(401, "", std::string::npos, c.challenge));

    EXPECT_EQ(pass(2), DownloadResult::CatalogueFailed);

    const std::vector<std::string> heads = server_.heads();
    // Without a recorded request the loop below would check nothing and pass.
    ASSERT_FALSE(heads.empty());
    bool answered = false;
    for (const std::string& head : heads) {
        EXPECT_EQ(head.find("Authorization: Basic"), std::string::npos) << head;
        EXPECT_EQ(head.find("Authorization: Digest"), std::string::npos) << head;
        // One matching request is enough, as an NTLM exchange can take several. The null check
        // comes first because find on a null pointer is undefined.
        answered = answered || (c.answer != nullptr && head.find(c.answer) != std::string::npos);
    }
    // Checks both directions: an answer where one is due, and none where the case has a null.
    EXPECT_EQ(answered, c.answer != nullptr);
    EXPECT_EQ(readFile(files() / "garage.json"), kOldCatalogue);
}

INSTANTIATE_TEST_SUITE_P(Cases, Challenge, testing::ValuesIn(kChallengeCases));

TEST(DownloadUnreachable, RefusedConnectionLeavesTheCatalogueAsItWas) {
    TempFolder dir;
    writeFile(dir.path() / "garage.json", kOldCatalogue);
    RefusingPort refusing;

    EXPECT_EQ(downloadPass(refusing.baseUrl(), dir.path(), 2), DownloadResult::CatalogueFailed);

    EXPECT_EQ(readFile(dir.path() / "garage.json"), kOldCatalogue);
    // With the connection refused, the first request brings nothing, so not even the copy is
    // created.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "garage1.json"));
}

TEST(DownloadUnreachable, AFailedPassIsLoggedAndNothingElse) {
    TempFolder dir;
    writeFile(dir.path() / "garage.json", kOldCatalogue);
    RefusingPort refusing;
    // Must exist before the pass runs, to catch what it logs.
    const LogCapture log;
    DownloadThread(refusing.baseUrl(), dir.path(), 2);
    EXPECT_EQ(
        log.matching({"catalogue download from", refusing.baseUrl(), "no usable catalogue"}).size(),
        1u);
    EXPECT_EQ(readFile(dir.path() / "garage.json"), kOldCatalogue);
}

TEST_F(Download, CarFileCutOffLeavesTheOldListWholeAndEndsThePass) {
    const std::string fresh =
        catalogueJson({{"1", "Touring Coupe"}, {"2", "Rally Hatchback"}, {"3", "Open Wheeler"}});
    const std::string newList = functionsJson({{1, "Horn"}, {5, "Radio"}, {7, "Wipers"}});
    server_.route(kCatalogue, reply(200, fresh));
    // The reply stops three bytes before the length it announced, so the client can tell a cut
    // transfer from a short list.
    server_.route(carTarget("1"), reply(200, newList, newList.size() - 3));
    // Car 2 would be served if asked; its missing request below shows that the pass ended at car
    // 1.
    server_.route(carTarget("2"), reply(200, kOldList));

    EXPECT_EQ(pass(2), DownloadResult::CarFailed);

    EXPECT_EQ(server_.targets(),
              (std::vector<std::string>{kCatalogue, kCatalogue, carTarget("1")}));
    EXPECT_EQ(readFile(files() / "Touring Coupe.json"), kOldList);
    EXPECT_FALSE(std::filesystem::exists(files() / "Rally Hatchback.json"));
    // The mark of a pass not yet complete: the next pass fetches every list.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"Touring Coupe.json", "garage.json",
                                                         "garage.pending", "garage1.json"}));
}

// One way for a pass to be cut at the sixth car, with the result it must report. A dropped
// connection and a server error count as a failed car, a spent budget as a stopped pass.
struct CutCase {
    const char* label;
    HttpReply sixth;  // the reply to the sixth car's list
    DownloadResult result;
};

// Same text as fresh(6) below, so half of it is a true prefix of the right list.
const std::string kSixthList = functionsJson({{6, "Fresh 6"}});

const CutCase kCutCases[] = {
    {"connection dropped", reply(200, kSixthList, kSixthList.size() / 2),
     DownloadResult::CarFailed},
    {"server error", reply(503, "busy"), DownloadResult::CarFailed},
    {"budget spent", trickled(1000, std::chrono::milliseconds(100)), DownloadResult::Stopped},
};

// The server's catalogue grew from 7 cars to 10 and the pass was cut at the 6th list: the
// lists of cars 6 and 7 are still the old ones. The next start, which loads 10 cars, sees
// the same count on the server, yet fetches every list; the one after fetches none.
TEST(DownloadCut, APassCutAfterAGrowthIsRedoneWholeAtTheNextStart) {
    // A plain TEST has no fixture, so the proxy exception is set here again.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    std::vector<catalogue_test::CarRecord> oldCars, newCars;
    for (int n = 1; n <= 10; ++n) {
        const catalogue_test::CarRecord car{std::to_string(n), "Car " + std::to_string(n)};
        if (n <= 7) oldCars.push_back(car);
        newCars.push_back(car);
    }
    // Code and text both carry the car's number, so a list saved under the wrong car is noticed.
    const auto fresh = [](int n) { return functionsJson({{n, "Fresh " + std::to_string(n)}}); };
    for (const CutCase& c : kCutCases) {
        TempFolder files;
        TestHttpServer server;
        writeFile(files.path() / "garage.json", catalogueJson(oldCars));
        for (const auto& car : oldCars)
            writeFile(files.path() / (car.name + ".json"), functionsJson({{1, "Stale"}}));
        server.route(kCatalogue, reply(200, catalogueJson(newCars)));
        for (int n = 1; n <= 10; ++n)
            server.route(carTarget(std::to_string(n)), reply(200, fresh(n)));
        // Replaces the good route just set for car 6; the other nine keep theirs.
        server.route(carTarget("6"), c.sixth);

        // 7 loaded against 10 on the server makes the pass fetch every list in order. The 1500 ms
        // leave time for the catalogue and five quick lists before the trickled sixth uses up the
        // rest.
        EXPECT_EQ(downloadPass(server.baseUrl(), files.path(), 7, {},
                               DownloadLimits::within(std::chrono::milliseconds(1500))),
                  c.result)
            << c.label;
        // These two pin the cut between car 5 and car 7. Fatal, because the second pass proves
        // nothing if the first was not cut there.
        ASSERT_EQ(readFile(files.path() / "Car 5.json"), fresh(5)) << c.label;
        ASSERT_EQ(readFile(files.path() / "Car 7.json"), functionsJson({{1, "Stale"}})) << c.label;

        server.route(carTarget("6"), reply(200, fresh(6)));
        // The server's list of targets grows over all passes, so each pass is counted as a
        // difference.
        const std::size_t before = server.targets().size();
        // Now 10 cars are loaded and 10 are on the server. By count alone the pass would fetch
        // only lists that are missing, and would leave the stale ones of cars 6 and 7;
        // garage.pending forces all ten.
        EXPECT_EQ(downloadPass(server.baseUrl(), files.path(), 10), DownloadResult::Updated)
            << c.label;
        // Two catalogue requests and ten lists.
        EXPECT_EQ(server.targets().size() - before, 12u) << c.label;
        for (int n = 1; n <= 10; ++n) {
            EXPECT_EQ(readFile(files.path() / ("Car " + std::to_string(n) + ".json")), fresh(n))
                << c.label << ": car " << n;
        }
        // The mark must go once every list is in, or each later start would fetch everything
        // again.
        EXPECT_FALSE(std::filesystem::exists(files.path() / "garage.pending")) << c.label;

        const std::size_t complete = server.targets().size();
        EXPECT_EQ(downloadPass(server.baseUrl(), files.path(), 10), DownloadResult::Unchanged)
            << c.label;
        // Just the two catalogue requests: all lists are there and no mark is left.
        EXPECT_EQ(server.targets().size() - complete, 2u) << c.label;
    }
}

// A redone pass that is cut again is redone again, with the same count throughout.
TEST_F(Download, ARedonePassThatIsCutAgainIsRedoneAgain) {
    // An empty file is enough: it is the presence of the mark that counts.
    writeFile(files() / "garage.pending", "");
    // Both cars now have a usable list and the count is the same, so the mark is the one reason to
    // fetch anything.
    writeFile(files() / "Rally Hatchback.json", kOldList);
    const std::string fresh = functionsJson({{4, "Radio"}});
    server_.route(kCatalogue, reply(200, kOldCatalogue));
    server_.route(carTarget("1"), reply(200, fresh));
    server_.route(carTarget("2"), reply(404, "gone"));

    EXPECT_EQ(pass(2), DownloadResult::CarFailed);
    // Lists fetched before the cut stay in place; the next pass simply fetches them again.
    EXPECT_EQ(readFile(files() / "Touring Coupe.json"), fresh);
    EXPECT_TRUE(std::filesystem::exists(files() / "garage.pending"));

    server_.route(carTarget("2"), reply(200, fresh));
    EXPECT_EQ(pass(2), DownloadResult::Updated);
    EXPECT_EQ(readFile(files() / "Rally Hatchback.json"), fresh);
    EXPECT_FALSE(std::filesystem::exists(files() / "garage.pending"));
}

// A car whose name is not UTF-8 is skipped with a log line; the others are fetched.
TEST_F(Download, NameThatIsNoUtf8IsSkippedAndTheOtherCarsFetched) {
    std::string fresh = catalogueJson({{"1", "Touring Coupe"}, {"2", "@"}, {"3", "Open Wheeler"}});
    // Swaps the three bytes of the quoted placeholder for a name ending in 0xFF, a byte that can't
    // occur in UTF-8. It is done on the finished text, which is otherwise well formed.
    fresh.replace(fresh.find("\"@\""), 3, "\"Rally \xFF\"");
    server_.route(kCatalogue, reply(200, fresh));
    server_.route(carTarget("1"), reply(200, kOldList));
    server_.route(carTarget("3"), reply(200, kOldList));
    const LogCapture log;

    EXPECT_EQ(pass(2), DownloadResult::Updated);

    EXPECT_EQ(server_.targets(),
              (std::vector<std::string>{kCatalogue, kCatalogue, carTarget("1"), carTarget("3")}));
    // The catalogue is saved byte for byte, bad name included; just the one car is passed over.
    EXPECT_EQ(readFile(files() / "garage.json"), fresh);
    EXPECT_EQ(readFile(files() / "Open Wheeler.json"), kOldList);
    // Cars are counted from 0 in the log, so the second record is car 1.
    EXPECT_EQ(log.matching({"car 1 has a name that is not valid UTF-8"}).size(), 1u);
}

TEST_F(Download, CarReplyThatIsNoJsonKeepsTheOldListAndGoesOn) {
    const std::string fresh =
        catalogueJson({{"1", "Touring Coupe"}, {"2", "Rally Hatchback"}, {"3", "Open Wheeler"}});
    server_.route(kCatalogue, reply(200, fresh));
    // A success status with a page in place of JSON, as a server under maintenance may send. The
    // transfer is complete, so the pass must go on.
    server_.route(carTarget("1"), reply(200, "<html>maintenance</html>"));
    server_.route(carTarget("2"), reply(200, kOldList));
    server_.route(carTarget("3"), reply(200, kOldList));

    EXPECT_EQ(pass(2), DownloadResult::Updated);

    EXPECT_EQ(readFile(files() / "Touring Coupe.json"), kOldList);
    EXPECT_EQ(readFile(files() / "Open Wheeler.json"), kOldList);
    // The preset folder is made even though the car's new list was refused.
    EXPECT_TRUE(std::filesystem::is_directory(files() / "Touring Coupe"));
}

TEST_F(Download, MakesTheFilesFolderWhenItIsMissing) {
    server_.route(kCatalogue, reply(200, kOldCatalogue));
    // Two levels are missing, so creating a single folder would not do.
    const std::filesystem::path missing = files() / "new" / "files";

    server_.route(carTarget("1"), reply(200, kOldList));
    server_.route(carTarget("2"), reply(200, kOldList));

    // The base address ends in a slash and the path begins with one; the requests must still reach
    // the routes. The count matches the two cars loaded, so the lists are fetched because none
    // exist in the new folder.
    EXPECT_EQ(downloadPass(server_.baseUrl() + "/", missing, 2), DownloadResult::Updated);

    EXPECT_EQ(readFile(missing / "garage.json"), kOldCatalogue);
    EXPECT_EQ(readFile(missing / "Rally Hatchback.json"), kOldList);
}

TEST_F(Download, EmptyServerTurnsTheDownloadOff) {
    EXPECT_EQ(downloadPass("", files() / "none", 2), DownloadResult::Off);
    // The check for an empty server comes before any work on files, so the folder isn't even
    // created.
    EXPECT_FALSE(std::filesystem::exists(files() / "none"));
    EXPECT_TRUE(server_.targets().empty());
}

// The first frame must not wait for the server: the transfer is still held when
// StartDownload has returned.
TEST_F(Download, StartDownloadReturnsBeforeTheTransferAndTheThreadFinishesIt) {
    std::filesystem::create_directory(files() / "files");
    writeFile(files() / "files" / "garage.json", kOldCatalogue);
    const std::string fresh = catalogueJson({{"1", "Open Wheeler"}});
    server_.route(kCatalogue, reply(200, fresh));
    server_.route(carTarget("1"), reply(200, kOldList));
    // Loads two cars while the server offers one, so a changed count would show if the thread
    // touched the loaded catalogue.
    CfunctionList::loadFrom(files() / "files");
    ASSERT_EQ(CfunctionList::car_number, 2);
    setProgramDir(files());
    setenv("VORN_HUB_SERVER", server_.baseUrl().c_str(), 1);
    // Replies are held back from before the start, so the transfer can't finish until release is
    // called.
    server_.hold();

    StartDownload();
    // Read between the start and the release. Checking later would not show whether StartDownload
    // had waited for the transfer.
    const std::string onReturn = readFile(files() / "files" / "garage.json");
    server_.release();
    // The thread must be finished before the files are read and before the settings it uses are
    // cleared.
    waitForDownload();

    EXPECT_EQ(onReturn, kOldCatalogue);
    EXPECT_EQ(readFile(files() / "files" / "garage.json"), fresh);
    EXPECT_EQ(readFile(files() / "files" / "Open Wheeler.json"), kOldList);
    EXPECT_EQ(CfunctionList::car_number, 2) << "the loaded catalogue stays as it was";
    // Environment, program directory and loaded catalogue belong to the whole process and would
    // carry over into later tests.
    unsetenv("VORN_HUB_SERVER");
    setProgramDir({});
    CfunctionList::reset();
}

// Closing the window stops a download that a trickling server would hold for minutes: the
// thread ends within the wait, and the catalogue is the old one or the whole new one.
TEST_F(Download, SlowServerIsAbandonedWithinTwoSecondsOfClose) {
    std::filesystem::create_directory(files() / "files");
    writeFile(files() / "files" / "garage.json", kOldCatalogue);
    setProgramDir(files());
    setenv("VORN_HUB_SERVER", server_.baseUrl().c_str(), 1);
    // Two kinds of slow: a reply that keeps arriving bit by bit, and one that never starts. A
    // limit on idle time alone would end just the second.
    for (const bool stall : {false, true}) {
        SCOPED_TRACE(stall ? "a server that never answers" : "a server that trickles");
        if (stall) {
            server_.hold();
        } else {
            server_.route(kCatalogue, trickled(500, std::chrono::milliseconds(500)));
        }

        StartDownload();
        // Gives the thread time to get into its request, so that the close meets a transfer under
        // way.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto close = std::chrono::steady_clock::now();
        const bool ended = abandonDownload(std::chrono::seconds(2));
        const auto took = std::chrono::steady_clock::now() - close;
        // Comes after the time is taken, so that letting the held server go can't be what ended
        // the thread.
        server_.release();

        EXPECT_TRUE(ended);
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_EQ(readFile(files() / "files" / "garage.json"), kOldCatalogue);
        // The first request was still running, so its copy must not be there in part either.
        EXPECT_FALSE(std::filesystem::exists(files() / "files" / "garage1.json"));
    }
    unsetenv("VORN_HUB_SERVER");
    setProgramDir({});
}

// A window closed before its first frame: the thread still waiting at its gate ends too.
TEST_F(Download, AbandonedBeforeTheGateOpensFetchesNothing) {
    std::filesystem::create_directory(files() / "files");
    writeFile(files() / "files" / "garage.json", kOldCatalogue);
    server_.route(kCatalogue, reply(200, kFresh));
    setProgramDir(files());
    setenv("VORN_HUB_SERVER", server_.baseUrl().c_str(), 1);
    // Never fulfilled, so the gate stays shut for the whole test. It must outlive the thread's
    // wait: destroying an unfulfilled promise makes its future ready.
    std::promise<void> firstFrame;

    StartDownload(firstFrame.get_future().share());
    const auto close = std::chrono::steady_clock::now();
    EXPECT_TRUE(abandonDownload(std::chrono::seconds(2)));

    // Far less than the two seconds allowed, which shows that the thread is woken at once and
    // doesn't sit out the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - close, std::chrono::milliseconds(500));
    EXPECT_TRUE(server_.targets().empty());
    EXPECT_EQ(readFile(files() / "files" / "garage.json"), kOldCatalogue);
    unsetenv("VORN_HUB_SERVER");
    setProgramDir({});
}

TEST(DownloadSetting, ServerComesFromTheEnvironmentAndEmptyIsOff) {
    setenv("VORN_HUB_SERVER", "http://127.0.0.1:9", 1);
    EXPECT_EQ(catalogueServer(), "http://127.0.0.1:9");
    // Set but empty is not the same as unset: empty must come back as it is, which turns the
    // download off, while unset gives the built-in default.
    setenv("VORN_HUB_SERVER", "", 1);
    EXPECT_EQ(catalogueServer(), "");
    unsetenv("VORN_HUB_SERVER");
    EXPECT_EQ(catalogueServer(), VORN_DEFAULT_SERVER);
}

}  // namespace
