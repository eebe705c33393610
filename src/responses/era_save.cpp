/*
 * Rewrites an 835 remittance and writes it as .era files, either whole or split by check.
 * SaveERAFile asks for a path, remembers its folder, then passes the text through eraEnvelopeText,
 * the optional rewrites and fixEraControlCounts before writing it. splitAndSave first puts the
 * shared ERAText into a form of one segment per line, then scans those lines once per check,
 * gathers the matching transaction sets inside one envelope and hands each result to SaveERAFile.
 * The counts in a gathered envelope are therefore still the old ones until SaveERAFile corrects
 * them. The DefaultSaveDir setting links one save to the next, because each save may change the
 * folder where the next name is looked up.
 */
#include "responses/era_save.h"

#include <set>

#include "common/error_guard.h"
#include "common/ini_file.h"
#include "common/routines.h"
#include "intake/working_copy.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "responses/era_summary.h"
#include "responses/era_text.h"

namespace qm::responses {
namespace {

// Zero-based offsets into the fixed-length ISA segment, which is 106 characters with its
// terminator. The terminator is therefore at index 105, and a text must have at least 106
// characters before it may be read there.
constexpr std::size_t kTerminatorAt = 105;
// The element separator in front of ISA16, the last element of the ISA; ISA16 itself is at index
// 104.
constexpr std::size_t kElementAt = 103;

using era_pieces::cutAfter;
using era_pieces::firstAt106;
using era_pieces::joinWith;
using common::SplitAt;

// Strips spaces only; tabs and line breaks at the ends stay. A text of nothing but spaces gives an
// empty string.
std::string trimBlanks(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Keeps the trailing slash, so that folderOf(p) + nameOf(p) gives p again: "a/b/c.era" splits into
// "a/b/" and "c.era". Without a slash the folder is empty. Only '/' counts as a separator.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Works in two stages: it settles on one segment terminator, then copies the text piece by piece
// and leaves out the envelope segments that are not near the ends. GE01, IEA01 and the segment
// counts no longer fit after that, so fixEraControlCounts has to follow.
std::string eraEnvelopeText(const std::string& input, bool removeNpi) {
    std::string text;
    char terminator = 0;
    char es = 0;
    // CR LF is tried before CR alone, since replacing just the CR would leave an LF in front of
    // each following segment and the prefix tests below would miss it.
    if (firstAt106(input, "\r\n")) {
        text = replaceAll(input, "\r\n", "~");
        terminator = '~';
    } else if (firstAt106(input, "\r")) {
        text = replaceAll(input, "\r", "~");
        terminator = '~';
    } else if (firstAt106(input, "\n")) {
        text = replaceAll(input, "\n", "~");
        terminator = '~';
    } else {
        // Here the line breaks are only decoration after a real terminator, so they are removed
        // and the terminator is read from the ISA. A text too short to hold one comes back with
        // just its CR LF pairs removed.
        text = replaceAll(input, "\r\n", "");
        if (text.size() <= kTerminatorAt) return text;
        terminator = text[kTerminatorAt];
    }
    // The three line-break branches have not checked the length, so it is checked here before the
    // separator is read.
    if (text.size() <= kElementAt) return text;
    es = text[kElementAt];
    const std::vector<std::string> pieces = cutAfter(text, terminator);
    // Index of the last piece, from which the distance to the end is measured for GE and IEA.
    const std::size_t n = pieces.size() - 1;
    const std::string refTj = std::string("REF") + es + "TJ";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& p = pieces[i];
        const auto starts = [&](std::string_view prefix) { return p.compare(0, prefix.size(), prefix) == 0; };
        if (starts("GE")) {
            // Keeps a GE only among the last four pieces. With 20 pieces n is 19: a GE at index 16
            // stays (19 - 16 = 3), one at index 15 goes. IEA has a window one piece shorter, as it
            // follows GE.
            if (n - i >= 4) continue;
        } else if (starts("IEA")) {
            if (n - i >= 3) continue;
        } else if (p.find("ISA") != std::string::npos && p.size() > 104) {
            if (i >= 3) continue;
        } else if (starts("GS")) {
            if (i >= 3) continue;
        } else if (starts(refTj)) {
            if (removeNpi) continue;
        } else if (starts("BPR")) {
            // Element 0 is the segment name, so el[4] is BPR04 and el[14] is BPR14. The size test
            // comes first because a BPR may end before its fourteenth element.
            std::vector<std::string> el = SplitAt(p, es);
            if (el.size() > 14 && (el[4] == "ACH" || el[4] == "BOP") && el[14].empty()) {
                el[14] = "DA";
                out += joinWith(el, es);
                // The rebuilt segment has been added already; going on to the common append would
                // write the BPR twice.
                continue;
            }
        }
        out += p;
    }
    return out;
}

// One pass in text order: the opening segments (ISA, GS, ST) reset or raise the counters and the
// closing ones (SE, GE, IEA) receive them. Where eraEnvelopeText has merged two groups of 2 and 3
// sets under the first GS, GE01 becomes 5 and GE02 takes that GS's number.
std::string fixEraControlCounts(const std::string& text) {
    if (text.size() <= kTerminatorAt) return text;
    const char terminator = text[kTerminatorAt];
    const char es = text[kElementAt];
    std::vector<std::string> pieces = cutAfter(text, terminator);
    std::size_t setStart = 0, setsInGroup = 0, groupsInInterchange = 0;
    std::string groupNumber, interchangeNumber;
    bool inSet = false;
    // Replaces one element of a segment. The terminator is taken off first and put back
    // afterwards, as it would otherwise belong to the last element and be lost when that one is
    // set, for example GE02. A segment without the element is left as it is; none is appended.
    const auto setElement = [&](std::string& piece, std::size_t element, const std::string& value) {
        const bool hasTerminator = !piece.empty() && piece.back() == terminator;
        std::vector<std::string> el = SplitAt(hasTerminator ? piece.substr(0, piece.size() - 1) : piece, es);
        if (el.size() <= element) return;
        el[element] = value;
        piece = joinWith(el, es) + (hasTerminator ? std::string(1, terminator) : std::string());
    };
    // Reads an element without the terminator; an element beyond the end of the segment reads as
    // empty.
    const auto element = [&](const std::string& piece, std::size_t n) {
        std::string body = !piece.empty() && piece.back() == terminator ? piece.substr(0, piece.size() - 1) : piece;
        const auto el = SplitAt(body, es);
        return el.size() > n ? el[n] : std::string();
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string& p = pieces[i];
        // The whole first element is compared, not a prefix, so a segment such as STC does not
        // count as an ST.
        const auto id = element(p, 0);
        if (id == "ISA") {
            interchangeNumber = element(p, 13);
            groupsInInterchange = 0;
        } else if (id == "GS") {
            groupNumber = element(p, 6);
            setsInGroup = 0;
            ++groupsInInterchange;
        } else if (id == "ST") {
            setStart = i;
            inSet = true;
            ++setsInGroup;
        } else if (id == "SE" && inSet) {
            setElement(p, 1, std::to_string(i - setStart + 1));
            inSet = false;
        } else if (id == "GE") {
            setElement(p, 1, std::to_string(setsInGroup));
            setElement(p, 2, groupNumber);
        } else if (id == "IEA") {
            setElement(p, 1, std::to_string(groupsInInterchange));
            setElement(p, 2, interchangeNumber);
        }
    }
    std::string out;
    out.reserve(text.size());
    for (const auto& p : pieces) out += p;
    return out;
}

// Cancelled means no name was chosen, Declined that an existing file was not to be replaced; both
// return before the INI file or the disk is written to.
EraSaveOutcome SaveERAFile(const std::string& proposedFile, const std::string& title, const std::string& textArg,
                           EraSaveContext& context) {
    const common::cIniFile ini = common::cIniFile::forDataFolder(context.dataFolder);
    common::ErrorGuard guard(context.prompter, "SaveERAFile");
    // Stays Failed unless the write at the end succeeds, so an error on the way cannot be returned
    // as a save.
    EraSaveOutcome outcome = EraSaveOutcome::Failed;
    // A copy, so the rewrites below do not change the window's ERAText. An empty argument stands
    // for the whole of ERAText.
    std::string text = textArg.empty() ? context.ERAText : textArg;
    std::optional<std::string> chosen;
    guard.step(1, [&] {
        const std::string saveDir = ini.getValue(kEraSection, "DefaultSaveDir");
        dlg::FileRequest request;
        request.title = title;
        request.filter = kEraFileFilter;
        // The last folder, when it still exists, takes the place of the proposed name's own
        // folder, and only the file name is kept. splitAndSave follows the same rule when it looks
        // for free names, so the two must be changed together.
        if (!proposedFile.empty()) {
            request.fileName = !saveDir.empty() && fs::isFolder(saveDir)
                                   ? fs::EndingSlash(saveDir) + nameOf(proposedFile)
                                   : proposedFile;
        } else if (!saveDir.empty()) {
            request.fileName = fs::isFolder(saveDir) ? fs::EndingSlash(saveDir) + "*.era" : "*.era";
        }
        chosen = context.chooser.saveFile(request);
    });
    if (guard.aborted()) return EraSaveOutcome::Failed;
    if (!chosen || chosen->empty()) return EraSaveOutcome::Cancelled;
    const std::string path = *chosen;
    if (fs::exists(path)) {
        const dlg::UserReply reply = context.prompter.messageBox(
            "The file: " + path + " already exists. Do you want to replace it?", "Replace Existing File?",
            dlg::Buttons::YesNo, dlg::Icon::None, 2);
        if (reply != dlg::UserReply::Yes) return EraSaveOutcome::Declined;
    }
    // Stored before the write, so the folder is remembered even when writing fails. splitAndSave
    // reads it again for each check.
    guard.step(6, [&] { ini.setValue(kEraSection, "DefaultSaveDir", folderOf(path)); });
    guard.step(7, [&] {
        // The order matters: the envelope step settles the terminator and drops segments, and the
        // counts come last so that they describe the text as it will be written. Each switch
        // counts as on only for exactly "Y".
        text = eraEnvelopeText(text, ini.getValue(kEraSection, "RemoveNPI") == "Y");
        if (ini.getValue(kEraSection, "CheckCLP") == "Y") text = CheckCLP01(text);
        if (ini.getValue(kEraSection, "CheckPR45") == "Y") text = CheckPR45(text);
        text = fixEraControlCounts(text);
    });
    guard.step(11, [&] {
        std::string error;
        // The failed write is thrown so that the guard reports it; outcome then keeps its Failed
        // value.
        if (!fs::writeFile(path, text, true, &error)) throw NumberedError(75, "Path/File access error: " + error);
        outcome = EraSaveOutcome::Saved;
    });
    return outcome;
}

std::optional<std::string> numberedEraName(const std::string& name) {
    if (!fs::exists(name)) return name;
    // Takes off the last four characters without looking at them, on the premise that the name
    // ends in ".era": "x.era" gives "x" and then "x(1).era".
    const std::string stem = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
    for (int m = 1; m <= 999; ++m) {
        const std::string candidate = stem + "(" + std::to_string(m) + ").era";
        if (!fs::exists(candidate)) {
            // Reaching 999 as the first free number means that 1 to 998 are all taken, which is
            // the limit.
            if (m == 999) return std::nullopt;
            return candidate;
        }
    }
    return name;
}

namespace {

// With byNumberAlone a set belongs to a check when the numbers agree; otherwise the whole EraCheck
// must be equal. The outcomes hold one entry per call of SaveERAFile, so they are fewer than the
// checks when the run stops early.
std::vector<EraSaveOutcome> splitAndSave(const std::string& reportFile, const std::vector<EraCheck>& checks,
                                         bool byNumberAlone, EraSaveContext& context) {
    std::vector<EraSaveOutcome> outcomes;
    common::ErrorGuard guard(context.prompter, "SplitNSaveERAFIle");
    std::vector<std::string> lines;
    char es = 0;
    std::string terminator;
    guard.step(1, [&] {
        // A reference: the line form is written back to the window's text, not to a copy.
        std::string& t = context.ERAText;
        if (firstAt106(t, "\r\n")) {
            t = replaceAll(t, "\r\n", "~\r\n");
        } else if (firstAt106(t, "\r")) {
            t = replaceAll(t, "\r", "~\r\n");
        } else if (firstAt106(t, "\n")) {
            t = replaceAll(t, "\n", "~\r\n");
        } else {
            // Existing CR LF pairs are removed before new ones are added after each terminator, so
            // a text already in line form does not get them doubled.
            t = replaceAll(t, "\r\n", "");
            if (t.size() > kTerminatorAt) t = replaceAll(t, std::string(1, t[kTerminatorAt]), std::string(1, t[kTerminatorAt]) + "\r\n");
        }
        if (t.size() > kElementAt) es = t[kElementAt];
        terminator = t.size() > kTerminatorAt ? std::string(1, t[kTerminatorAt]) : std::string("~");
        lines.clear();
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = t.find("\r\n", start);
            if (at == std::string::npos) {
                // What follows the last CR LF, empty when the text ends with one. The lines keep
                // their terminators but not their line breaks, so they can be joined directly into
                // a file's text.
                lines.push_back(t.substr(start));
                break;
            }
            lines.push_back(t.substr(start, at - start));
            start = at + 2;
        }
    });
    if (guard.aborted()) return outcomes;
    const EraSeparators seps{std::string(1, es), "", terminator};
    const std::string n1pe = std::string("N1") + es + "PE";
    const common::cIniFile ini = common::cIniFile::forDataFolder(context.dataFolder);
    // The names proposed so far in this run: a check whose save was
    // cancelled keeps its name from the next check's dialog too.
    std::set<std::string> proposed;
    // Lives across the checks, as the title's fallback when neither the check nor its sets name a
    // payee.
    std::string lastPayee;
    for (std::size_t k = 1; k < checks.size(); ++k) {
        const EraCheck& wanted = checks[k];
        const std::string& check = wanted.number;
        const CheckDistinction distinction = byNumberAlone ? CheckDistinction{} : distinctionOf(checks, k);
        std::string label = check;
        // Adds just the parts that are filled in: number 1234 told apart by payer A becomes
        // "1234_A", while a number needing no distinction stays "1234".
        for (const std::string* part :
             {&distinction.payer, &distinction.payerId, &distinction.date, &distinction.payee, &distinction.payeeId})
            if (!part->empty()) label += "_" + *part;
        // The names are looked up where the dialog will propose them: the
        // folder of the last save when it still exists, else the report's.
        const std::string saveDir = ini.getValue(kEraSection, "DefaultSaveDir");
        const std::string name = pathWithoutExtension(reportFile) + "_" + checkNumberForFileName(label) + ".era";
        // Worked out anew for each check, because the save before may have moved DefaultSaveDir.
        const std::string folder = !saveDir.empty() && fs::isFolder(saveDir) ? fs::EndingSlash(saveDir) : folderOf(name);
        // A name is taken when it is on disk in that folder or was proposed earlier in this run.
        auto taken = [&](const std::string& candidate) {
            return fs::exists(folder + nameOf(candidate)) || proposed.count(folder + nameOf(candidate)) > 0;
        };
        std::optional<std::string> fileName = name;
        if (taken(name)) {
            const std::string stem = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
            for (int m = 1; m <= 999; ++m) {
                const std::string candidate = stem + "(" + std::to_string(m) + ").era";
                if (!taken(candidate)) {
                    fileName = m == 999 ? std::nullopt : std::optional<std::string>(candidate);
                    break;
                }
            }
        }
        // Ends the whole run, not just this check; the files saved so far remain and their
        // outcomes are returned.
        if (!fileName) {
            context.prompter.messageBox(kEraFileLimitMessage, std::string(intake::kApplicationTitle),
                                        dlg::Buttons::OKOnly, dlg::Icon::None);
            return outcomes;
        }
        proposed.insert(folder + nameOf(*fileName));
        // The check's transaction sets, inside the envelope (ISA and GS, GE
        // and IEA) that holds the first of them.
        std::string isa, gs, header, body, ge, trailer, payee;
        // selected says that the lines being read belong to a matching set and are copied;
        // groupSelected says that the current group has held such a set, so that its GE can serve
        // as the trailer.
        bool selected = false, groupSelected = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const auto starts = [&](std::string_view prefix) { return line.compare(0, prefix.size(), prefix) == 0; };
            if (starts("ISA")) {
                isa = line;
                // Cleared so that a GS of the previous interchange is never paired with this ISA.
                gs.clear();
                selected = groupSelected = false;
            } else if (starts("GS")) {
                gs = line;
                selected = groupSelected = false;
            } else if (starts("GE")) {
                // Only the first matching group supplies the GE, and the IEA that follows
                // completes the trailer. Sets found in later groups add to the body alone.
                if (groupSelected && trailer.empty() && ge.empty()) ge = line;
                selected = false;
            } else if (starts("IEA")) {
                if (!ge.empty() && trailer.empty()) trailer = ge + line;
                selected = false;
            } else if (starts("ST")) {
                selected = false;
                // Index of the next ST, or the number of lines after the last set; the search for
                // the TRN below may run past it.
                std::size_t end = i + 1;
                while (end < lines.size() && lines[end].compare(0, 2, "ST") != 0) ++end;
                std::size_t j = i;
                while (j < lines.size() && lines[j].compare(0, 3, "TRN") != 0) ++j;
                if (j == lines.size()) break;
                // The set's check: its TRN, and its BPR and payer for a check
                // known by more than its number.
                const EraCheck setCheck = checkOfSet(lines, i, end, seps);
                // The test j < end makes sure that the TRN found is this set's own and not one of
                // a later set.
                if (j < end && (byNumberAlone ? setCheck.number == check : setCheck == wanted)) {
                    if (header.empty()) header = isa + gs;
                    for (std::size_t m = i; m <= j; ++m) body += lines[m];
                    selected = groupSelected = true;
                    i = j;
                } else {
                    i = std::min(j, end - 1);
                }
            } else if (starts(n1pe)) {
                // Read for sets of other checks too, since lastPayee is the fallback; payee takes
                // the first one within the check's own sets.
                lastPayee = GetANSIValue(line, 2, 0, seps);
                if (selected) {
                    body += line;
                    if (payee.empty()) payee = lastPayee;
                }
            } else if (selected) {
                body += line;
            }
        }
        // The title names the check's payer, and its payee (else the last one met).
        std::string title = "Select a name for EOB chk# " + check;
        if (!wanted.payer.empty() || !wanted.payerId.empty())
            title += " from " + (wanted.payer.empty() ? wanted.payerId : wanted.payer);
        if (!distinction.payerId.empty() && !wanted.payer.empty()) title += " (" + distinction.payerId + ")";
        if (!distinction.date.empty()) title += " of " + distinction.date;
        // The payee known for the check wins over the one found in its sets. Check 1234 from payer
        // A to payee B, with nothing else to tell it apart, gives "Select a name for EOB chk# 1234
        // from A(for B)".
        if (!wanted.payee.empty()) payee = wanted.payee;
        title += "(for " + (payee.empty() ? lastPayee : payee);
        if (!distinction.payeeId.empty()) title += " " + distinction.payeeId;
        title += ")";
        outcomes.push_back(SaveERAFile(*fileName, title, header + trimBlanks(body) + trimBlanks(trailer), context));
    }
    return outcomes;
}

}  // namespace

