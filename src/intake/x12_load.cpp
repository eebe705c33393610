/*
 * Loads an X12 claim file segment by segment. X12Loader::run prepares the tables, then sends each
 * segment through classify, which sets the loop name, carrier, counters and search start, through
 * search, which finds its catalogue number, and through dispatch, which writes, holds or drops it
 * by that number. Segments read before the name that decides whether their loop is new wait in
 * held_, and load writes them ahead of the segment that releases them. Claim values are gathered
 * on the same pass and written as a history row. Failures go through guard_, while an overlong
 * segment sets stopped_. DBFMerge chooses between this path and the NSF loader.
 */
#include "intake/x12_load.h"

#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/error_guard.h"
#include "common/logs.h"
#include "common/routines.h"
#include "common/tables/raw_tables.h"
#include "intake/claim_file_reader.h"
#include "intake/carrier_work_table.h"
#include "intake/claim_rows.h"
#include "intake/routing.h"
#include "common/x12_codec.h"
#include "intake/x12_load_catalogue.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::intake {
namespace {

constexpr const char* kRawAnsiFile = "RAW_ANSI.dbf";

// Catalogue numbers and bands the load acts on.
namespace seg {
// The bands rise without overlapping: 1 to 399 headers, 400 to 699 submitter, 700 to 899 receiver,
// 900 to 2399 billing provider, 2400 up to the claim for subscriber and patient, then the claim's
// own segments, and 24000 to 25000 trailers. dispatch picks a segment's handling and writeRow its
// keys from these edges, so they must agree with the numbers in the catalogue tables.
constexpr std::int32_t kInterchange = 10;
constexpr std::int32_t kLastHeader = 399;
constexpr std::int32_t kSubmitterName = 400;
constexpr std::int32_t kLastSubmitter = 699;
constexpr std::int32_t kReceiverName = 700;
constexpr std::int32_t kLastReceiver = 899;
constexpr std::int32_t kBillingProviderLevel = 900;
constexpr std::int32_t kLastBeforeProviderName = 1199;
constexpr std::int32_t kBillingProviderName = claimseg::kBillingProviderName;
constexpr std::int32_t kLastProvider = 2399;
constexpr std::int32_t kSubscriberLevel = 2400;
constexpr std::int32_t kSubscriberName = claimseg::kSubscriberName;
constexpr std::int32_t kLastSubscriberKey = 4599;
constexpr std::int32_t kPatientLevel = 4600;
constexpr std::int32_t kPatientName = claimseg::kPatientName;
constexpr std::int32_t kClaim = claimseg::kClaim;
constexpr std::int32_t kServiceLine = 16100;
// Segments numbered 23901 to 23999 still belong to the open claim in dispatch, but load gives them
// CLAIM 0 and DETAIL 0.
constexpr std::int32_t kLastClaimKeyed = 23900;
constexpr std::int32_t kTrailer = 24000;
constexpr std::int32_t kLastTrailer = 25000;
}  // namespace seg

// A RAW_ANSI record image written field by field as the table's encoding
// writes it (text padded with blanks, whole numbers right-aligned, every other
// field blank), kept from row to row so that only what changes is written.
class RawRowImage {
public:
    static constexpr std::size_t kTexts = 4, kNumbers = 7;

    // For the given text and number fields of `table`; when they are not
    // plain text and whole-number fields, write() always declines.
    void prepare(const dbf::Table& table, const std::array<int, kTexts>& texts,
                 const std::array<int, kNumbers>& numbers) {
        const auto& fields = table.fields();
        usable_ = true;
        // Records where a field lies in the record and how wide it is. One field of the wrong
        // type, or a number field with decimals, makes the whole image unusable, and each row then
        // takes the slower way through appendValues.
        auto take = [&](int field, dbf::FieldType type, Field& out) {
            const dbf::FieldDef& f = fields[static_cast<std::size_t>(field)];
            const bool numeric = f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Float;
            if (type == dbf::FieldType::Character ? f.type != type : !numeric || f.decimals != 0) usable_ = false;
            out = {static_cast<std::size_t>(table.fieldOffset(field)), static_cast<std::size_t>(f.length), 0};
        };
        for (std::size_t i = 0; i < kTexts; ++i) take(texts[i], dbf::FieldType::Character, texts_[i]);
        for (std::size_t i = 0; i < kNumbers; ++i) take(numbers[i], dbf::FieldType::Numeric, numbers_[i]);
        // The blank image matches used = 0 in each text field: write counts on the bytes beyond
        // `used` being blank already.
        image_.assign(static_cast<std::size_t>(table.recordLength()), ' ');
    }

