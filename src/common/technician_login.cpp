/*
 * Asks for the technician password and checks it against the text stored in the registry, or a
 * built-in one while that setting is empty. GetLoginWithMaskedInputBox reads the password once,
 * then repeats the masked box until the entry matches or the box is cancelled. sameSecret makes
 * each comparison, and wipe clears every entry after its check and the password at the end.
 */
#include "common/technician_login.h"

#include <algorithm>

#include "common/registry_routines.h"

namespace qm::common {
namespace {

// Built in since the first versions; a site may set its own.
constexpr std::string_view kDefaultTechnicianPassword = "QUOBLEZ";

// Overwrites a text that held a typed password before it is released.
void wipe(std::string& text) {
    // Writes through a volatile pointer may not be optimized away, although the text is cleared
    // right after them.
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
}

}  // namespace

std::string technicianPassword(reg::Store& store) {
    std::string password = RegistryRoutines::at(store, kTechnicianPasswordKey).getText(kTechnicianPasswordValue);
    if (password.empty()) return std::string(kDefaultTechnicianPassword);
    return password;
}

std::string supportArchivePassword(reg::Store& store) {
    std::string password =
        RegistryRoutines::at(store, kTechnicianPasswordKey).getText(kSupportArchivePasswordValue);
    if (password.empty()) return std::string(kDefaultTechnicianPassword);
    return password;
}

bool sameSecret(std::string_view typed, std::string_view secret) {
    std::size_t length = std::max(typed.size(), secret.size());
    // Unequal lengths count as a difference from the start, because the loop pads the shorter text
    // with zero bytes, which could match real ones.
    unsigned difference = typed.size() == secret.size() ? 0u : 1u;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char a = i < typed.size() ? static_cast<unsigned char>(typed[i]) : 0;
        unsigned char b = i < secret.size() ? static_cast<unsigned char>(secret[i]) : 0;
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0;
}

bool GetLoginWithMaskedInputBox(dlg::Prompter& prompter, reg::Store& store) {
    std::string password = technicianPassword(store);
    bool accepted = false;
    for (;;) {
        auto typed = prompter.inputBox(std::string(kLoginPrompt), std::string(kLoginTitle), "", true);
        if (!typed) break;
        accepted = sameSecret(*typed, password);
        // The comparison has to come first, since wiping empties the entry.
        wipe(*typed);
        if (accepted) break;
        prompter.messageBox(std::string(kInvalidPasswordText), std::string(kLoginTitle), dlg::Buttons::OKOnly,
                            dlg::Icon::None);
    }
    wipe(password);
    return accepted;
}

}  // namespace qm::common
