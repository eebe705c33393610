#include "transmission/web/web_upload.h"

#include <cctype>

#include "batch/sent_marks.h"
#include "common/date_time.h"
#include "common/tables/carrier_table.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "transmission/terminal/filing.h"
#include "transmission/terminal/session_rows.h"

namespace qm::transmission {

namespace {

std::string textOf(db::Rows& rows, std::string_view column) {
    int i = rows.columnIndex(column);
    return i < 0 || rows.isNull(i) ? std::string() : rows.text(i);
}

bool hostCharacters(std::string_view host) {
    if (host.empty()) return false;
    bool letter = false;
    for (char c : host) {
        if (std::isalpha(static_cast<unsigned char>(c))) letter = true;
        else if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
            return false;
    }
    return letter || host.find('.') != std::string_view::npos;
}

}  // namespace

std::optional<std::string> browserAddress(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view rest;
    std::string url(text);
    if (lower.rfind("http://", 0) == 0) rest = text.substr(7);
    else if (lower.rfind("https://", 0) == 0) rest = text.substr(8);
    else if (lower.find("://") != std::string::npos || lower.find(':') < lower.find('/')) return std::nullopt;
    else {
        rest = text;
        url = "http://" + std::string(text);
    }
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
    // A bare number (a phone number kept as the address) names no web site.
    if (!hostCharacters(host)) return std::nullopt;
    bool digitsOnly = true;
    for (char c : host)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-') digitsOnly = false;
    if (digitsOnly) return std::nullopt;
    return url;
}

std::optional<WebUpload> loadWebUpload(common::SharedValues& shared, dlg::Prompter& prompter) {
    const std::filesystem::path data = shared.DataFolder;
    {
        db::Database db(data);
        if (db.tableExists("CARRIER")) {
            bool hasWeb = false;
            for (const auto& f : db.fields("CARRIER"))
                if (f.name == "WEB_ADDR") hasWeb = true;
            // An older CARRIER lacks the web address: bring it to the current layout.
            if (!hasWeb) common::tables::UpdateCarrierStructure(data);
        }
    }
    db::Database db(data);
    auto found = sessionRows(db, data, shared.TermCarrierAbbr, shared.globlnStatusAvailable, shared.TermFirstFile);
    if (!found) return std::nullopt;
    db::Rows& rows = *found;
    WebUpload w;
    w.carrierName = textOf(rows, "CAR_NAME");
    w.webAddress = textOf(rows, "WEB_ADDR");
    if (w.webAddress.empty()) w.webAddress = textOf(rows, "BBSPHONE");
    w.userName = textOf(rows, "BBSUSERID");
    w.password = textOf(rows, "BBSUSERPW");
    std::string file = textOf(rows, "FILE");
    const std::string folder = fs::EndingSlash(textOf(rows, "CAR_PATH"));
    if (file.empty()) shared.gloTermSendFile = folder + "SEND";
    else if (file.find_first_of("\\/") != std::string::npos) shared.gloTermSendFile = file;
    else shared.gloTermSendFile = folder + file;
    if (!fs::exists(shared.gloTermSendFile)) {
        if (fs::exists(folder + "SEND"))
            shared.gloTermSendFile = folder + "SEND";
        else
            prompter.messageBox("Auto Send Capabilities have been disabled due to a lack of known claim file to send",
                                "", dlg::Buttons::OKOnly, dlg::Icon::None);
    }
    // The window names no file and marks nothing.
    const auto offerNothing = [&] {
        shared.gloTermSendFile.clear();
        shared.globlnStatusAvailable = false;
        file.clear();
    };
    // The user may upload the file as soon as the window shows: the send is
    // written down first, so that a program stopped before the file is
    // marked sent leaves word that the payer may have it. A send that cannot
    // be written down is not offered (as over the line): its marks could not
    // be written either, and nothing would keep the word that it went.
    std::string unmarkable;
    if (shared.globlnStatusAvailable && fs::exists(shared.gloTermSendFile) &&
        !batch::markSendUnderWay(db, shared.gloTermSendFile, shared.TermCarrierAbbr, common::DateTime::now(),
                                 &unmarkable)) {
        prompter.messageBox("Quillmark cannot write down in the data folder that " + shared.gloTermSendFile +
                                " is being sent (" + unmarkable +
                                "), so it could not mark it as sent either. The file is not offered: send it once "
                                "the data folder can be written again.",
                            "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        offerNothing();
    }
    if (shared.globlnStatusAvailable && fs::exists(shared.gloTermSendFile)) {
        OtherSend other = otherSendOf(db, shared.gloTermSendFile, shared.TermCarrierAbbr);
        if (other == OtherSend::InDoubt) {
            // Yes sends it again; No marks it as sent; Cancel sends nothing.
            const dlg::UserReply reply =
                prompter.messageBox(batch::sendInDoubtQuestion(shared.gloTermSendFile, shared.TermCarrierAbbr),
                                    batch::kMayHaveBeenSentTitle, dlg::Buttons::YesNoCancel, dlg::Icon::Exclamation, 3);
            if (reply == dlg::UserReply::Yes) {
                batch::settleSendInDoubt(db, shared.gloTermSendFile, shared.TermCarrierAbbr);
                other = batch::sentElsewhereMayBeUnderWay(db, shared.gloTermSendFile, shared.TermCarrierAbbr)
                            ? OtherSend::UnderWay
                            : OtherSend::None;
            } else {
                if (reply == dlg::UserReply::No) {
                    try {
                        stampSentFile(db, shared.gloTermSendFile, shared.TermCarrierAbbr, common::DateTime::now());
                    } catch (const SentMarksLeft& e) {
                        prompter.messageBox(e.what(), "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
                    }
                }
                batch::endSendUnderWay(db);
                offerNothing();
            }
        }
        // Another program's send of the file is under way, or stopped while
        // it was: the user is asked, as a send over the line asks, before the
        // window offers the file (No, the default, offers nothing).
        const bool sendAnyway =
            other == OtherSend::UnderWay &&
            prompter.messageBox(sendUnderWayElsewhereText() + "\r\n\r\nSend " + shared.gloTermSendFile + " anyway?",
                                batch::kMayHaveBeenSentTitle, dlg::Buttons::YesNo, dlg::Icon::Exclamation,
                                2) == dlg::UserReply::Yes;
        if (other == OtherSend::SentAlready || (other == OtherSend::UnderWay && !sendAnyway)) {
            batch::endSendUnderWay(db);
            if (other == OtherSend::SentAlready)
                prompter.messageBox(sentAlreadyText(shared.gloTermSendFile), "", dlg::Buttons::OKOnly,
                                    dlg::Icon::Exclamation);
            offerNothing();
        }
    }
    w.claimFileBox = file;
    w.intro = "Your Claim files are ready to be transmitted via the internet to " + w.carrierName +
              ". For your convenience, we have opened your web browser to " + w.webAddress +
              ". You will need to log in and transmit the file. The following information may be helpful:";
    w.caption = "Web based transmission for " + w.carrierName;
    return w;
}

void endWebSend(const common::SharedValues& shared) {
    if (shared.DataFolder.empty()) return;
    try {
        batch::endSendUnderWay(db::Database(shared.DataFolder));
    } catch (const std::exception&) {
        // The data folder cannot be opened: the next start looks at the mark.
    }
}

int markClaimFileSent(const common::SharedValues& shared) {
    if (!shared.globlnStatusAvailable || !fs::findCaseBlind(shared.DataFolder, "STATUS.dbf")) return 0;
    db::Database db(shared.DataFolder);
    return stampSentFile(db, shared.gloTermSendFile, shared.TermCarrierAbbr, common::DateTime::now());
}

}  // namespace qm::transmission