    // Writes the row; false (the image then unfit to append) when a value
    // does not fit its field.
    bool write(const std::array<std::string_view, kTexts>& texts, const std::array<std::int64_t, kNumbers>& numbers) {
        if (!usable_) return false;
        for (std::size_t i = 0; i < kTexts; ++i) {
            Field& f = texts_[i];
            const std::string_view text = texts[i];
            // A refusal part way leaves the earlier fields changed, which does no harm later:
            // `used` still tells what each text field holds, and the number fields are rewritten
            // in full on each call.
            if (text.size() > f.width) return false;
            char* at = image_.data() + f.offset;
            if (!text.empty()) std::memcpy(at, text.data(), text.size());  // an empty view may hold no pointer
            // Blanks just the tail of a longer earlier value. After "2000A", the text "2300"
            // overwrites four bytes and one blank clears the "A"; after "2300", "2000A" needs no
            // blanks.
            if (f.used > text.size()) std::memset(at + text.size(), ' ', f.used - text.size());
            f.used = text.size();
        }
        for (std::size_t i = 0; i < kNumbers; ++i) {
            const Field& f = numbers_[i];
            // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot
            // run out of room.
            char digits[24];
            const auto n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, numbers[i]).ptr - digits);
            if (n > f.width) return false;
            char* at = image_.data() + f.offset;
            // Right-aligns the number: 42 in a field six wide becomes four blanks and "42". The
            // blanks also cover the digits of the row before.
            std::memset(at, ' ', f.width - n);
            std::memcpy(at + (f.width - n), digits, n);
        }
        return true;
    }

    std::string_view bytes() const { return image_; }

private:
    struct Field {
        std::size_t offset = 0, width = 0;
        std::size_t used = 0;  // bytes before the blanks that pad it now
    };
    bool usable_ = false;
    std::array<Field, kTexts> texts_{};
    std::array<Field, kNumbers> numbers_{};
    std::string image_;
};

// Loads one file and holds all state of that load. Carrier, provider and subscriber numbers thus
// start afresh with each file, while the claim counter lives in the shared values and runs on from
// file to file. guard_'s abort handler keeps this object's address, so a loader must stay where it
// was built.
class X12Loader {
public:
    // Members are initialised in the order they are declared, not as listed here: the separator
    // strings must stay declared ahead of seps_, and prompter_ ahead of guard_.
    X12Loader(common::SharedValues& shared, dlg::Prompter& prompter, IntakeProgress& progress)
        : shared_(shared),
          prompter_(prompter),
          progress_(progress),
          guard_(prompter, "DBFMerge"),
          elementSep_(shared.ElementSeparator),
          subElementSep_(shared.SubElementSeparator),
          terminator_(shared.SegmentTerminator),
          seps_{elementSep_, subElementSep_, terminator_},
          institutional_(shared.ClaimType == kClaimTypeInstitutional) {
        guard_.onAbort([this] { shared_.CurrentClaimFile = std::string(kStopped); });
        isaPrefix_ = "ISA" + elementSep_ + "0";
        submitterPrefix_ = "NM1" + elementSep_ + "41";
        receiverPrefix_ = "NM1" + elementSep_ + "40";
        hlPrefix_ = "HL" + elementSep_;
        clmPrefix_ = "CLM" + elementSep_;
        lxPrefix_ = "LX" + elementSep_;
        sePrefix_ = "SE" + elementSep_;
        gePrefix_ = "GE" + elementSep_;
        // The empty entries at position 0 make the first real carrier and provider number 1 and
        // leave 0 to mean none. A receiver whose abbreviation is empty therefore matches carrier 0
        // in receiverName and is dropped.
        carriers_.emplace_back();
        providers_.emplace_back();
        // Indexed directly by catalogue number, hence one place more than the highest trailer
        // number, 25000.
        loadedOnce_.assign(seg::kLastTrailer + 1, false);
    }

