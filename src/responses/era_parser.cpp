/*
 * Turns the text of an X12 835 remittance into report rows and a list of adjustment codes with
 * their meanings, then hands both to the EOB report. `load` cuts the text into segments and checks
 * the envelope, `handleSegment` takes the segments in file order, and `finish` writes the last
 * pending row and puts warnings on the rows; the three must run in that order. `values` is the
 * shared state: segments fill it in, and `WriteERARow` copies it to a row when the next line,
 * claim or check begins. A value that can't be read becomes an empty field and a note, so one bad
 * amount doesn't stop the rest.
 */
#include "responses/era_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "common/error_guard.h"
#include "common/tables/create_table.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "responses/era_tables.h"
#include "responses/report_work_folder.h"
#include "responses/x12_envelope.h"

namespace qm::responses {
namespace {

constexpr std::size_t kPlbWidth = 80;
constexpr std::size_t kRemCodeWidth = 10;

std::string cut(const std::string& s, std::size_t width) { return s.size() > width ? s.substr(0, width) : s; }

// The PLB column of an adjustment text: a text over 80 characters as its
// first 80, else "*" and the text.
std::string plbColumn(const std::string& text) {
    // A text of 79 characters fills the column exactly with its star; one of 81 loses its last
    // character and gets no star.
    return text.size() > kPlbWidth ? text.substr(0, kPlbWidth) : cut("*" + text, kPlbWidth);
}

// The values of `values` that belong to its check (payer, payee, check
// number, amount and date); the claim and line values start empty.
EraRow checkValues(const EraRow& values) {
    // The copy is made field by field, so a new check-level field of EraRow has to be added here
    // too. Otherwise it is lost at the first TRN or CLP, which both rebuild `values` through this
    // function. PLB and EOB_NOTE are left out because they belong to single rows.
    EraRow row;
    row.PYR_ADD = values.PYR_ADD;
    row.PYR_CITY = values.PYR_CITY;
    row.PYR_STATE = values.PYR_STATE;
    row.PYR_ZIP = values.PYR_ZIP;
    row.PYR_PHONE = values.PYR_PHONE;
    row.PYR_CONT = values.PYR_CONT;
    row.PRAC_ADD = values.PRAC_ADD;
    row.PRAC_CITY = values.PRAC_CITY;
    row.PRAC_STATE = values.PRAC_STATE;
    row.PRAC_ZIP = values.PRAC_ZIP;
    row.PAYER = values.PAYER;
    row.PRACIDTYPE = values.PRACIDTYPE;
    row.PRAC_ID = values.PRAC_ID;
    row.PRAC_NAME = values.PRAC_NAME;
    row.PRVINSID = values.PRVINSID;
    row.CHECKNUM = values.CHECKNUM;
    row.CHK_AMT = values.CHK_AMT;
    row.DATE_EOB = values.DATE_EOB;
    row.PAYER_ID = values.PAYER_ID;
    row.CHK_DATE = values.CHK_DATE;
    return row;
}

// The row of a check with neither claims nor adjustments.
constexpr const char* kNoClaimsNoAdjustments = "NO CLAIMS AND NO PROVIDER ADJUSTMENTS";
// The row of a check whose remittance ends before its first claim.
constexpr const char* kNoClaimsRead = "NO CLAIMS READ: THE FILE ENDS BEFORE THEM";

std::string upper(std::string s) {
    // The cast matters: `std::toupper` is undefined for a negative char, which a byte above 127
    // can be.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

[[noreturn]] void typeMismatch() { throw NumberedError(13, "Type mismatch"); }

// Adds `amount` to a running sum; a sum with a part not read is not read.
void addTo(EraAmount& sum, const EraAmount& amount) {
    // Once empty, a sum stays empty: 10 plus an unread amount plus 5 gives an empty field, not 15,
    // so a total that lacks a part can't pass for a full one.
    if (sum && amount) *sum += *amount;
    else sum.reset();
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Reads a plain decimal amount, with blanks around it and a leading plus allowed: " +12.50 " gives
// 12.5. Empty text, trailing characters and exponents ("1e3") raise error 13, which `amountOf`
// turns into an empty value and a note. The finite test is needed because `from_chars` also
// accepts "inf" and "nan".
double eraAmount(std::string_view text) {
    std::string_view t = trim(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) typeMismatch();
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) typeMismatch();
    return v;
}

// Accepts eight digits, year first, and returns them trimmed but otherwise unchanged. The first
// test guarantees that the three pieces given to `stoi` are non-empty and numeric, so `stoi` can't
// throw an error of another type. "240131" passes that test and is then refused for its length.
std::string eraDate(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.size() < 6 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        typeMismatch();
    const int year = std::stoi(std::string(t.substr(0, 4)));
    const int month = std::stoi(std::string(t.substr(4, 2)));
    const int day = std::stoi(std::string(t.substr(t.size() - 2)));
    if (t.size() != 8 || !dbf::validDate(year, month, day)) typeMismatch();
    return std::string(t);
}

int eraUnits(std::string_view text) {
    const double v = eraAmount(text);
    // The range is that of a 16-bit integer and is tested twice. The first test keeps huge values
    // away from `CLng`; the second catches a value that rounding carries over the edge, such as
    // 32767.5 becoming 32768.
    if (v < -32768.5 || v > 32767.5) throw NumberedError(6, "Overflow");
    const std::int32_t n = common::CLng(v);
    if (n < -32768 || n > 32767) throw NumberedError(6, "Overflow");
    return n;
}

namespace {
// An amount that was not read is stored as an empty value, which keeps it apart from a true 0.00.
dbf::Value amountValue(const EraAmount& amount) { return amount ? dbf::Value(*amount) : dbf::Value(); }
}  // namespace

std::vector<dbf::Value> EraRow::record() const {
    // These locals deliberately carry the names of the members they convert, so the list below can
    // be read as a list of columns.
    const auto CHK_AMT = amountValue(this->CHK_AMT), CLM_BILLED = amountValue(this->CLM_BILLED),
               CLM_PAID = amountValue(this->CLM_PAID), CLM_PTRESP = amountValue(this->CLM_PTRESP),
               CLM_ALLOW = amountValue(this->CLM_ALLOW), CLM_DED = amountValue(this->CLM_DED),
               CLM_COIN = amountValue(this->CLM_COIN), CLM_WO = amountValue(this->CLM_WO),
               CLM_ADJ = amountValue(this->CLM_ADJ), CLM_PTPD = amountValue(this->CLM_PTPD),
               Billed = amountValue(this->Billed), Allowed = amountValue(this->Allowed),
               Deduct = amountValue(this->Deduct), Coins = amountValue(this->Coins),
               PTPAID = amountValue(this->PTPAID), Writeoff = amountValue(this->Writeoff),
               PRV_PAID = amountValue(this->PRV_PAID);
    const dbf::Value UNITS = this->UNITS ? dbf::Value(static_cast<std::int64_t>(*this->UNITS)) : dbf::Value();
    // The values carry no field names, so their order here must match the field order of the table
    // that `ERAHandler` creates from `ERADATA()`. Texts are cut to their widths at this point and
    // not earlier, so the parser works with full values until a row is stored.
    return {
        cut(PYR_ADD, 35),   cut(PYR_CITY, 20),  cut(PYR_STATE, 2),  cut(PYR_ZIP, 10),  cut(PYR_PHONE, 15),
        cut(PYR_CONT, 45),  cut(PRAC_ADD, 25),  cut(PRAC_CITY, 20), cut(PRAC_STATE, 2), cut(PRAC_ZIP, 10),
        cut(PAYER, 35),     cut(PRACIDTYPE, 10), cut(PRAC_ID, 15),  cut(PRAC_NAME, 30), cut(PRVINSID, 35),
        cut(CHECKNUM, 30),  CHK_AMT,            DATE_EOB,           cut(PAT_NAME, 30), cut(SBR_NAME, 30),
        cut(SBR_ID, 30),    cut(PAT_CHART, 20), cut(PAT_HIC, 30),   cut(PAT_ICN, 30),  cut(INS_TYPE, 2),
        CLM_BILLED,         CLM_PAID,           CLM_PTRESP,         cut(CLM_REM, 20),  CLM_ALLOW,
        CLM_DED,            CLM_COIN,           CLM_WO,             CLM_ADJ,           CLM_PTPD,
        cut(CLMADJCD, 10),  cut(RENDPRVID, 45), DOS,                cut(POS, 4),       cut(CPT, 10),
        Billed,             Allowed,            Deduct,             Coins,             PTPAID,
        UNITS,              Writeoff,           PRV_PAID,       cut(XOVER, 40),    cut(DetailAdj, 20),
        cut(PLB, kPlbWidth), cut(EOB_NOTE, 254), cut(PAYER_ID, 30), cut(CHK_DATE, 30),
    };
}

// Loads the meanings of the adjustment and remark codes. A missing file or a missing column gives
// an empty table and no error; the report then lists the codes without a text. Deleted records and
// records whose code is not text are skipped, while a description that is not text is kept as an
// empty one.
EraRemarkTable EraRemarkTable::load(const std::filesystem::path& dataFolder) {
    EraRemarkTable table;
    const auto file = fs::findCaseBlind(dataFolder, "ERA_REM.dbf");
    if (!file) return table;
    dbf::Table t = dbf::Table::open(*file, dbf::Table::Mode::ReadOnly);
    const int code = t.fieldIndex("REM_CODE");
    const int desc = t.fieldIndex("REM_DESC");
    if (code < 0 || desc < 0) return table;
    for (std::uint32_t r = 0; r < t.recordCount(); ++r) {
        if (t.isDeleted(r)) continue;
        const dbf::Value c = t.get(r, code);
        const dbf::Value d = t.get(r, desc);
        if (!std::holds_alternative<std::string>(c)) continue;
        table.add(std::get<std::string>(c), std::holds_alternative<std::string>(d) ? std::get<std::string>(d) : "");
    }
    return table;
}

// Keys are upper case here and in `describe`, so "co-45" finds "CO-45". When a code occurs twice,
// `try_emplace` keeps the text of the first record.
void EraRemarkTable::add(const std::string& code, const std::string& text) { texts_.try_emplace(upper(code), text); }

std::string EraRemarkTable::describe(const std::string& code) const {
    const auto it = texts_.find(upper(code));
    return it == texts_.end() ? std::string() : it->second;
}

EraParser::EraParser(const EraRemarkTable& remarks) : remarks_(remarks) {}

// Resets the segments, the separators and the envelope result, but not the rows, footer codes or
// set count gathered by `handle`. One parser object therefore serves one text.
void EraParser::load(std::string_view input) {
    const std::string text = normaliseForParser(input);
    separators_ = EraSeparators::of(text);
    segments_.clear();
    cutSegments_.clear();
    envelope_ = {};
    if (separators_.terminator.empty()) {
        // No ISA terminator: the whole text is one segment.
        if (!text.empty()) segments_.push_back(text);
        return;
    }
    // Cut after every terminator; each segment keeps its terminator.
    const char t = separators_.terminator[0];
    std::size_t start = 0;
    // With "~" as terminator, "SE*1~GE*1~IEA" becomes "SE*1~", "GE*1~" and "IEA". Text that ends
    // in a terminator leaves no empty segment behind, because `start` then equals the size.
    while (start < text.size()) {
        const std::size_t at = text.find(t, start);
        if (at == std::string::npos) {
            segments_.push_back(text.substr(start));
            break;
        }
        segments_.push_back(text.substr(start, at - start + 1));
        start = at + 1;
    }
    // An interchange that begins inside a segment follows one cut short:
    // the cut segment keeps its whole elements only.
    cutSegments_ = splitCutInterchanges(segments_, separators_.element[0]);
    // Must come after the interchanges are split: `cutSegment` is an index into `segments_`, and a
    // later change to that list would make it point elsewhere. An index outside the list means
    // that no segment was cut at the end.
    envelope_ = checkEnvelope(segments_, separators_.element[0], t);
    if (envelope_.cutSegment < segments_.size()) {
        segments_[envelope_.cutSegment] = wholeElementsOf(segments_[envelope_.cutSegment], separators_.element[0]);
        cutSegments_.push_back(envelope_.cutSegment);
    }
}

// Does no range check on `i`. Code that looks at a neighbouring segment first asks `startsWith`,
// which answers false past the end, or tests the index itself.
std::string EraParser::value(std::size_t i, int element, int component) const {
    return GetANSIValue(segments_[i], element, component, separators_);
}

bool EraParser::startsWith(std::size_t i, std::string_view prefix) const {
    // Compares a prefix, not a whole identifier, so "ST" also matches "STC"; that is why the ST
    // branch of `handle` compares element 0 as well. The range test lets callers look at segment i
    // + 1 when i is the last one.
    return i < segments_.size() && std::string_view(segments_[i]).substr(0, prefix.size()) == prefix;
}

bool EraParser::startsWithE(std::size_t i, std::string_view id, std::string_view qualifier) const {
    return startsWith(i, std::string(id) + separators_.element + std::string(qualifier));
}

// Rows enter `rows_` here so that `rowSets_` stays parallel to it; `finish` uses the same index
// for both to find the warnings of a row's transaction set. `setCount_` counts from 1 and the
// stored index from 0; a row written before any ST goes to set 0.
void EraParser::pushRow(EraRow row) {
    rows_.push_back(std::move(row));
    rowSets_.push_back(setCount_ > 0 ? setCount_ - 1 : 0);
}

void EraParser::writeCheckRow(const std::string& plb) {
    // Starts from the check's values alone, so the row shows no claim or line. `values` and the
    // pending flags are left as they are.
    EraRow row = checkValues(values);
    row.PLB = plbColumn(plb);
    pushRow(std::move(row));
}

void EraParser::WriteERARow() {
    // The fallback below changes the copy, not `values`, so a rendering provider that is named
    // later in the claim is still taken.
    EraRow row = values;
    // RENDPRVID falls back to the payee's additional identifier. A claim's
    // row carries no provider adjustment: those have rows of their own.
    if (row.RENDPRVID.empty()) row.RENDPRVID = row.PRVINSID;
    row.PLB.clear();
    pushRow(std::move(row));
    // Clears what belongs to the line just written, so that the next line doesn't inherit it. The
    // claim's names, amounts and sums stay, because each further line of the claim repeats them;
    // the sums go on growing, so a row shows them as they stood when it was written.
    values.DOS = kEraNoServiceDate;
    values.POS.clear();
    values.CPT.clear();
    values.DetailAdj.clear();
    values.Billed = values.Allowed = values.Deduct = values.Coins = values.PTPAID = 0.0;
    values.Writeoff = values.PRV_PAID = 0.0;
    ClaimPending = false;
    LinePending = false;
}

void EraParser::AddERAFooterCode(const std::string& code) {
    // REM_CODE holds 10 characters: the code is listed as stored.
    const std::string stored = cut(code, kRemCodeWidth);
    // The footer lists a code once, at its first appearance. Duplicates are judged by the stored
    // form, so two codes that agree in their first ten characters share one entry, while the
    // meaning is looked up with the full code.
    if (!footerCodes_.insert(stored).second) return;
    footer_.push_back({stored, remarks_.describe(code)});
}

void EraParser::takeAddress(std::size_t i, bool payee) {
    // The address (N3), city/state/zip (N4) and, for the payee, the
    // additional identifier (REF) are taken by their identifiers from the
    // segments that follow, up to three, stopping at any other segment.
    std::string add, city, state, zip, ref;
    bool haveN3 = false, haveN4 = false, haveRef = false;
    // The first N3, N4 and REF win. Repeats and PER segments are passed over but still count
    // towards the three. What is not found stays empty and is assigned below all the same, which
    // removes an address left from an earlier N1.
    for (std::size_t k = i + 1; k <= i + 3 && k < segments_.size(); ++k) {
        const std::string id = value(k, 0);
        if (id == "N3" && !haveN3) {
            haveN3 = true;
            add = value(k, 1);
        } else if (id == "N4" && !haveN4) {
            haveN4 = true;
            city = value(k, 1);
            state = value(k, 2);
            zip = value(k, 3);
        } else if (id == "REF" && !haveRef) {
            haveRef = true;
            ref = value(k, 2);
        } else if (id != "PER" && id != "N3" && id != "N4" && id != "REF") {
            break;
        }
    }
    if (payee) {
        values.PRAC_ADD = add;
        values.PRAC_CITY = city;
        values.PRAC_STATE = state;
        values.PRAC_ZIP = zip;
        values.PRVINSID = ref;
    } else {
        values.PYR_ADD = add;
        values.PYR_CITY = city;
        values.PYR_STATE = state;
        values.PYR_ZIP = zip;
    }
}

// Books one reason and amount pair. The claim sums (CLM_) grow with each pair, while Deduct, Coins
// and PTPAID keep the last amount of the line. "CAS*PR*1*50**2*20" sets Deduct to 50 and Coins to
// 20 and adds the same amounts to CLM_DED and CLM_COIN. For other groups and reasons the amount is
// not parsed at all, so a bad one there raises no note.
void EraParser::applyCasPair(const std::string& group, const std::string& reason, std::size_t i, int amountElement) {
    static const char* const kCasAmount[] = {"", "", "", "CAS03", "", "", "CAS06", "", "", "CAS09", "", "",
                                             "CAS12", "", "", "CAS15", "", "", "CAS18"};
    const char* what = amountElement < 19 ? kCasAmount[amountElement] : "CAS";
    if (group == "CO") {
        // A line's write-off is every CO amount written off on it.
        const EraAmount amount = amountOf(i, amountElement, what);
        addTo(values.Writeoff, amount);
        addTo(values.CLM_WO, amount);
    } else if (group == "PR" || group == "CR") {
        if (reason == "1") {
            const EraAmount amount = amountOf(i, amountElement, what);
            values.Deduct = amount;
            addTo(values.CLM_DED, amount);
        } else if (reason == "2") {
            const EraAmount amount = amountOf(i, amountElement, what);
            values.Coins = amount;
            addTo(values.CLM_COIN, amount);
        } else if (reason == "100") {
            const EraAmount amount = amountOf(i, amountElement, what);
            values.PTPAID = amount;
            addTo(values.CLM_PTPD, amount);
        }
    }
}

// Tells whether an element is missing because its segment was cut short, as opposed to being sent
// empty. Element 0 asks whether the segment was cut at all.
bool EraParser::cutOff(std::size_t at, int element) const {
    if (std::find(cutSegments_.begin(), cutSegments_.end(), at) == cutSegments_.end()) return false;
    if (element <= 0) return true;
    // The cut segment keeps its whole elements, each closed by a separator.
    const std::string& segment = segments_[at];
    const char es = separators_.element.empty() ? '\0' : separators_.element[0];
    // "SVC*HC:99213*80*" holds three separators, so elements 0 to 2 are whole and element 3
    // onwards counts as cut off.
    return element >= std::count(segment.begin(), segment.end(), es);
}

void EraParser::noteUnread(std::size_t at, const std::string& what, const std::string& found, const char* kind) {
    // A value a cut cut off: the warning of the cut stands for it.
    if (found.empty() && cutOff(at, 0)) return;
    const bool ofClaim = (ClaimPending || LinePending) && !startsWith(at, "BPR");
    // A finished note reads, for example: CLP03 (the claim's charge) of claim 123 is "12x", not an
    // amount: not read, shown empty.
    std::string note = what + " of " + (ofClaim ? "claim " + values.PAT_CHART : std::string("the check"));
    note += found.empty() ? std::string(" is empty") : " is \"" + found + "\", not " + kind;
    note += ": not read, shown empty.";
    // The index is formed as in `pushRow`, so the note reaches the rows of its own transaction
    // set. The list grows only when a note arrives and can be shorter than the number of sets,
    // hence the size test in `finish`.
    const std::size_t set = setCount_ > 0 ? setCount_ - 1 : 0;
    if (unreadOfSet_.size() <= set) unreadOfSet_.resize(set + 1);
    unreadOfSet_[set].push_back(note);
    unread_.push_back(std::move(note));
}

// Catches the error here rather than letting it leave `handle`, so the remaining elements of the
// segment are still read.
EraAmount EraParser::amountOf(std::size_t at, int element, const char* what) {
    const std::string text = value(at, element);
    try {
        return eraAmount(text);
    } catch (const NumberedError&) {
        noteUnread(at, what, text, "an amount");
        return std::nullopt;
    }
}

std::optional<int> EraParser::unitsOf(std::size_t at, int element, const char* what) {
    const std::string text = value(at, element);
    try {
        return eraUnits(text);
    } catch (const NumberedError&) {
        noteUnread(at, what, text, "a number of units");
        return std::nullopt;
    }
}

std::optional<std::string> EraParser::dateOf(std::size_t at, int element, const char* what) {
    const std::string text = value(at, element);
    try {
        return eraDate(text);
    } catch (const NumberedError&) {
        noteUnread(at, what, text, "a date");
        return std::nullopt;
    }
}

void EraParser::beginCheck() {
    // The pending row has to be written before the next statement wipes the values it is made
    // from.
    if (ClaimPending || LinePending) WriteERARow();
    values = EraRow{};
}

void EraParser::handleSegment(std::size_t i) {
    // Errors of any other segment pass on to the caller; in `ERAHandler` that is the guard step
    // run for the segment.
    if (i != envelope_.cutSegment) return handle(i);
    try {
        handle(i);
    } catch (const NumberedError&) {
        // A value the end of the file cut short: the warning stands for it.
    }
}

// Acts on one segment; the first branch that matches takes it. CLP marks a claim as pending and
// SVC a line, and the row is written when the following SVC, CLP, TRN, BPR, ST, PLB or SE shows
// that it is complete, or in `finish`. The first SVC takes over the claim's pending row, so a
// claim with two lines gives two rows, not three, and a claim without lines gives one.
void EraParser::handle(std::size_t i) {
    if (startsWith(i, "BPR")) {
        // A check begins: nothing of the previous one carries over.
        beginCheck();
        values.CHK_DATE = value(i, 16);
        values.CHK_AMT = amountOf(i, 2, "BPR02 (the check amount)");
    } else if (startsWith(i, "TRN")) {
        // A new check: nothing of the previous check's claims carries over.
        if (ClaimPending || LinePending) WriteERARow();
        values = checkValues(values);
        values.CHECKNUM = value(i, 2);
        values.PAYER_ID = value(i, 3);
        // Taken after the pending row is written, so that row counts for the previous check. SE
        // and `finish` compare this mark with the row count to see whether the check has produced
        // any row.
        checkFirstRow_ = rows_.size();
        checkOpen_ = true;
    } else if (startsWithE(i, "DTM", "405")) {
        values.DATE_EOB = dateOf(i, 2, "DTM02 (the production date)").value_or(kEraNoEobDate);
    } else if (startsWithE(i, "N1", "PR")) {
        values.PAYER = value(i, 2);
        takeAddress(i, false);
    } else if (startsWithE(i, "PER", "CX")) {
        values.PYR_CONT = value(i, 2);
        values.PYR_PHONE = value(i, 4);
    } else if (startsWithE(i, "N1", "PE")) {
        values.PRAC_NAME = value(i, 2);
        values.PRACIDTYPE = value(i, 3) == "XX" ? "NPI #" : "Tax ID";
        values.PRAC_ID = value(i, 4);
        takeAddress(i, true);
    } else if (startsWith(i, "CLP")) {
        if (ClaimPending || LinePending) WriteERARow();
        // A claim begins: nothing of the previous claim carries over.
        EraRow claim = checkValues(values);
        values = std::move(claim);
        ClaimPending = true;
        LinePending = false;
        values.PAT_CHART = value(i, 1);
        values.CLM_BILLED = amountOf(i, 3, "CLP03 (the claim's charge)");
        values.CLM_PAID = amountOf(i, 4, "CLP04 (the claim's payment)");
        // A claim without service lines shows the claim's own charge and payment in the line
        // columns; the first SVC replaces them.
        values.Billed = values.CLM_BILLED;
        values.PRV_PAID = values.CLM_PAID;
        if (!value(i, 5).empty()) values.CLM_PTRESP = amountOf(i, 5, "CLP05 (the patient's responsibility)");
        else if (cutOff(i, 5)) values.CLM_PTRESP.reset();
        values.INS_TYPE = value(i, 6);
        values.PAT_ICN = value(i, 7);
        // A CAS directly after the CLP supplies the claim's adjustment code and amount. The same
        // segment comes through the CAS branch on its own turn, where its amounts enter the sums;
        // the footer ignores the second mention of its code.
        if (startsWith(i + 1, "CAS")) {
            values.CLMADJCD = value(i + 1, 1) + "-" + value(i + 1, 2);
            AddERAFooterCode(values.CLMADJCD);
            // The CAS branch notes the amount when it is not read.
            const std::string amount = value(i + 1, 3);
            try {
                values.CLM_ADJ = eraAmount(amount);
            } catch (const NumberedError&) {
                values.CLM_ADJ.reset();
            }
        }
    } else if (startsWith(i, "MOA") || startsWith(i, "MIA")) {
        for (int e : {3, 4, 5})
            if (const std::string v = value(i, e); !v.empty()) AddERAFooterCode(v);
        values.CLM_REM = value(i, 0) + " " + value(i, 3) + " " + value(i, 4) + " " + value(i, 5);
    } else if (startsWithE(i, "DTM", "232")) {
        values.DOS = dateOf(i, 2, "DTM02 (the claim's date)").value_or(kEraNoServiceDate);
    } else if (startsWithE(i, "NM1", "QC")) {
        values.PAT_NAME = value(i, 3) + ", " + value(i, 4);
        values.PAT_HIC = value(i, 9);
    } else if (startsWithE(i, "NM1", "IL")) {
        values.SBR_NAME = value(i, 3) + ", " + value(i, 4);
        values.SBR_ID = value(i, 9);
    } else if (startsWithE(i, "NM1", "82")) {
        values.RENDPRVID = value(i, 9);
        values.XOVER.clear();
    } else if (startsWithE(i, "NM1", "TT")) {
        values.XOVER = value(i, 3);
    } else if (startsWith(i, "SVC")) {
        // Tests LinePending alone: with just the claim pending, this first line completes the
        // claim's row instead of starting another.
        if (LinePending) WriteERARow();
        LinePending = true;
        values.CPT = value(i, 1, 2);
        // An element the file's cut took is not read; an empty one is 0.
        values.UNITS = cutOff(i, 5) ? std::nullopt : value(i, 5).empty() ? 0 : unitsOf(i, 5, "SVC05 (the units)");
        // The cut is tested before emptiness because a cut element also reads as empty and would
        // turn into 0. If the file stops after "SVC*HC:99213*80*", the charge is 80 and the
        // payment stays empty; in a whole segment an empty payment is 0.
        values.Billed = cutOff(i, 2) ? std::nullopt : value(i, 2).empty() ? 0.0 : amountOf(i, 2, "SVC02 (the line's charge)");
        values.PRV_PAID = cutOff(i, 3) ? std::nullopt : value(i, 3).empty() ? 0.0 : amountOf(i, 3, "SVC03 (the line's payment)");
        // Amounts from a claim-level CAS leave the line columns here but stay in the claim sums:
        // after a CO amount of 30 before the first line, Writeoff returns to 0 and CLM_WO keeps
        // 30.
        values.Writeoff = values.Coins = values.Deduct = values.PTPAID = 0.0;
        values.Allowed = 0.0;
        // The line's date is its DTM; the DTM branch notes a date not read.
        const auto lineDate = [&](std::size_t at) {
            try {
                return eraDate(value(at, 2));
            } catch (const NumberedError&) {
                return std::string(kEraNoServiceDate);
            }
        };
        // A DTM right after the SVC wins over one right before it. With neither, DOS keeps what it
        // has: the claim's date for the first line, if a DTM 232 gave one, and the no-date value
        // once a row has been written.
        if (startsWith(i + 1, "DTM")) values.DOS = lineDate(i + 1);
        else if (i > 0 && startsWith(i - 1, "DTM")) values.DOS = lineDate(i - 1);
        values.DetailAdj.clear();
    } else if (startsWith(i, "CAS")) {
        const std::string group = value(i, 1);
        const std::string code = group + "-" + value(i, 2);
        AddERAFooterCode(code);
        // Holds the first pair's code of the latest CAS; LQ codes that follow are appended to it.
        // "CAS*CO*45*30**97*10" shows CO-45, while the write-off grows by 30 and 10, that is 40.
        values.DetailAdj = code;
        applyCasPair(group, value(i, 2), i, 3);
        // The later pairs follow the first pair's table, for every group.
        for (int reasonAt : {5, 8, 11, 14, 17}) {
            const std::string reason = value(i, reasonAt);
            if (!reason.empty()) applyCasPair(group, reason, i, reasonAt + 1);
        }
    } else if (startsWithE(i, "AMT", "B6")) {
        const EraAmount allowed = amountOf(i, 2, "AMT02 (the allowed amount)");
        values.Allowed = allowed;
        addTo(values.CLM_ALLOW, allowed);
    } else if (startsWithE(i, "AMT", "KH")) {
        values.CLM_ADJ = amountOf(i, 2, "AMT02 (the claim's adjustment)");
    } else if (startsWithE(i, "REF", "LU")) {
        values.POS = value(i, 2);
    } else if (startsWith(i, "LQ")) {
        const std::string code = value(i, 2);
        values.DetailAdj += " " + code;
        if (!code.empty()) AddERAFooterCode(code);
    } else if (startsWith(i, "PLB")) {
        // The claims end where the provider adjustments begin. Every
        // adjustment pair (reason and amount, PLB03/04 to PLB13/14) is a row.
        if (ClaimPending || LinePending) WriteERARow();
        for (int reasonAt = 3; reasonAt <= 13; reasonAt += 2) {
            const std::string reason = value(i, reasonAt, 1);
            const std::string amount = value(i, reasonAt + 1);
            // A pair is skipped when both parts are empty; one part is enough for a row. The
            // amount goes into the text as it was sent, without being parsed.
            if (reason.empty() && amount.empty()) continue;
            writeCheckRow("PROVIDER ADJUSTMENT " + PLBReasonText(reason) + " $" + amount);
        }
    } else if (startsWith(i, "SE")) {
        if (ClaimPending || LinePending) WriteERARow();
        else if (rows_.size() == checkFirstRow_) writeCheckRow(kNoClaimsNoAdjustments);
        checkFirstRow_ = rows_.size();
        checkOpen_ = false;
    } else if (startsWith(i, "ST") && value(i, 0) == "ST") {
        // A transaction set is a check of its own: the row pending belongs
        // to the set before.
        beginCheck();
        // Raised after `beginCheck`, because the row written there still belongs to the previous
        // set. With one set counted, that row gets index 0, and rows from here on get index 1.
        ++setCount_;
    }
}

void EraParser::finish() {
    // Comes first, since the tests below count rows and the notes are set on rows that already
    // exist.
    if (ClaimPending || LinePending) WriteERARow();
    if (separators_.terminator.empty()) {
        // Too short to hold an interchange header: nothing was read.
        incomplete_ = checkEnvelope(segments_, '\0', '\0').problem;
        return;
    }
    const EnvelopeCheck& check = envelope_;
    incomplete_ = check.problem;
    // A check cut before its first claim, or a file cut before its first
    // check, still shows on the EOB with the warning.
    if (!check.whole() && ((checkOpen_ && rows_.size() == checkFirstRow_) || rows_.empty()))
        writeCheckRow(kNoClaimsRead);
    // Runs after the extra row above is added, so that row gets its warning too. The warning of an
    // incomplete file is put before the unread values because `record` cuts EOB_NOTE to 254
    // characters, and the end is what gets lost.
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        std::string note;
        if (!check.whole())
            if (const std::string& problem = check.problemOfSet(rowSets_[r]); !problem.empty())
                note = incompleteFileWarning(problem);
        if (rowSets_[r] < unreadOfSet_.size() && !unreadOfSet_[rowSets_[r]].empty())
            note += (note.empty() ? "" : " ") + unreadValuesWarning(unreadOfSet_[rowSets_[r]]);
        rows_[r].EOB_NOTE = note;
    }
}

// Runs the whole sequence without dialogs, so an error leaves this method. `ERAHandler` makes the
// same calls itself to put a guard step around each segment.
void EraParser::parse(std::string_view text) {
    load(text);
    for (std::size_t i = 0; i < segments_.size(); ++i) handleSegment(i);
    finish();
}

std::string unreadValuesWarning(const std::vector<std::string>& unread) {
    std::string text = "WARNING: NOT EVERY VALUE OF THIS CHECK COULD BE READ.";
    for (const std::string& note : unread) text += " " + note;
    return text;
}

bool ERAHandler(const std::string& text, bool multiple, EraHandlerContext& context) {
    const std::filesystem::path folder = fs::EndingSlash(context.shared.DataFolder);
    common::ErrorGuard guard(context.prompter, "ERAHandler");
    EraRemarkTable remarks;
    // The run's own tables: another workstation's or window's EOB made at
    // the same time fills its own.
    std::shared_ptr<ReportWorkFolder> work;
    guard.step(1, [&] { work = ReportWorkFolder::make(); });
    guard.step(2, [&] {
        common::tables::createTable(work->path(), ERADATA(), dbf::Keeping::Work);
        common::tables::createTable(work->path(), ERAFOOTE(), dbf::Keeping::Work);
    });
    guard.step(3, [&] { remarks = EraRemarkTable::load(folder); });
    // An Abort during preparation ends the run before anything is parsed, and no report is shown.
    if (guard.aborted()) return false;

    EraParser parser(remarks);
    parser.load(text);
    // The step number follows the segment: segment 0 is step 100 and segment 7 is step 107. The
    // cap keeps the cast to int in range for very long files.
    for (std::size_t i = 0; i < parser.segmentCount() && !guard.aborted(); ++i)
        guard.step(100 + static_cast<int>(std::min<std::size_t>(i, 1000000)), [&] { parser.handleSegment(i); });
    // Kept for the end of the function: the rows are still written under a guard of their own, but
    // an Abort in either phase means no report.
    const bool aborted = guard.aborted();
    // The row pending where the text ends is kept, and a remittance cut
    // short is marked so.
    parser.finish();

    // The rows collected so far are written even after an Abort.
    common::ErrorGuard write(context.prompter, "ERAHandler");
    write.step(200, [&] {
        dbf::Table data = dbf::Table::open(work->path() / ERADATA().fileName);
        dbf::Table::Appender appender(data);
        for (const EraRow& row : parser.rows()) appender.append(row.record());
        appender.flush();
    });
    write.step(210, [&] {
        dbf::Table footer = dbf::Table::open(work->path() / ERAFOOTE().fileName);
        footer.holdWrites();
        for (const EraFooterCode& code : parser.footer()) footer.append({code.REM_CODE, code.REM_DEF});
        footer.releaseWrites();
    });
    if (aborted || write.aborted()) return false;
    // `work` is held until this function returns, so the run's folder object outlives the call
    // that reads the tables from its path.
    ShowERAReport(multiple, work->path(), context.shared, context.prompter, context.reportWindow);
    return true;
}

}  // namespace qm::responses
