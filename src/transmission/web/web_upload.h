// The web upload window's logic: what it shows for a carrier that takes
// claim files through its web site, which address the browser may open, and
// the stamping of the claim file when the user says it was sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"

namespace qm::transmission {

struct WebUpload {
    std::string carrierName;
    std::string webAddress;  // WEB_ADDR, else BBSPHONE, as stored
    std::string userName;
    std::string password;
    std::string claimFileBox;  // the pending FILE as stored
    std::string intro;         // the explanation label
    std::string caption;
};

// Loads the window for TermCarrierAbbr: sets globlnStatusAvailable and
// gloTermSendFile (the claim file resolved against the carrier folder, or
// its SEND file), telling the user when no claim file is found. A file the
// window will mark sent is written down as a send under way first. A CARRIER
// table of an older layout is rebuilt once first. nullopt when the carrier
// is not in CARRIER.
std::optional<WebUpload> loadWebUpload(common::SharedValues& shared, dlg::Prompter& prompter);

// The address the browser may open: an http or https address as given, a
// bare host name ("www.payer.org/upload") as http; nullopt for anything
// else (local files, programs, other schemes, phone numbers).
std::optional<std::string> browserAddress(std::string_view text);

// The window closes without marking the file sent: what loadWebUpload
// wrote down of the send goes.
void endWebSend(const common::SharedValues& shared);

// Done with "Mark claim file as sent": stamps the session carrier's pending
// out-box rows of the claim file and its history claims. Nothing without
// the out-box. Returns the out-box rows marked; SentMarksLeft (filing.h)
// when the marks could not be written.
int markClaimFileSent(const common::SharedValues& shared);

}  // namespace qm::transmission