    void run(const std::filesystem::path& path) {
        progress_.setCurrentAction(kLoadingAction);
        progress_.setBarValue(0);
        guard_.step(10, [&] {
            const auto size = fs::fileSize(path);
            barMax_ = size ? static_cast<std::int64_t>(*size) : 0;
            progress_.setBarMax(barMax_);
        });
        if (!prepare(path)) {
            shared_.CurrentClaimFile = std::string(kStopped);
            return;
        }

        std::string_view line;
        bool first = true;
        while (!guard_.aborted() && !stopped_) {
            // Starts false on each pass, so a read that fails without setting it ends the loop
            // just as the end of the file does.
            bool more = false;
            guard_.step(90, [&] { more = lines_->next(line); });
            if (!more) break;
            // The byte-order mark the working copy keeps of its claim file.
            if (first && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
            first = false;
            dropStrayLineEnds(line);
            if (line.empty()) continue;
            guard_.step(100, [this, &line] { processLine(line); });
        }
        // A stopped load skips finishClaim and does not hand over the plan, since the tables hold
        // just part of the file.
        if (stopped_) {
            // The rows written so far stay.
            guard_.step(200, [&] { flushTables(); });
            return;
        }
        if (guard_.aborted()) return;
        // finishClaim comes first because it may write one more history row, which the flush must
        // still carry out; the plan is handed over once the rows it describes have been flushed.
        // Repeating the step does not write the last claim's row twice, as rowWritten_ is already
        // set.
        guard_.step(200, [&] {
            finishClaim();
            flushTables();
            // The split takes the plan of RAW_ANSI from here rather than
            // reading the table again.
            plan_->handOver(*raw_);
        });
    }

private:
    // ---- preparation ----

    bool prepare(const std::filesystem::path& path) {
        const std::filesystem::path folder(common::EndingSlash(shared_.DataFolder));
        // Recognition ended every segment, terminator included, with CR LF;
        // a terminator that is itself CR or LF stays with its segment.
        return guard_.step(20, [&] {
                   // The steps are joined by &&, so the first one that reports failure keeps the
                   // later ones from running and makes run set the stop mark.
                   lines_ = std::make_unique<LineSource>(path, FileBlocks::kDefaultBlock, LineEnds::CrLf);
               }) &&
               guard_.step(30, [&] {
                   if (auto old = fs::findCaseBlind(folder, kRawAnsiFile)) {
                       if (!fs::removeFile(*old))
                           throw NumberedError(75, "Path/File access error: " + old->string());
                   }
                   // The appender and the plan builder are both made from the open table, so it
                   // has to be in place before them. The field positions are looked up in it last.
                   raw_.emplace(dbf::Table::open(common::tables::CreateRawANSITable(folder)));
                   rawAppender_.emplace(*raw_);
                   plan_.emplace(*raw_);
                   indexRawFields();
               }) &&
               guard_.step(40, [&] {
                   db::Database db(folder);
                   catalogue_ = SegmentCatalogue::read(
                       db, institutional_ ? kInstitutionalCatalogue : kProfessionalCatalogue, elementSep_);
               }) &&
               guard_.step(50, [&] { history_ = std::make_unique<HistoryRowWriter>(shared_, prompter_); });
    }

    void indexRawFields() {
        const char* names[] = {"LOOP", "CARRIER", "RCVHL", "PRVHL", "SBRHL", "PATHL",
                               "CLAIM", "DETAIL", "SEGINDEX", "RAWDATA", "RAWDATA2"};
        // Runs parallel to names: entry i here receives the position of field i there, so a field
        // added to one list needs its partner at the same place in the other.
        int* slots[] = {&fLoop_, &fCarrier_, &fRcvhl_, &fPrvhl_, &fSbrhl_, &fPathl_,
                        &fClaim_, &fDetail_, &fSegIndex_, &fRaw_, &fRaw2_};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            *slots[i] = raw_->fieldIndex(names[i]);
            if (*slots[i] < 0) throw NumberedError(3265, std::string("Item not found in this collection: ") + names[i]);
        }
        rawRow_.assign(raw_->fields().size(), dbf::Value{});
        // The seven number fields stand in the same order as the Keys built in writeRow and the
        // list in appendValues. A change in one of the three must be made in the others, or
        // numbers land in the wrong columns.
        image_.prepare(*raw_, {fLoop_, fCarrier_, fRaw_, fRaw2_},
                       {fRcvhl_, fPrvhl_, fSbrhl_, fPathl_, fClaim_, fDetail_, fSegIndex_});
    }

