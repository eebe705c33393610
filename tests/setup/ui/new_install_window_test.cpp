// The setup wizard window offscreen on a fixture data folder: from the first
// page to Finish with two carriers, and Cancel.
#include "common/shared_values.h"  // before Qt
#include "setup/ui/frmNewInstall.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include "common/registry_routines.h"
#include "common/technician_login.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "platform/ui/cp1252.h"
#include "support/fixture_tables.h"
#include "support/support_archive.h"
#include "support/temp_folder.h"

namespace qm::setup::ui {
namespace {

namespace stdfs = std::filesystem;

// Walks the wizard window the way a user would and checks both what it shows and what it leaves
// behind. SetUp builds the data folder, form folder, support archive and settings first, then
// opens the window on them. The tests find widgets by object name, click through the pages and
// read the results from pages(), flow(), the recorded prompts and the files in data_. Replies go
// into prompter_ before the click that raises the question. One test also writes straight into the
// chosen carrier rows behind the page, to set separators and to see whether a value was stored.
class NewInstallWindowTest : public ::testing::Test {
protected:
    // Everything the window works from is in place before it is constructed. It is also shown
    // here, because isVisible() on a child widget is true only when the window itself is visible.
    void SetUp() override {
        stdfs::create_directories(data_);
        stdfs::create_directories(forms_);
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "setup" / "data", data_);
        fs::writeFile(forms_ / "HCFA.lci", "form");
        ASSERT_TRUE(testsupport::makeSupportArchive(
            data_, common::supportArchivePassword(store_),
            {{"ABVALID.dbf.AB", "valid"}, {"CDVALID.dbf.CD", "valid"}, {"Extra.txt.app", "x"}}));
        // The first page cannot be left without a form folder and no test types one, so the
        // setting supplies it.
        auto app = common::RegistryRoutines::at(store_, common::kApplicationSettings);
        app.CreateKey();
        app.SetRegistryValue("FormPath", forms_.string(), reg::ValueType::String);
        shared_.DataFolder = data_.string();
        // The callback only records that it ran, so a test can tell whether finishing went on to
        // the carrier setup.
        window_ = std::make_unique<frmNewInstall>(
            NewInstallServices{shared_, store_, prompter_, files_, help_, [&] { carrierSetup_ = true; }, {}, {}, {}, {}});
        window_->show();
    }
    // Looks a widget up by its object name and type. ASSERT cannot be used in a function that
    // returns a value, so a wrong name is reported here with EXPECT, giving the name, before the
    // caller uses the pointer.
    template <class W>
    W* child(const char* name) {
        W* w = window_->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Sets the selection of every row, not just the wanted one, so a carrier left selected by an
    // earlier call is not added again. The text must equal the first column exactly.
    void choose(const QString& carrier) {
        auto* available = child<QTreeWidget>("lsvMCarrier");
        for (int i = 0; i < available->topLevelItemCount(); ++i)
            available->topLevelItem(i)->setSelected(available->topLevelItem(i)->text(0) == carrier);
        child<QPushButton>("cmdAddtoList")->click();
    }

    // Declared first because data_, forms_ and store_ are built from its path. Members are
    // destroyed in reverse order, so window_, declared last, goes before the services it was given
    // and the folder goes after them all.
    testsupport::TempFolder tmp_;
    // A deep data folder: the carrier folders below it make wide list texts.
    stdfs::path data_ = tmp_.path() / std::string(100, 'd') / std::string(100, 'e') / "data";
    stdfs::path forms_ = tmp_.path() / "forms";
    reg::Store store_{tmp_.path() / "registry"};
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    dlg::ScriptedFileChooser files_;
    dlg::RecordingHelp help_;
    bool carrierSetup_ = false;
    std::unique_ptr<frmNewInstall> window_;
};

// The support archive members show where files land: ABVALID.dbf.AB ends up as
// ABPAYER/ABVALID.dbf, CDVALID.dbf.CD as CDPAYER/CDVALID.dbf, and Extra.txt.app as Extra.txt in
// the data folder itself. The last suffix picks the place and is dropped from the name.
TEST_F(NewInstallWindowTest, FinishingWithTwoCarriersMakesTheDataFolder) {
    EXPECT_FALSE(child<QPushButton>("cmdBack")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("cmdFinish")->isEnabled());
    child<QPushButton>("cmdNext")->click();
    EXPECT_EQ(window_->pages()->currentIndex(), 1);
    EXPECT_FALSE(child<QPushButton>("cmdNext")->isEnabled());  // disagree chosen
    child<QRadioButton>("optLegalAgree")->setChecked(true);
    EXPECT_TRUE(child<QPushButton>("cmdNext")->isEnabled());
    child<QPushButton>("cmdNext")->click();
    ASSERT_EQ(window_->pages()->currentIndex(), 2);
    choose(QStringLiteral("Acorn Benefit"));
    choose(QStringLiteral("Cedar Dental"));
    EXPECT_EQ(child<QTreeWidget>("lsvCarrier")->topLevelItemCount(), 2);
    child<QPushButton>("cmdNext")->click();
    ASSERT_EQ(window_->pages()->currentIndex(), 3);
    child<QLineEdit>("txtSubID")->setText(QStringLiteral("SUB1"));
    child<QLineEdit>("txtSubLastName")->setText(QStringLiteral("smith clinic"));
    // The box changes to capitals as soon as the text is set, before anything is stored.
    EXPECT_EQ(child<QLineEdit>("txtSubLastName")->text(), QStringLiteral("SMITH CLINIC"));
    child<QPushButton>("cmdNext")->click();
    EXPECT_EQ(window_->pages()->currentIndex(), 3);  // the second carrier
    // Only the ID is typed for the second carrier. Its last name is left alone so that the table
    // check below can show it came from the first.
    child<QLineEdit>("txtSubID")->setText(QStringLiteral("SUB2"));
    child<QPushButton>("cmdNext")->click();
    ASSERT_EQ(window_->pages()->currentIndex(), 4);
    EXPECT_FALSE(child<QPushButton>("cmdNext")->isVisible());
    // Cleared so that Finish does not go on to the carrier setup, which the flag checks below.
    child<QCheckBox>("ckOpenCarrierScreen")->setChecked(false);
    child<QPushButton>("cmdFinish")->click();
    // On failure the first prompt's text is printed, since a refused or aborted run explains
    // itself there.
    EXPECT_EQ(window_->result(), QDialog::Accepted) << (prompter_.calls().empty() ? "" : prompter_.calls()[0].text);
    EXPECT_FALSE(carrierSetup_);

    db::Database db(data_);
    db::RowSet rows = db.queryAll("SELECT CAR_ABBR, SUB_ID, SUB_LSNM FROM CARRIER");
    // Two carriers were chosen, and the third row is the "ZZ" one, which comes last. ASSERT stops
    // the test here because the rows are read by position next.
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "SUB_ID")), "SUB1");
    EXPECT_EQ(std::get<std::string>(rows.at(1, "SUB_ID")), "SUB2");
    EXPECT_EQ(std::get<std::string>(rows.at(1, "SUB_LSNM")), "SMITH CLINIC");  // carried over
    EXPECT_EQ(std::get<std::string>(rows.at(2, "CAR_ABBR")), "ZZ");
    for (const char* file : {"HISTORY.dbf", "Mixed", "ClaimFiles", "Summary1.rpt", "Extra.txt"})
        EXPECT_TRUE(fs::exists(data_ / file)) << file;
    EXPECT_TRUE(fs::exists(data_ / "ABPAYER" / "ABVALID.dbf"));
    EXPECT_TRUE(fs::exists(data_ / "CDPAYER" / "CDVALID.dbf"));
    // The default of -1 tells a missing value from the 0 that a new installation stores.
    EXPECT_EQ(common::RegistryRoutines::at(store_, common::kApplicationSettings).getNumber("BATCHID", -1), 0);
}