std::vector<EraSaveOutcome> SplitNSaveERAFIle(const std::string& reportFile, const std::vector<EraCheck>& checks,
                                               EraSaveContext& context) {
    return splitAndSave(reportFile, checks, false, context);
}

std::vector<EraSaveOutcome> SplitNSaveERAFIle(const std::string& reportFile,
                                               const std::vector<std::string>& ERACheckNumbers,
                                               EraSaveContext& context) {
    std::vector<EraCheck> checks;
    // The other fields stay empty, so the sets must be matched by number alone: a full comparison
    // would reject each set whose payer or date is filled in.
    for (const std::string& number : ERACheckNumbers) checks.push_back(EraCheck{number, "", "", "", "", ""});
    return splitAndSave(reportFile, checks, true, context);
}

std::string incompleteEraSaveQuestion(const std::string& problem) {
    return "This ERA file is incomplete. " + problem +
           "\r\n\r\nSaved as an ERA file it would be autoposted as if it were the whole remittance: the claims, "
           "payments and adjustments missing from it would not be posted. You may want to ask the payer to send "
           "the file again.\r\n\r\nDo you want to save this incomplete file as an ERA file anyway?";
}

// Any reply but Yes counts as a refusal.
bool confirmIncompleteEraSave(const std::string& problem, dlg::Prompter& prompter) {
    return prompter.messageBox(incompleteEraSaveQuestion(problem), kIncompleteEraTitle, dlg::Buttons::YesNo,
                               dlg::Icon::Exclamation, 2) == dlg::UserReply::Yes;
}

}  // namespace qm::responses
