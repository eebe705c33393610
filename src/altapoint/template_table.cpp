/*
 * Reads the two template tables of a claim type into memory as joined rows and hands them over as
 * a TemplateCursor. TemplateTablesFor picks the pair for both the missing-file check and the load,
 * so the two agree on the names. LoadTemplate does not look for missing tables itself; a caller
 * that wants the support-file message asks MissingTemplateFile first. Most columns keep null apart
 * from empty text, because the walk treats the two differently in places.
 */
#include "altapoint/template_table.h"

#include <cmath>

#include "platform/db/database.h"

namespace qm::altapoint {

namespace {

std::optional<std::string> textOf(const db::Rows& rows, int i) {
    if (rows.isNull(i))
        return std::nullopt;
    return rows.text(i);
}

// The column is read as a real and rounded, so a 2 held as 1.9999 still gives 2, where a plain
// cast would give 1.
std::optional<int> numberOf(const db::Rows& rows, int i) {
    if (rows.isNull(i))
        return std::nullopt;
    return static_cast<int>(std::lround(rows.real(i)));
}

}  // namespace

TemplateTables TemplateTablesFor(const std::string& claimType) {
    if (claimType == "UB92")
        return {"UB92FORM", "UB92ICMD"};
    return {"ANSIFORM", "ANSIICMD"};
}

std::optional<std::string> MissingTemplateFile(const std::filesystem::path& apDataFolder,
                                               const std::string& claimType) {
    const TemplateTables t = TemplateTablesFor(claimType);
    db::Database db(apDataFolder);
    // The form table is tried first; when both are gone, only its name is reported.
    for (const std::string& table : {t.form, t.command})
        if (!db.tableExists(table))
            return table + ".dbf";
    return std::nullopt;
}

std::string MissingTemplateMessage(const std::string& file, const std::string& apDataFolder) {
    return "A necessary support file: '" + file + "' was not found in your specified AltaPoint Data Directory of: '" +
           apDataFolder +
           "' . This table is used to determine which information to pull from your AltaPoint Data files to create a "
           "ANSI file. Please contact your Quillmark support representative or visit your support web site to "
           "obtain a copy of this important support file.";
}

TemplateCursor LoadTemplate(const std::filesystem::path& apDataFolder, const std::string& claimType) {
    const TemplateTables t = TemplateTablesFor(claimType);
    const std::string& F = t.form;
    const std::string& C = t.command;
    db::Database db(apDataFolder);
    // The LEFT JOIN keeps template rows without command rows, with nulls in columns 16 to 25. A
    // template row with three command rows comes out three times, and IC_ORDER as the last sort
    // key lets the walk try them in turn. The reads below go by position, so the select list and
    // the indexes must change together.
    auto rows = db.query("SELECT " + F + ".SEGINDEX, " + F + ".SEGELEMENT, " + F + ".LOOP, " + F + ".ELEMENT, " + F +
                         ".SUBELEMENT, " + F + ".ELEMENT_ID, " + F + ".TYPE, " + F + ".RESULT, " + F + ".FORMAT, " + F +
                         ".VALUE1, " + F + ".OP1, " + F + ".COMPARE1, " + F + ".ANDOR, " + F + ".VALUE2, " + F +
                         ".OP2, " + F + ".COMPARE2, " + C + ".IC_CMD, " + C + ".IC_VAL1, " + C + ".IC_OP1, " + C +
                         ".IC_COM1, " + C + ".IC_ANDOR, " + C + ".IC_VAL2, " + C + ".IC_OP2, " + C + ".IC_COM2, " +
                         C + ".IC_RESULT, " + C + ".SEGELEMENT AS IC_KEY FROM " + F + " LEFT JOIN " + C + " ON " + F + ".SEGELEMENT = " + C +
                         ".SEGELEMENT ORDER BY " + F + ".ID, " + F + ".SEGINDEX, " + F + ".ELEMENT_ID, " + C +
                         ".IC_ORDER");
    std::vector<TemplateRow> out;
    while (rows.next()) {
        TemplateRow r;
        // The number alone cannot show that SEGINDEX was null, so hasSegIndex records it
        // separately.
        r.segIndex = static_cast<std::int32_t>(std::lround(rows.real(0)));
        r.hasSegIndex = !rows.isNull(0);
        r.segElement = textOf(rows, 1);
        // LOOP and ELEMENT_ID carry no null mark, unlike the optional fields around them.
        r.loop = rows.text(2);
        r.element = numberOf(rows, 3);
        r.subElement = numberOf(rows, 4);
        r.elementId = rows.text(5);
        r.type = textOf(rows, 6);
        r.result = textOf(rows, 7);
        r.format = textOf(rows, 8);
        r.value1 = textOf(rows, 9);
        r.op1 = textOf(rows, 10);
        r.compare1 = textOf(rows, 11);
        r.andOr = textOf(rows, 12);
        r.value2 = textOf(rows, 13);
        r.op2 = textOf(rows, 14);
        r.compare2 = textOf(rows, 15);
        r.icCmd = textOf(rows, 16);
        r.icVal1 = textOf(rows, 17);
        r.icOp1 = textOf(rows, 18);
        r.icCom1 = textOf(rows, 19);
        r.icAndOr = textOf(rows, 20);
        r.icVal2 = textOf(rows, 21);
        r.icOp2 = textOf(rows, 22);
        r.icCom2 = textOf(rows, 23);
        r.icResult = textOf(rows, 24);
        // A command row that is there but names no command: its blank word
        // reads as null from the table and is the empty word here.
        if (!rows.isNull(25) && !r.icCmd)
            r.icCmd = std::string();
        out.push_back(std::move(r));
    }
    return TemplateCursor(std::move(out));
}

}  // namespace qm::altapoint