// Every page, the carrier lists filled with wide texts among them, fits a
// 1024 x 768 screen.
TEST_F(NewInstallWindowTest, EveryPageFitsTheScreen) {
    // Pending events are processed first so that the layout has settled before sizes are read. The
    // minimum width is checked as well as the actual one, because a wide list could raise it past
    // the screen. The Finish button is mapped into window coordinates to prove that it is not cut
    // off at an edge.
    auto fits = [&](const char* page) {
        QApplication::processEvents();
        EXPECT_LE(window_->minimumWidth(), 1024) << page;
        EXPECT_LE(window_->frameGeometry().width(), 1024) << page;
        EXPECT_LE(window_->frameGeometry().height(), 768) << page;
        const QRect finish(child<QPushButton>("cmdFinish")->mapTo(window_.get(), QPoint(0, 0)),
                           child<QPushButton>("cmdFinish")->size());
        EXPECT_TRUE(window_->rect().contains(finish)) << page;
    };
    fits("intro");
    child<QPushButton>("cmdNext")->click();
    child<QRadioButton>("optLegalAgree")->setChecked(true);
    fits("agreement");
    child<QPushButton>("cmdNext")->click();
    fits("carriers");
    // The chosen rows carry the long folder texts that data_ was made deep for, so the page is
    // measured again once they are in the list.
    choose(QStringLiteral("Acorn Benefit"));
    choose(QStringLiteral("Cedar Dental"));
    fits("carriers chosen");
    child<QPushButton>("cmdNext")->click();
    fits("carrier options");
    // The options page is shown once per carrier, so two carriers take two clicks to reach the
    // last page.
    child<QPushButton>("cmdNext")->click();
    child<QPushButton>("cmdNext")->click();
    ASSERT_EQ(window_->pages()->currentIndex(), 4);
    fits("finish");
}

