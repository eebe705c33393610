// What a power failure can leave, as the start finds it: a carrier of the
// carrier table whose folder or files are missing or cut short (a setup cut
// short) is named, with what is wrong and how to go on, and the start goes
// on; a run's own tables left without their header (made without a flush)
// are made anew without a word; a copy's temporary file whose program is
// gone is removed.
#include "startup_fixture.h"

#include "installation/carrier_files.h"
#include "support/sample_data_folder.h"

namespace qm::shell::testing {
namespace {

class IncompleteCarriers : public StartupTest {
protected:
    // The first table of MC's folder other than its work tables.
    stdfs::path mcTable() const {
        for (const auto& entry : stdfs::directory_iterator(mc()))
            if (entry.path().extension() == ".dbf" || entry.path().extension() == ".DBF") return entry.path();
        return {};
    }
    std::vector<dlg::PromptCall> incompleteBoxes() const {
        std::vector<dlg::PromptCall> out;
        for (const dlg::PromptCall& call : prompter_.calls())
            if (call.title == installation::kIncompleteCarriersTitle) out.push_back(call);
        return out;
    }
};

TEST_F(IncompleteCarriers, EachWayACarrierIsCutShortIsNamedAndTheStartGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> cut;
        std::vector<std::string> said;  // every text the box holds; none: no box
    };
    const std::vector<Case> cases = {
        {"whole", [] {}, {}},
        {"a table of no bytes",
         [this] { stdfs::resize_file(mcTable(), 0); },
         {"(MC)", "is empty (0 bytes)"}},
        {"a table cut inside its header",
         [this] { stdfs::resize_file(mcTable(), 20); },
         {"(MC)", "is cut short and cannot be read"}},
        {"a folder without files",
         [this] {
             for (const auto& entry : stdfs::directory_iterator(mc())) stdfs::remove_all(entry.path());
         },
         {"(MC)", "its folder holds none of its files"}},
        {"no folder", [this] { stdfs::remove_all(data_ / "carriers" / "BS"); },
         {"(BS)", "its folder is missing", "Add or Remove Carriers"}},
        // A work table the claim run makes anew is no part of the carrier.
        {"a work table of no bytes",
         [this] { testsupport::writeBytes(mc() / "MCANSI.dbf", ""); },
         {}},
        // Nor is the send file each finished file is written to first, which
        // a power cut after a run may leave empty.
        {"a send file of no bytes",
         [this] { testsupport::writeBytes(mc() / "SEND", ""); },
         {}},
        // Nor the files a claim run makes in the folder, which a cut while
        // it writes them leaves empty: the rewrite of a working copy, the
        // kept copies (the generator's too), a finished file, an output
        // copy, a copy's temporary file.
        {"a run's own files of no bytes",
         [this] {
             for (const char* name : {"MC261217.pefF", "MC261217.UN0", "MC261217.UN1",
                                      "MC261217.U12", "MC261217.F00", "MC261217.wrk", "CLM57.837",
                                      ".qm-copy-0123456789abcdef.tmp"})
                 testsupport::writeBytes(mc() / name, "");
         },
         {}},
        // A rule table a setup installs that kept its header but lost its
        // rows checks nothing.
        {"rule tables with their header only",
         [this] {
             for (const char* table : {"MCVALID.dbf", "MCMATRIX.dbf"}) {
                 const stdfs::path file = mc() / table;
                 const std::string bytes = testsupport::readBytes(file);
                 const auto headerLength = static_cast<std::size_t>(static_cast<unsigned char>(bytes[8]) |
                                                                    static_cast<unsigned char>(bytes[9]) << 8);
                 testsupport::writeBytes(file, bytes.substr(0, 4) + std::string(4, '\0') +
                                                   bytes.substr(8, headerLength - 8));
             }
         },
         {"(MC)", "MCVALID.dbf holds no rows", "MCMATRIX.dbf holds no rows"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installSample();
        c.cut();
        if (!c.said.empty()) prompter_.reply(dlg::UserReply::OK);
        EXPECT_EQ(run(), StartupEnd::Finished);
        const auto boxes = incompleteBoxes();
        if (c.said.empty()) {
            EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front().text);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            for (const std::string& text : c.said) EXPECT_NE(boxes.front().text.find(text), std::string::npos) << text;
            EXPECT_EQ(boxes.front().text.find(c.what == std::string("no folder") ? "(MC)" : "(BS)"),
                      std::string::npos)
                << "only the incomplete carrier is named";
        }
        TearDown();
        prompter_ = dlg::ScriptedPrompter();
        SetUp();
    }
}

TEST_F(IncompleteCarriers, ARunsTablesLeftWithoutTheirHeaderAreMadeAnewWithoutABox) {
    installSample();
    for (const char* table : {"HIST_TMP.dbf", "RAW_ANSI.dbf", "Errors.dbf"})
        testsupport::writeBytes(data_ / table, "");
    testsupport::writeBytes(mc() / "MCANSI.dbf", "");
    EXPECT_EQ(run(), StartupEnd::Finished);
    for (const dlg::PromptCall& call : prompter_.calls()) ADD_FAILURE() << call.title << ": " << call.text;
    EXPECT_FALSE(stdfs::exists(data_ / "HIST_TMP.dbf"));
}

TEST_F(IncompleteCarriers, AKilledCopysTemporaryFileIsRemoved) {
    installSample();
    const std::string name = ".qm-copy-0123456789abcdef.tmp";
    for (const stdfs::path& folder : {data_, mc(), data_ / "ClaimFiles"}) testsupport::writeBytes(folder / name, "ISA*");
    EXPECT_EQ(run(), StartupEnd::Finished);
    for (const stdfs::path& folder : {data_, mc(), data_ / "ClaimFiles"})
        EXPECT_FALSE(stdfs::exists(folder / name)) << folder;
}

}  // namespace
}  // namespace qm::shell::testing
