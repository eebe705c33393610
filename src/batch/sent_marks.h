// The marks a sent claim file leaves: the sent date of its claims in the
// claim history (HISTORY) and "SENT <now>" on its out-box rows (STATUS).
// Every road that sends a file makes them here, and the out-box makes the
// ones an earlier failure left before it lists its files.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"

namespace qm::db {
class Database;
}

namespace qm::batch {

// Marks a sent claim file: unless the name is exactly "SEND", the HISTORY
// claims of that file without a sent date get today's date; then every
// pending STATUS row of the carrier whose FILE ends with the file's name gets
// "SENT <now>" and the sent time. An empty name marks nothing. Returns the
// STATUS rows marked.
//
// The marks of one file span two tables, so the send is first written down
// in the data folder's list of marks still to make; marks left unmade by an
// earlier failure are made before this file's. When a table cannot be
// written, SentMarksLeft tells the user what happened: the send stays in the
// list and finishSentMarks makes its marks later (the out-box does when it
// loads). Where not even the list can be written, a HISTORY stamp whose
// STATUS mark failed is taken back, so both tables stay as they were.
int stampSentFile(db::Database& data, std::string_view sentFile, std::string_view carrierAbbr,
                  const common::DateTime& now);

// The sent marks of a file could not be written; what() is the text for the user.
class SentMarksLeft : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes the marks of sends an earlier stamp could not finish, with the time
// of each send. Returns how many sends still wait (0 when all are done or
// none waited; 1 when the list is there but cannot be read, its marks
// unknown); it throws nothing for a table that still cannot be written.
int finishSentMarks(db::Database& data);

// The history rows of `files` (finished files' names) that came into HISTORY
// after the file was marked sent (another workstation sent it while the run
// that made it had not appended its claims yet) get the sent date of its
// out-box row. Returns the files whose rows were stamped.
int stampHistoryOfSentFiles(db::Database& data, const std::vector<std::string>& files);

// The names of the sent files whose marks wait in the list (an earlier
// stamp did not finish them).
std::vector<std::string> waitingSentMarks(const db::Database& data);

// A send about to start is written down, and flushed, in the data folder
// first (one mark per process: the carrier, the file's name, the time, and
// the process by its machine, boot, number and start), so
// that a program stopped after the carrier may have had the file and before
// its sent marks were written down leaves word of it. The program holds the
// mark's lock for as long as it sends, so every workstation of the folder
// can tell a live send from a stopped one. stampSentFile takes the
// mark away once the file's marks are safe; endSendUnderWay when the file
// did not go. False, with the reason, when the mark cannot be written (the
// file is then not sent: its marks could not be made either).
bool markSendUnderWay(const db::Database& data, std::string_view sentFile, std::string_view carrierAbbr,
                      const common::DateTime& now, std::string* error = nullptr);
void endSendUnderWay(const db::Database& data);

// Whether another program (of this machine or another workstation) has a
// send of this carrier's file under way, or stopped while it had one: the
// carrier may have the file already.
bool sentElsewhereMayBeUnderWay(const db::Database& data, std::string_view sentFile, std::string_view carrierAbbr);

// A send that a program had under way when it stopped (its process is known
// to have ended: it no longer holds its mark's lock; for an earlier build's
// mark, which holds none, a process number of this machine that names
// another program now, or this machine started again since; an earlier
// build's send of another machine, of whatever host name, is never this
// program's to tell): the carrier may have the file, though it still shows
// as waiting.
struct SendThatMayHaveGone {
    std::string abbr, name, when;
    std::string mark;  // the mark's path
};
// The sends a stopped program left under way (a running one's are its
// own; one whose file has been marked sent since, or whose marks wait in
// the list, is no longer in doubt and its mark just goes).
std::vector<SendThatMayHaveGone> sendsThatMayHaveGone(db::Database& data);
// The user has been told: each send stays in doubt (below), and its mark goes.
void dismissSendsThatMayHaveGone(const std::vector<SendThatMayHaveGone>& sends);
// What the user is told of them.
std::string sendsThatMayHaveGoneText(const std::vector<SendThatMayHaveGone>& sends);
inline constexpr const char* kMayHaveBeenSentTitle = "Claim File May Have Been Sent";

// A send the user was told may have reached the carrier stays in doubt, for
// every workstation of the data folder, until the user settles it: sends
// the file again, or marks it as sent (a stamp of the file settles it too).
// Meanwhile its out-box row shows kStatusMayHaveBeenSent, and every send of
// the file asks first. The doubt is written down in the data folder, on the
// disk when keepSendInDoubt returns true.
inline constexpr const char* kStatusMayHaveBeenSent = "May Have Been Sent";
bool keepSendInDoubt(const db::Database& data, std::string_view sentFile, std::string_view carrierAbbr,
                     const common::DateTime& when);
bool sendInDoubt(const db::Database& data, std::string_view sentFile, std::string_view carrierAbbr);
void settleSendInDoubt(const db::Database& data, std::string_view sentFile, std::string_view carrierAbbr);
// The question every send of a file in doubt asks first: Yes sends it again,
// No marks it as sent, Cancel leaves it in doubt.
std::string sendInDoubtQuestion(const std::string& file, std::string_view carrierAbbr);

}  // namespace qm::batch