// The carrier-options page stores a value only as the carrier setup window
// would: a letter that folds (an accent, a tab) is kept as typed; a
// character a claim file cannot carry (control codes, the euro sign,
// letters outside Windows-1252), one of the carrier's separators or a letter
// whose plain form is one, and a value longer than its table column or,
// folded, than the X12 element the carrier's rule matrix fills with it, are
// refused naming the field, and nothing of the page is stored.
TEST_F(NewInstallWindowTest, TheCarrierPageRefusesWhatAClaimFileCannotCarry) {
    // The archive with Acorn's rule matrix: NM103, the organisation name, holds 35.
    ASSERT_TRUE(testsupport::makeSupportArchive(data_, common::supportArchivePassword(store_),
                                                testsupport::supportArchiveMembers(QM_FIXTURES_DIR)));
    child<QPushButton>("cmdNext")->click();
    child<QRadioButton>("optLegalAgree")->setChecked(true);
    child<QPushButton>("cmdNext")->click();
    choose(QStringLiteral("Acorn Benefit"));
    ASSERT_EQ(window_->flow().chosen.size(), 1u);
    // The carrier's own separators: "-" between elements, "'" ending segments.
    window_->flow().chosen[0][kElement] = "45";
    // Separators are held as decimal character codes in text: 45 is "-" and 39 is the apostrophe.
    // They are set before the options page opens for this carrier.
    window_->flow().chosen[0][kSegment] = "39";
    child<QPushButton>("cmdNext")->click();
    ASSERT_EQ(window_->pages()->currentIndex(), 3);
    child<QRadioButton>("OptSubIsPerson")->setChecked(true);

    // Ties an edit box to the column of the chosen row it is stored in and to the caption a
    // refusal must mention.
    struct Box {
        const char* name;
        int sub;
        const char* caption;
    };
    const Box boxes[] = {{"txtSubID", kSubId, "Carrier Assigned Submitter ID"},
                         {"txtSubLastName", kSubLastName, "Submitter Last or Organization Name"},
                         {"txtSubFirstName", kSubFirstName, "Submitter First Name"},
                         {"txtContactPerson", kContactName, "Contact Person"}};
    // One typed character that folds to two letters, "AE", so a text can fit its column and still
    // grow too long once folded.
    const QString ae = QString::fromUtf8("\u00C6");
    struct Case {
        const char* label;
        QString typed;
        std::vector<std::string> boxes;  // empty: every box
        std::string refusal;             // "" when the value is stored as typed
    };
    // Characters within Windows-1252 are refused by their code there (the euro sign is 128),
    // others by their Unicode number. U+01C5 becomes U+01C4 in the boxes that capitalise, hence
    // its two cases. "*", ":" and "~" are refused although this carrier uses "-" and the
    // apostrophe. For the last name, 34 letters and one U+00C6 make 35 characters, which the
    // column holds, but 36 when folded, over the 35 of NM103. Accepted texts are already in
    // capitals, so they must show exactly as typed.
    const std::vector<Case> cases = {
        {"tab", QStringLiteral("JANE\tCLERK"), {}, ""},
        {"bell", QStringLiteral("JANE\aCLERK"), {}, "character code 7"},
        {"delete", QStringLiteral("JANE\x7F"), {}, "character code 127"},
        {"group separator", QStringLiteral("JANE\x1D"), {}, "character code 29"},
        {"euro", QString::fromUtf8("DOE\u20AC"), {}, "(character code 128)"},
        {"copyright", QString::fromUtf8("ACME\u00A9"), {}, "(character code 169)"},
        {"quarter", QString::fromUtf8("1\u00BC"), {}, "(character code 188)"},
        {"barred L", QString::fromUtf8("\u0141UKASZ"), {}, "U+0141"},
        {"DZ digraph", QString::fromUtf8("\u01C5URO"), {"txtSubID"}, "U+01C5"},
        {"DZ digraph upper-cased", QString::fromUtf8("\u01C5URO"), {"txtSubLastName", "txtContactPerson"}, "U+01C4"},
        {"chinese", QString::fromUtf8("\u738B\u82B3"), {}, "U+738B"},
        {"accents fold", QString::fromUtf8("J\u00D6RG M\u00DCLLER"), {}, ""},
        {"element separator", QStringLiteral("A*B"), {}, "\"*\""},
        {"component separator", QStringLiteral("A:B"), {}, "\":\""},
        {"segment terminator", QStringLiteral("A~B"), {}, "\"~\""},
        {"carrier's element separator", QStringLiteral("SMITH-JONES"), {}, "\"-\""},
        {"fold gives the element separator", QString::fromUtf8("SMITH\u2013JONES"), {}, "as \"SMITH-JONES\""},
        {"fold gives the terminator", QString::fromUtf8("O\u2019BRIEN"), {}, "as \"O'BRIEN\""},
        {"at the table's width", QString(16, QLatin1Char('A')), {"txtSubID"}, ""},
        {"past the table's width", QString(17, QLatin1Char('A')), {"txtSubID"}, "holds 16"},
        {"past the table's width", QString(36, QLatin1Char('A')), {"txtSubLastName"}, "holds 35"},
        {"past the table's width", QString(26, QLatin1Char('A')), {"txtSubFirstName"}, "holds 25"},
        {"past the table's width", QString(34, QLatin1Char('A')), {"txtContactPerson"}, "holds 33"},
        // Folded, the organisation name passes NM103; the others still fit.
        {"folded past the element", QString(34, QLatin1Char('A')) + ae, {"txtSubLastName"}, "NM103"},
        {"folded within the element", QString(15, QLatin1Char('A')) + ae, {"txtSubID"}, ""},
        {"folded within the element", QString(24, QLatin1Char('A')) + QString::fromUtf8("\u0152"),
         {"txtSubFirstName"}, ""},
        {"folded within the element", QString(32, QLatin1Char('A')) + ae, {"txtContactPerson"}, ""},
    };
    for (const Case& c : cases) {
        for (const Box& box : boxes) {
            if (!c.boxes.empty() && std::find(c.boxes.begin(), c.boxes.end(), box.name) == c.boxes.end()) continue;
            SCOPED_TRACE(std::string(c.label) + " in " + box.name);
            // Every box gets a harmless value first, so text left by a refused case cannot cause
            // the next refusal.
            for (const Box& other : boxes) child<QLineEdit>(other.name)->setText(QStringLiteral("PLAIN"));
            // A marker put in the row behind the page: an accepted value must replace it and a
            // refused one must leave it.
            window_->flow().chosen[0][box.sub] = "BEFORE";
            auto* edit = child<QLineEdit>(box.name);
            edit->setText(c.typed);
            // Read before the click, because the box may have capitalised the text and the stored
            // bytes are compared with what it shows.
            const QString shown = edit->text();
            const std::size_t calls = prompter_.calls().size();
            // A reply is queued only where a refusal is due; the prompt count then shows whether
            // exactly one question came, or none.
            if (!c.refusal.empty()) prompter_.reply(dlg::UserReply::OK);
            child<QPushButton>("cmdNext")->click();
            if (c.refusal.empty()) {
                EXPECT_EQ(shown, c.typed);
                EXPECT_EQ(prompter_.calls().size(), calls) << prompter_.calls().back().text;
                ASSERT_EQ(window_->pages()->currentIndex(), 4);
                EXPECT_EQ(window_->flow().chosen[0][box.sub], qm::ui::toCp1252(shown));
                // With a single carrier, Next leads to the last page, so Back is needed for the
                // next case to start from the options page.
                child<QPushButton>("cmdBack")->click();
                ASSERT_EQ(window_->pages()->currentIndex(), 3);
                continue;
            }
            ASSERT_EQ(prompter_.calls().size(), calls + 1);
            const dlg::PromptCall& box_ = prompter_.calls().back();
            EXPECT_EQ(box_.title, "Cannot Move to Next Step...");
            EXPECT_NE(box_.text.find(box.caption), std::string::npos) << box_.text;
            EXPECT_NE(box_.text.find(c.refusal), std::string::npos) << box_.text;
            EXPECT_EQ(window_->pages()->currentIndex(), 3);
            EXPECT_EQ(window_->flow().chosen[0][box.sub], "BEFORE");  // nothing of the page stored
        }
    }
    // The contact phone is kept as its digits, as the carrier setup window keeps it.
    for (const Box& box : boxes) child<QLineEdit>(box.name)->setText(QStringLiteral("PLAIN"));
    child<QLineEdit>("txtContactPhone")->setText(QStringLiteral("6145551212"));
    child<QPushButton>("cmdNext")->click();
    ASSERT_EQ(window_->pages()->currentIndex(), 4);
    EXPECT_EQ(window_->flow().chosen[0][kContactPhone], "6145551212");
}

TEST_F(NewInstallWindowTest, CancelAsksFirst) {
    // Replies are used in order: the first click is answered No and keeps the window open, the
    // second Yes and closes it.
    prompter_.reply(dlg::UserReply::No).reply(dlg::UserReply::Yes);
    child<QPushButton>("cmdCancel")->click();
    EXPECT_TRUE(window_->isVisible());
    child<QPushButton>("cmdCancel")->click();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(prompter_.calls().back().title, "Are you sure you wish to exit the setup wizard?");
    // Leaving the wizard this way must not create the carrier table.
    EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
}

}  // namespace
}  // namespace qm::setup::ui
