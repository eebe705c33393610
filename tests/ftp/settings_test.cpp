/*
 * Checks where the anonymous FTP password comes from: the built-in default applies until a string
 * is written as FtpAnonymousPassword under the transmission key, and the next read returns that
 * string.
 */
#include "common/registry_routines.h"
#include "common/settings_fixture.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_settings.h"

using namespace qm;

class FtpSettingsTest : public common::SettingsStoreTest {};

TEST_F(FtpSettingsTest, AnonymousPasswordComesFromTheSettingElseTheDefault) {
    EXPECT_EQ(ftp::AnonymousPasswordSetting(store()), ftp::kDefaultAnonymousPassword);
    auto transmission = common::RegistryRoutines::at(store(), common::kTransmission);
    ASSERT_TRUE(transmission.CreateKey());
    ASSERT_TRUE(transmission.SetRegistryValue("FtpAnonymousPassword", std::string("office@clinic.example"), reg::ValueType::String));
    EXPECT_EQ(ftp::AnonymousPasswordSetting(store()), "office@clinic.example");
}
