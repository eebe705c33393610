// The technician login: the masked password window (frmLogin) that guards
// the receiver-ID editor and the carrier setup's matrix button.
//
// The technician password is a setting: the text value TechnicianPassword
// under HKEY_LOCAL_MACHINE "SOFTWARE\Zararudoru Ririvo\Troubleshooting".
// When it is absent or empty the built-in default applies. The password is
// never shown, logged or put into a prompt.
#pragma once

#include <string>
#include <string_view>

#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::common {

inline constexpr std::string_view kTechnicianPasswordKey = "Troubleshooting";
inline constexpr std::string_view kTechnicianPasswordValue = "TechnicianPassword";
// The support archive's password: its own text value under the same key, so
// that a site's technician password does not lock the archive.
inline constexpr std::string_view kSupportArchivePasswordValue = "SupportArchivePassword";

inline constexpr std::string_view kLoginTitle = "Login";
inline constexpr std::string_view kLoginPrompt = "Enter the technician password:";
inline constexpr std::string_view kInvalidPasswordText = "Invalid Password, try again!";

// The technician password in force (the setting, else its default).
std::string technicianPassword(reg::Store& store);

// The password that opens Support.zip: the setting SupportArchivePassword,
// else the built-in default (the archive's classic password, which is also
// the technician password's default). Never shown or logged.
std::string supportArchivePassword(reg::Store& store);

// True when the two texts are equal; the time taken does not depend on
// where they differ.
bool sameSecret(std::string_view typed, std::string_view secret);

// Shows the login window: a masked input box titled "Login". A wrong
// password is answered with "Invalid Password, try again!" (title "Login")
// and the window asks again; the right one gives true, Cancel gives false.
bool GetLoginWithMaskedInputBox(dlg::Prompter& prompter, reg::Store& store);

}  // namespace qm::common