    // A segment terminator followed by a line end of its own in the claim
    // file ("~" and a bare LF) leaves that line end in front of the next
    // segment: it goes, unless it is the terminator itself.
    void dropStrayLineEnds(std::string_view& line) const {
        // With the terminator "~", a line that begins with a bare LF loses it, so the prefix tests
        // in classify see the segment's name first. With no terminator set, all leading CR and LF
        // go. What is left empty is skipped by run.
        while (!line.empty() && (line.front() == '\r' || line.front() == '\n') &&
               (terminator_.empty() || line.front() != terminator_.front()))
            line.remove_prefix(1);
    }

    void flushTables() {
        if (rawAppender_) rawAppender_->flush();
        if (history_) history_->flush();
    }

    // ---- the line loop ----

    void processLine(std::string_view line) {
        classify(line);
        // Lengths are added while the sum stays within the file's size, so the bar cannot be set
        // past its maximum.
        if (barValue_ + static_cast<std::int64_t>(line.size()) <= barMax_) {
            barValue_ += static_cast<std::int64_t>(line.size());
            progress_.setBarValue(barValue_);
        }
        search(line);
    }

    // Works from the segment's text alone, before its catalogue number is known. It must run ahead
    // of search, which starts at the pendingStart_ set here, and ahead of dispatch, which uses the
    // loop name, carrier and counters.
    void classify(std::string_view line) {
        if (line.starts_with(isaPrefix_)) {
            pendingStart_ = seg::kInterchange;
            loopName_ = "0";
        } else if (line.starts_with(submitterPrefix_)) {
            loopName_ = "1000";
            pendingStart_ = seg::kSubmitterName;
        } else if (line.starts_with(receiverPrefix_) && loopName_ == "1000") {
            // The receiver's name counts just after a submitter's, while the loop is still "1000".
            // The abbreviation has to be set here because receiverName compares it with the
            // carriers already seen.
            carrier_ = GetCarAbbrFromCode(shared_, prompter_, line, "");
        } else if (line.starts_with(hlPrefix_)) {
            // The third element is the level code: "HL*2*1*22*0" gives "22", a subscriber. Any
            // other code than the three below leaves the loop name and the search start as they
            // are.
            const std::string level = GetFieldValue(seps_, 3, 0, line, false);
            if (level == "20") {
                loopName_ = "2000A";
                pendingStart_ = seg::kBillingProviderLevel;
            } else if (level == "22") {
                loopName_ = "2000B";
                pendingStart_ = seg::kSubscriberLevel;
                newPerson_ = true;
            } else if (level == "23") {
                loopName_ = "2000C";
                pendingStart_ = seg::kPatientLevel;
                newPerson_ = true;
            }
        } else if (line.starts_with(clmPrefix_)) {
            ++shared_.ClaimUCNCounter;
            // Each claim counts its service lines from zero, so its first LX makes the number 1
            // and the claim's segments ahead of it carry DETAIL 0.
            lineNumber_ = 0;
            pendingStart_ = seg::kClaim;
            loopName_ = "2300";
        } else if (line.starts_with(lxPrefix_)) {
            loopName_ = "2400";
            pendingStart_ = seg::kServiceLine;
            ++lineNumber_;
        } else if (line.starts_with(sePrefix_) || line.starts_with(gePrefix_)) {
            loopName_ = "9999";
            // Trailer rows carry no carrier. The open claim still needs its own when finishClaim
            // runs later for this same segment, and takes it from claimCarrier_.
            carrier_.clear();
        }
    }

