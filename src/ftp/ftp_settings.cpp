/*
 * Looks up the anonymous login's password in the settings store; a value stored as empty text also
 * yields the default.
 */
#include "ftp/ftp_settings.h"

#include "common/registry_routines.h"
#include "ftp/ftp_client.h"

namespace qm::ftp {

std::string AnonymousPasswordSetting(reg::Store& store) {
    std::string value = common::RegistryRoutines::at(store, common::kTransmission)
                            .getText("FtpAnonymousPassword", kDefaultAnonymousPassword);
    return value.empty() ? std::string(kDefaultAnonymousPassword) : value;
}

}  // namespace qm::ftp
