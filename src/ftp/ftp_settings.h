// Settings of the FTP client kept in the settings store.
#pragma once

#include <string>

namespace qm::reg {
class Store;
}

namespace qm::ftp {

// The password of an anonymous login: the text value "FtpAnonymousPassword"
// under the Transmission key, else an e-mail-style default.
std::string AnonymousPasswordSetting(reg::Store& store);

}  // namespace qm::ftp