    void search(std::string_view record) {
        // A segment that opens a loop moves the search to that loop's part of the catalogue, so
        // that the same segment name elsewhere is not matched first. Other segments go on from
        // where the cursor stands.
        if (pendingStart_ != 0) {
            catalogue_.moveTo(pendingStart_);
            pendingStart_ = 0;
        }
        const std::optional<std::int32_t> n = catalogue_.match(record);
        if (!n) {
            noMatch(record);
            return;
        }
        lastMatched_ = *n;
        dispatch(*n, record);
    }

    void noMatch(std::string_view record) {
        // The last matched number goes into the log text and the box title: after 2400 the title
        // reads "2400-No Match was found for this record!". It is left empty when nothing has
        // matched yet.
        const std::string last = lastMatched_ ? std::to_string(*lastMatched_) : std::string();
        shared_.LastRawRecord = std::string(kNoMatchLead) + std::string(record) + ", " + last;
        common::WriteErrorFile(shared_, prompter_, kNoMatchLogMessage);
        const std::string text = std::string(kNoMatchLead) + std::string(record) + "\r\n" +
                                 "This error can occur for several reasons:\r\n"
                                 "1)You have a segment that is out of place, or is a duplicate, which usually "
                                 "indicates a corrupt or incorrect form file.\r\n"
                                 "2)You have no entry in the ANSISEG table for this segment.\r\n"
                                 "In either case you will want make a note of the above information, and contact "
                                 "your Quillmark representative to have this problem corrected. Pressing OK will "
                                 "continue to process your batch, but this record will be ignored.";
        prompter_.messageBox(text, last + std::string(kNoMatchTitleSuffix), dlg::Buttons::OKOnly, dlg::Icon::None);
        // Searching goes on from the last segment that matched (from the top
        // when none has yet).
        if (!lastMatched_ || !catalogue_.moveTo(*lastMatched_)) catalogue_.moveToFirst();
    }

    // ---- dispatch by catalogue number ----

    void dispatch(std::int32_t n, std::string_view record) {
        // The claim segment itself is left out, so a CLM closes the claim before it in the same
        // way as a new level or a trailer does.
        const bool claimSegment = n > seg::kClaim && n < seg::kTrailer;
        if (claimOpen_ && !claimSegment) finishClaim();
        // The previous claim has its row: a new subscriber or patient
        // starts without the previous person's name.
        if (newPerson_) {
            values_.clearNames();
            newPerson_ = false;
        }

        const bool due = CollectClaimValues(values_, n, record, seps_);
        if (n == seg::kClaim) {
            claimOpen_ = true;
            rowWritten_ = false;
            // Copies are kept because classify runs ahead of finishClaim: when the CLM of claim 8
            // arrives, the counter already stands at 8 while the row of claim 7 may still have to
            // be written.
            claimUcn_ = shared_.ClaimUCNCounter;
            claimCarrier_ = carrier_;
        }
        if (due && claimOpen_ && !rowWritten_) writeHistoryRow();

        if ((n >= 1 && n <= seg::kLastHeader) || (n >= seg::kTrailer && n <= seg::kLastTrailer)) {
            // Header and trailer numbers count once for the whole file, whichever transaction they
            // come from, so the repeats in a second transaction are dropped.
            if (loadedOnce_[static_cast<std::size_t>(n)]) return;  // dropped
            loadedOnce_[static_cast<std::size_t>(n)] = true;
            load(record, n);
        } else if (n >= seg::kSubmitterName && n <= seg::kLastSubmitter) {
            hold(record, n);
            // Clears the decision made for the previous receiver. Until receiverName decides anew,
            // the rest of a receiver loop is not written.
            receiverWanted_ = false;
        } else if (n == seg::kReceiverName) {
            receiverName(record);
        } else if (n > seg::kReceiverName && n <= seg::kLastReceiver) {
            if (receiverWanted_) load(record, n);
        } else if (n >= seg::kBillingProviderLevel && n <= seg::kLastBeforeProviderName) {
            hold(record, n);
            providerWanted_ = false;
        } else if (n == seg::kBillingProviderName) {
            providerName(record);
        } else if (n > seg::kBillingProviderName && n <= seg::kLastProvider) {
            if (providerWanted_) load(record, n);
        } else if (n == seg::kSubscriberName) {
            // The provider's number is part of the key, so the same subscriber text under
            // providers 1 and 2 counts as two subscribers. A patient's name, when one follows, is
            // added to the key, which sets two patients of one subscriber apart.
            subscriberKey_ = std::string(record) + std::to_string(providerNo_);
            hold(record, n);
        } else if (n == seg::kPatientName) {
            subscriberKey_ += record;
            hold(record, n);
        } else if (n >= seg::kSubscriberLevel && n < seg::kClaim) {
            hold(record, n);
        } else if (n == seg::kClaim) {
            claim(record);
        } else {
            load(record, n);
        }
    }

