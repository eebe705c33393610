// One claim run at a time on an AltaPoint practice, whatever data folder
// (workstation) runs it. Two workstations with data folders of their own
// would otherwise select the same pending claims at the same moment and both
// send them; the run that comes second is told who has the practice and
// writes nothing. The hold is taken as the generator starts and kept with
// the data folder's claim run (claim_run_lock.h) until the batch run that
// marks the claims billed has ended; a run that comes later then finds them
// marked.
//
// The hold lives in the practice itself, so every workstation sees it:
//   AltaPoint 7  a session advisory lock in the practice database, on a
//                connection of the hold's own (its application name tells
//                the workstation);
//   AltaPoint 5  a lock on ".ClaimRun.<prefix>.lock" in the AltaPoint data
//                folder.
// Either way the system lets it go when the program ends, however it ends.
// A practice where the hold cannot be kept (the lock file cannot be made,
// the server refuses the hold's connection) is not held: the run goes on as
// before, its marks still telling what another run marked first.
#pragma once

#include <memory>
#include <string>

#include "common/shared_values.h"
#include "platform/apdb/connection.h"

namespace qm::batch {

struct PracticeRunTake {
    std::shared_ptr<void> hold;  // held; nullptr when not
    std::string holder;          // who has the practice (held elsewhere)
    std::string unavailable;     // why the practice cannot be held
    // The practice's lock file is there to be taken but this user cannot
    // take it: the run stops and says why (`unavailable`).
    bool refused = false;
    // The refusal is the folder's rights (this user may not write there),
    // not a full disk or a failing device.
    bool refusedByRights = true;
    // The holder is a program of this computer that has ended: the practice
    // database has not closed its session (the session's server process
    // does not answer), so the hold lasts until it does.
    bool holderEnded = false;
};

// Takes the practice the shared values name (table type, AltaPoint data
// folder and prefix, or the AltaPoint 7 server and database). When another
// program has it, waits a few seconds for it to end. A hold this program
// took so and still keeps (the claim selection's, which writes the batch
// table the generator then reads) is handed back as it is.
PracticeRunTake TakePracticeRun(const common::SharedValues& shared);

// The message for a run whose practice could not be held (`unavailable`
// says why): the run stops, since another workstation's run of the same
// practice would select the same claims.
// `byRights`: the refusal is the folder's rights, and the text asks for
// them; otherwise it asks that the cause be mended.
std::string PracticeRunNotHeldText(const std::string& unavailable, bool byRights = true);

// Before a run finishes a carrier file or marks its claims: "" when this
// program still holds the practice the shared values name (or took no hold
// on it). An AltaPoint 7 hold lives in a session of the server: a server
// restart or a lost connection ends it without a word, and another
// workstation may take the practice meanwhile. A hold found gone is taken
// again; when that fails, the text says why the run cannot go on.
// `takenAgain` (when given) receives, when the hold was found gone and taken
// again so that the run goes on, what the user is told of it: the
// connection to the practice database was lost (the server may have been
// restarted) and Quillmark connected again. Every other connection of the
// run to the practice was lost with it: its next statement connects again.
// A hold taken again by a check that asked for no text (`takenAgain` null)
// is told to the next check that asks, so the run that goes on reopens its
// connections and tells its user once. A check whose statement fails on a
// session that goes on (a right the login lacks) loses no hold: the text
// then tells that failure, and only a connection that was in fact lost is
// told as a possible restart of the practice database.
std::string EnsurePracticeRunHeld(const common::SharedValues& shared, std::string* takenAgain = nullptr);

// What the user is told of a hold taken again after it was lost (`lost`
// says how it was found gone; `connectionLost`: with the connection to the
// practice database, which may have been restarted).
std::string PracticeRunTakenAgainText(const std::string& lost, bool connectionLost = true);

// What the user is told when the hold's check failed on a session that
// goes on (`failure` is the statement's own reason): the run stops, its
// hold not lost.
std::string PracticeRunNotCheckedText(const std::string& failure);

// The AltaPoint 7 practice on the database `settings` name.
PracticeRunTake TakeServerPracticeRun(const apdb::ConnectionSettings& settings);
// The dBase practice with table prefix `prefix` in `folder`.
PracticeRunTake TakeFolderPracticeRun(const std::string& folder, const std::string& prefix);

// The message for a run that found the practice taken.
std::string PracticeRunTakenText(const std::string& holder);
// The same for a take: a holder that has ended is called so.
std::string PracticeRunTakenText(const PracticeRunTake& take);

}  // namespace qm::batch
