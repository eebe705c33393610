// The setup wizard window offscreen on a fixture data folder: from the first
// page to Finish with two carriers, and Cancel.
#include "common/shared_values.h"  // before Qt
#include "setup/ui/frmNewInstall.h"

#include <gtest/gtest.h>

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
#include "support/fixture_tables.h"
#include "support/support_archive.h"
#include "support/temp_folder.h"

namespace qm::setup::ui {
namespace {

namespace stdfs = std::filesystem;

class NewInstallWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(data_);
        stdfs::create_directories(forms_);
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "setup" / "data", data_);
        fs::writeFile(forms_ / "HCFA.lci", "form");
        ASSERT_TRUE(testsupport::makeSupportArchive(
            data_, common::supportArchivePassword(store_),
            {{"ABVALID.dbf.AB", "valid"}, {"CDVALID.dbf.CD", "valid"}, {"Extra.txt.app", "x"}}));
        auto app = common::RegistryRoutines::at(store_, common::kApplicationSettings);
        app.CreateKey();
        app.SetRegistryValue("FormPath", forms_.string(), reg::ValueType::String);
        shared_.DataFolder = data_.string();
        window_ = std::make_unique<frmNewInstall>(
            NewInstallServices{shared_, store_, prompter_, files_, help_, [&] { carrierSetup_ = true; }, {}, {}, {}, {}});
        window_->show();
    }
    template <class W>
    W* child(const char* name) {
        W* w = window_->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void choose(const QString& carrier) {
        auto* available = child<QTreeWidget>("lsvMCarrier");
        for (int i = 0; i < available->topLevelItemCount(); ++i)
            available->topLevelItem(i)->setSelected(available->topLevelItem(i)->text(0) == carrier);
        child<QPushButton>("cmdAddtoList")->click();
    }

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
    EXPECT_EQ(child<QLineEdit>("txtSubLastName")->text(), QStringLiteral("SMITH CLINIC"));
    child<QPushButton>("cmdNext")->click();
    EXPECT_EQ(window_->pages()->currentIndex(), 3);  // the second carrier
    child<QLineEdit>("txtSubID")->setText(QStringLiteral("SUB2"));
    child<QPushButton>("cmdNext")->click();
    ASSERT_EQ(window_->pages()->currentIndex(), 4);
    EXPECT_FALSE(child<QPushButton>("cmdNext")->isVisible());
    child<QCheckBox>("ckOpenCarrierScreen")->setChecked(false);
    child<QPushButton>("cmdFinish")->click();
    EXPECT_EQ(window_->result(), QDialog::Accepted) << (prompter_.calls().empty() ? "" : prompter_.calls()[0].text);
    EXPECT_FALSE(carrierSetup_);

    db::Database db(data_);
    db::RowSet rows = db.queryAll("SELECT CAR_ABBR, SUB_ID, SUB_LSNM FROM CARRIER");
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "SUB_ID")), "SUB1");
    EXPECT_EQ(std::get<std::string>(rows.at(1, "SUB_ID")), "SUB2");
    EXPECT_EQ(std::get<std::string>(rows.at(1, "SUB_LSNM")), "SMITH CLINIC");  // carried over
    EXPECT_EQ(std::get<std::string>(rows.at(2, "CAR_ABBR")), "ZZ");
    for (const char* file : {"HISTORY.dbf", "Mixed", "ClaimFiles", "Summary1.rpt", "Extra.txt"})
        EXPECT_TRUE(fs::exists(data_ / file)) << file;
    EXPECT_TRUE(fs::exists(data_ / "ABPAYER" / "ABVALID.dbf"));
    EXPECT_TRUE(fs::exists(data_ / "CDPAYER" / "CDVALID.dbf"));
    EXPECT_EQ(common::RegistryRoutines::at(store_, common::kApplicationSettings).getNumber("BATCHID", -1), 0);
}

// Every page, the carrier lists filled with wide texts among them, fits a
// 1024 x 768 screen.
TEST_F(NewInstallWindowTest, EveryPageFitsTheScreen) {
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
    choose(QStringLiteral("Acorn Benefit"));
    choose(QStringLiteral("Cedar Dental"));
    fits("carriers chosen");
    child<QPushButton>("cmdNext")->click();
    fits("carrier options");
    child<QPushButton>("cmdNext")->click();
    child<QPushButton>("cmdNext")->click();
    ASSERT_EQ(window_->pages()->currentIndex(), 4);
    fits("finish");
}

TEST_F(NewInstallWindowTest, CancelAsksFirst) {
    prompter_.reply(dlg::UserReply::No).reply(dlg::UserReply::Yes);
    child<QPushButton>("cmdCancel")->click();
    EXPECT_TRUE(window_->isVisible());
    child<QPushButton>("cmdCancel")->click();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(prompter_.calls().back().title, "Are you sure you wish to exit the setup wizard?");
    EXPECT_FALSE(fs::exists(data_ / "Carrier.dbf"));
}

}  // namespace
}  // namespace qm::setup::ui