    // Numbers the transaction's carrier and decides whether its submitter and receiver loops are
    // written. For receivers A, B, A the numbers are 1, 2 and 1; the third time the held submitter
    // segments are thrown away and later rows go under carrier 1.
    void receiverName(std::string_view record) {
        for (std::size_t i = 0; i < carriers_.size(); ++i) {
            if (carriers_[i] == carrier_) {
                held_.clear();
                receiverWanted_ = false;
                carrierNo_ = static_cast<std::int32_t>(i);
                return;  // dropped
            }
        }
        if (carrier_ == kNoReceiverCode) {
            held_.clear();
            receiverWanted_ = false;
            return;  // dropped; the carrier number stays
        }
        carriers_.push_back(carrier_);
        carrierNo_ = static_cast<std::int32_t>(carriers_.size() - 1);
        receiverWanted_ = true;
        load(record, seg::kReceiverName);
    }

    void providerName(std::string_view record) {
        // A provider is known by its name segment and the carrier's number, so one that bills
        // carriers 1 and 2 gets two numbers and its rows are written under both.
        std::string key = std::string(record) + std::to_string(carrierNo_);
        if (carrier_ == kNoReceiverCode) {
            providerWanted_ = false;
            held_.clear();
            providerNo_ = 0;
            return;  // dropped
        }
        if (auto it = providerIndex_.find(key); it != providerIndex_.end()) {
            providerWanted_ = false;
            held_.clear();
            providerNo_ = it->second;
            return;  // dropped
        }
        // The key is copied into the list before it is moved into the index; the other way round
        // the list would get a moved-from string.
        providers_.push_back(key);
        providerNo_ = static_cast<std::int32_t>(providers_.size() - 1);
        providerIndex_.emplace(std::move(key), providerNo_);
        providerWanted_ = true;
        load(record, seg::kBillingProviderName);
    }

    void claim(std::string_view record) {
        // An empty key means no subscriber or patient name has come since the last claim, so this
        // claim belongs to the same person and keeps the number.
        if (!subscriberKey_.empty()) {
            if (auto it = subscriberIndex_.find(subscriberKey_); it != subscriberIndex_.end()) {
                subscriberNo_ = it->second;
                held_.clear();
            } else {
                // Taken before the insertion, so the first subscriber gets 0 + 1 = 1. The segments
                // held for this person stay in held_, and the load below writes them ahead of the
                // claim.
                subscriberNo_ = static_cast<std::int32_t>(subscriberIndex_.size() + 1);
                subscriberIndex_.emplace(std::move(subscriberKey_), subscriberNo_);
            }
            // Needed after the move as well, which leaves the string's content unspecified; the
            // next claim tests it for being empty.
            subscriberKey_.clear();
        }
        load(record, seg::kClaim);
    }

    void hold(std::string_view record, std::int32_t n) { held_.emplace_back(std::string(record), n); }

    // ---- the claim's history row ----

    void writeHistoryRow() {
        // Set before the writing starts, so that neither finishClaim nor a repeated outer step
        // writes a second row for this claim.
        rowWritten_ = true;
        guard_.step(110, [&] { history_->write(values_, claimCarrier_, claimUcn_); });
        if (claimCarrier_ == kNoReceiverCode)
            guard_.step(120, [&] { history_->writeNoReceiverError(values_); });
        // Comes last because both writers above read these values.
        values_.resetAfterRow();
    }

    // A claim gets its row at the latest when it ends (the next claim, level,
    // trailer or the end of the file), so that no claim goes without one.
    void finishClaim() {
        if (claimOpen_ && !rowWritten_) writeHistoryRow();
        claimOpen_ = false;
    }

    // ---- the row writer ----

    void load(std::string_view record, std::int32_t n) {
        // Held segments get the keys in force now rather than when they were read, such as the
        // carrier or subscriber number just given. They go out in reading order, with CLAIM and
        // DETAIL 0.
        for (const auto& [text, heldNo] : held_) {
            writeRow(text, heldNo, 0, 0);
            if (stopped_) return;
        }
        held_.clear();
        const bool keyed = n >= seg::kClaim && n <= seg::kLastClaimKeyed;
        writeRow(record, n, keyed ? shared_.ClaimUCNCounter : 0, keyed ? lineNumber_ : 0);
    }

    void writeRow(std::string_view text, std::int32_t n, std::int32_t claim, std::int32_t detail) {
        if (text.size() > kLongestSegment) {
            recordTooLong();
            return;
        }
        std::int64_t rcvhl = carrierNo_, prvhl = providerNo_, sbrhl = subscriberNo_;
        // The members still hold the last provider and subscriber when a later transaction's upper
        // levels come, so keys below a row's own level are set to 0. With carrier 2, provider 3
        // and subscriber 5, a receiver row gets 2, 0, 0, a provider row 2, 3, 0 and a trailer row
        // 999999, 0, 0.
        if (n >= 1 && n < seg::kBillingProviderLevel) {
            prvhl = sbrhl = 0;
        } else if (n >= seg::kBillingProviderLevel && n < seg::kSubscriberLevel) {
            sbrhl = 0;
        } else if (n >= seg::kTrailer) {
            rcvhl = kTrailerKey;
            prvhl = sbrhl = 0;
        }
        if (loopName_ == "9999") rcvhl = kTrailerKey;

        const RawTablePlanBuilder::Keys keys{rcvhl, prvhl, sbrhl, 0, claim, detail, n};
        std::uint32_t recno = 0;
        try {
            // A segment of 300 characters puts 250 in the first text field and 50 in the second.
            const std::string_view raw2 = text.size() > kRawTextWidth ? text.substr(kRawTextWidth) : std::string_view();
            if (image_.write({loopName_, carrier_, text.substr(0, kRawTextWidth), raw2}, keys))
                recno = rawAppender_->appendRaw(image_.bytes());
            else
                recno = appendValues(text, keys);
        } catch (...) {
            // The plan has to match the table row for row, so a failed append marks it before the
            // error goes on to the enclosing step.
            plan_->spoil();
            throw;
        }
        plan_->add(recno, carrier_, keys);
    }

    // The row through the table's own encoding, which reports a value that
    // does not fit its field.
    std::uint32_t appendValues(std::string_view text, const RawTablePlanBuilder::Keys& keys) {
        setText(fLoop_, loopName_);
        setText(fCarrier_, carrier_);
        const int numbers[] = {fRcvhl_, fPrvhl_, fSbrhl_, fPathl_, fClaim_, fDetail_, fSegIndex_};
        for (std::size_t i = 0; i < keys.size(); ++i) rawRow_[static_cast<std::size_t>(numbers[i])] = keys[i];
        setText(fRaw_, text.substr(0, kRawTextWidth));
        // rawRow_ is used again for each row, so a short segment must empty the second text field,
        // or the tail of an earlier long one would be written with it.
        if (text.size() > kRawTextWidth)
            setText(fRaw2_, text.substr(kRawTextWidth));
        else
            rawRow_[static_cast<std::size_t>(fRaw2_)] = std::monostate{};
        return rawAppender_->append(rawRow_);
    }

    void setText(int field, std::string_view text) {
        dbf::Value& v = rawRow_[static_cast<std::size_t>(field)];
        if (auto* s = std::get_if<std::string>(&v))
            s->assign(text);
        else
            v = std::string(text);
    }

    void recordTooLong() {
        // Raises no error, so the common error box does not appear as well. The loops in load and
        // run see the flag and end.
        stopped_ = true;
        prompter_.messageBox(std::string(kRecordTooLongText), std::string(kRecordTooLongTitle), dlg::Buttons::OKOnly,
                             dlg::Icon::None);
        shared_.CurrentClaimFile = std::string(kStopped);
    }

    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    IntakeProgress& progress_;
    common::ErrorGuard guard_;
    const std::string elementSep_, subElementSep_, terminator_;
    const X12Separators seps_;
    const bool institutional_;
    std::string isaPrefix_, submitterPrefix_, receiverPrefix_, hlPrefix_, clmPrefix_, lxPrefix_, sePrefix_,
        gePrefix_;

    std::unique_ptr<LineSource> lines_;
    // The appender and the plan builder are made from this table and declared after it, so they
    // are destroyed before it.
    std::optional<dbf::Table> raw_;
    std::optional<dbf::Table::Appender> rawAppender_;
    std::optional<RawTablePlanBuilder> plan_;
    std::vector<dbf::Value> rawRow_;
    RawRowImage image_;
    int fLoop_ = -1, fCarrier_ = -1, fRcvhl_ = -1, fPrvhl_ = -1, fSbrhl_ = -1, fPathl_ = -1, fClaim_ = -1,
        fDetail_ = -1, fSegIndex_ = -1, fRaw_ = -1, fRaw2_ = -1;
    SegmentCatalogue catalogue_;
    std::unique_ptr<HistoryRowWriter> history_;

    std::int64_t barMax_ = 0, barValue_ = 0;
    bool stopped_ = false;

    // State of the load.
    std::int32_t pendingStart_ = 0;  // catalogue number to search from; 0 none
    std::optional<std::int32_t> lastMatched_;
    std::string loopName_;
    std::string carrier_;
    std::int32_t lineNumber_ = 0;
    std::vector<bool> loadedOnce_;  // header and trailer numbers already loaded
    std::vector<std::string> carriers_;   // position 0 is the empty entry
    std::vector<std::string> providers_;  // position 0 is the empty entry
    std::unordered_map<std::string, std::int32_t> providerIndex_;
    std::unordered_map<std::string, std::int32_t> subscriberIndex_;  // numbered from 1
    std::int32_t carrierNo_ = 0, providerNo_ = 0, subscriberNo_ = 0;
    // Segments with their catalogue numbers, waiting until a name or claim decides whether their
    // loop is new. The text is copied because the line it came from is a view that the next read
    // replaces.
    std::vector<std::pair<std::string, std::int32_t>> held_;
    bool receiverWanted_ = false, providerWanted_ = false;
    std::string subscriberKey_;

    ClaimValues values_;
    bool newPerson_ = false;  // an HL of a subscriber or patient level was read
    bool claimOpen_ = false, rowWritten_ = false;
    std::int32_t claimUcn_ = 0;
    std::string claimCarrier_;
};

}  // namespace

void LoadX12ClaimFile(common::SharedValues& shared, dlg::Prompter& prompter, IntakeProgress& progress,
                      const std::filesystem::path& path) {
    X12Loader loader(shared, prompter, progress);
    loader.run(path);
}

void DBFMerge(common::SharedValues& shared, dlg::Prompter& prompter, IntakeProgress& progress,
              const std::filesystem::path& path) {
    if (shared.ClaimFileFormat == kFormatAnsi) {
        LoadX12ClaimFile(shared, prompter, progress, path);
        return;
    }
    // Set here for the NSF branch alone, as X12Loader::run sets its own progress. The bar's
    // maximum is left as it was when the file's size cannot be had.
    progress.setCurrentAction(kLoadingAction);
    progress.setBarValue(0);
    if (const auto size = fs::fileSize(path)) progress.setBarMax(static_cast<std::int64_t>(*size));
    DBFMergeNsf(shared, prompter, path.string(),
                [&progress](const std::string& label) { progress.setCheckingXofY(label); });
}

}  // namespace qm::intake
